// The run against the literal reading (every record's file from its first line) on seeded random
// folders that go down every path of the message rules: repeated and interleaved keys, keys that
// match nothing, missing ends, quoted boundaries, empty charsets, dates and charsets carried over
// from earlier messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "convert/conversion_run.h"
#include "convert/message_store.h"
#include "convert/output_document.h"
#include "tests/literal_reference.h"
#include "tests/test_folder.h"
#include "util/strings.h"

namespace vellum {
namespace {

// Builds random folder bytes from one seeded generator. Every choice goes through Pick, so a seed
// always gives the same folder. The test's later draws for limits and store sizes come from the
// same sequence, so adding a draw anywhere changes everything drawn after it.
class FolderMaker {
public:
    explicit FolderMaker(unsigned seed) : random_(seed) {}

    // Uniform in 0..n-1, so n must be at least one. Chance(30) is true for the thirty draws 0..29
    // out of 100.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    bool Chance(int percent) { return Pick(100) < percent; }

    // Only thirty keys and four boundaries, so keys repeat across messages and index lines, and
    // the boundary of one message can close parts of another.
    std::string Key() { return "K" + std::to_string(Pick(30)); }
    std::string Boundary() { return "B" + std::to_string(Pick(4)); }

    // The same boundary in four spellings, bare or quoted, with or without a trailing semicolon,
    // so the reading of the parameter must give the same name for each.
    std::string BoundaryParameter() {
        const std::string b = Boundary();
        switch (Pick(4)) {
            case 0: return "boundary=" + b;
            case 1: return "boundary=\"" + b + "\"";
            case 2: return "boundary=\"" + b + "\";";
            default: return "boundary=" + b + ";";
        }
    }

    // Mixes dates NormaliseDate reads with ones it rejects. The lowercase "dec" is read but gives
    // month "00", case 5 holds "Date:" only in the middle of a line, and the Delivery-Date lines
    // try a header name that only ends in "Date:".
    std::string Date() {
        static const char* const kMonths[] = {"Jan", "Feb", "Mar", "dec", "Dec"};
        const std::string day = std::to_string(1 + Pick(28));
        const std::string month = kMonths[Pick(5)];
        switch (Pick(8)) {
            case 0: return "Date: " + day + " " + month + " 2020 10:0" + std::to_string(Pick(10)) + ":00 +0900";
            case 1: return "Date: 4 Feb 2020 18:15:00";  // too few fields
            case 2: return "Delivery-Date: Tue, 4 Feb 2021 18:15:00 +0900";
            case 3: return "Delivery-Date: 5 Feb 2021 18:15:00 +0900";  // no date line
            case 4: return "Date: Tue,  " + day + "\t" + month + " 2009 22:47:39 -0700";
            case 5: return " h=From: MIME-Version: Date: Subject: To:";
            default: return "Date: Tue, " + day + " " + month + " 2019 08:05:09 +0900";
        }
    }

    std::string Text() {
        switch (Pick(9)) {
            case 0: return "";
            case 1: return "plain text line";
            case 2:
                return Chance(50) ? "\x1b$B\x24\x22\x24\x24\x2d\x21\x1b(B mixed"   // iso-2022-jp
                                  : "\x1b(I\x36\x37\x1b$B\x1b\x24\x22\x1b(B\x1b";  // katakana, stray escapes
            case 3: return "\xe3\x81\x82\xef\xbd\x9e utf-8";
            case 4: return "\x82\xa0\x87\x40 sjis";
            case 5: return "bad \xff\xfe\xc3";
            // The length keeps the NUL and the bytes after it; built from the literal alone, the
            // string would stop at the NUL.
            case 6: return std::string("nul\0inside", 10);
            case 7: return "..";
            default: return "Subject: text with charset=utf-8 inside";
        }
    }

    // Eleven named kinds, and the five draws 11..15 fall to Text, so a body line may be any header
    // or boundary line as well as plain text.
    std::string AnyLine() {
        switch (Pick(16)) {
            case 0: return Date();
            case 1: return "Content-Type: multipart/mixed; " + BoundaryParameter();
            case 2: return "Content-Type: text/plain; charset=" + std::string(Chance(50) ? "iso-2022-jp" : "\"utf-8\"");
            case 3: return "Content-Type: text/html";
            case 4: return Chance(80) ? "Mime-Version: 1.0" : "MIME-Version: 1.0";
            case 5: return "--" + Boundary();
            case 6: return "--" + Boundary() + "--";
            case 7: return ".";
            case 8: return "X-Becky-Status: 0,0,0,0,0," + Key() + ",0";
            case 9: return "\tboundary=" + Boundary();
            case 10: return "Content-Type: multipart/alternative;";
            default: return Text();
        }
    }

    // Header lines come in a fixed order with most of them optional, then zero to eleven body
    // lines, then one of four ends. The key ties the message to index lines that draw the same
    // key.
    std::vector<std::string> Message(const std::string& key) {
        std::vector<std::string> lines;
        if (Chance(80)) lines.push_back(Date());
        const std::string separator = Chance(30) ? "\t" : " ";  // a TAB separates items like a blank
        if (Chance(60))
            lines.push_back("Content-Type: multipart/mixed;" + separator + BoundaryParameter());
        else if (Chance(60))
            lines.push_back("Content-Type: text/plain;" + separator +
                            "charset=" + std::string(Chance(50) ? "iso-2022-jp" : "utf-8;"));
        if (Chance(50)) lines.push_back("Mime-Version: 1.0");
        if (Chance(10)) lines.push_back("X-Becky-Status: a,b,c,d," + key);  // five items: no marker
        // The status line itself may carry a date or a charset that the header tests still read.
        lines.push_back("X-Becky-Status: 0,0,0,0,0," + key + ",0" +
                        (Chance(10)  ? " charset=utf-8"
                         : Chance(5) ? " Date: 9 Mar 2021 1:2:3 Z"
                                     : ""));
        for (int n = Pick(12); n > 0; --n) lines.push_back(Chance(70) ? Text() : AnyLine());
        // Ends with a dot, a bare boundary, nothing, or a whole extra part closed by a boundary.
        switch (Pick(4)) {
            case 0: lines.push_back("."); break;
            case 1: lines.push_back("--" + Boundary()); break;
            case 2: break;  // no end of its own
            default:
                lines.push_back("--" + Boundary());
                lines.push_back("Content-Type: text/plain");
                lines.push_back("Mime-Version: 1.0");
                lines.push_back("");
                lines.push_back(Text());
                lines.push_back("--" + Boundary());
                break;
        }
        return lines;
    }

    std::string File(int messages) {
        // One line end for the whole file, so a folder may mix CRLF and LF files but no file mixes
        // them.
        const std::string eol = Chance(50) ? "\r\n" : "\n";
        std::string bytes;
        for (int m = 0; m < messages; ++m) {
            for (const std::string& line : Message(Key())) bytes += line + eol;
        }
        // Drops exactly the last line end, two bytes for CRLF and one for LF, so the final line
        // reaches the reader without an end.
        if (Chance(30) && !bytes.empty()) bytes.resize(bytes.size() - eol.size());  // last line without end
        return bytes;
    }

    std::string Charset() {
        // Includes the empty charset, an uppercase one and one with a stray leading '<'.
        static const char* const kCharsets[] = {"", "iso-2022-jp", "utf-8", "shift_jis", "UTF-8", "<iso-2022-jp"};
        return kCharsets[Pick(6)];
    }

    // About one line in twenty is short and is skipped by ParseIndexLine below. The others get
    // twenty fields through test::IndexLine, with a charset in the seventeenth field and either a
    // charset or a lone ";" in the last.
    std::string Index(int files, int lines, bool withMissingFile) {
        std::string index;
        for (int i = 0; i < lines; ++i) {
            if (Chance(5)) {
                index += "short\x01line\n";
                continue;
            }
            std::string stem = "f" + std::to_string(Pick(files));
            // With ten or more lines, the third from last names a file no Write created, so the
            // run must stop where the literal reading stops.
            if (withMissingFile && i == lines - 3) stem = "absent";
            index += test::IndexLine({"0",
                                      Key(),
                                      stem,
                                      Chance(50) ? "Subject" : "\x1b$B\x24\x22\x1b(B",
                                      "Name <a@b.jp>",
                                      "c@d.jp, e@f.jp",
                                      "<id@x>",
                                      "",
                                      "",
                                      "",
                                      "",
                                      "",
                                      "",
                                      "",
                                      "",
                                      "",
                                      Charset(),
                                      "",
                                      "",
                                      Chance(50) ? Charset() : ";"});
            index += "\n";
        }
        return index;
    }

private:
    std::mt19937 random_;
};

TEST(Differential, TheRunMatchesTheLiteralReadingOnRandomFolders) {
    int folders = 0, records = 0, failures = 0;
    // Three hundred seeds; each folder is compared twice, once as a whole document and once record
    // by record.
    for (unsigned seed = 1; seed <= 300; ++seed) {
        FolderMaker make(seed);
        test::ScratchDir mail, out;
        // One to four files of 5 to 44 messages each, then 10 to 89 index lines naming them.
        const int files = 1 + make.Pick(4);
        for (int f = 0; f < files; ++f) mail.Write("f" + std::to_string(f) + ".bmf", make.File(5 + make.Pick(40)));
        const bool missing = make.Chance(10);
        mail.Write("Folder.idx", make.Index(files, 10 + make.Pick(80), missing));

        const test::LiteralResult expected = test::ConvertFolderLiterally(mail.Folder());
        // Every other folder with tiny limits, so that bodies go to scratch files and every seek
        // leaves the read buffer.
        RunLimits limits;
        if (seed % 2 == 0)
            limits = {static_cast<std::size_t>(1 + make.Pick(40)), static_cast<std::size_t>(1 + make.Pick(64))};
        // One to four threads taking batches of one to eight records: the document must not
        // depend on which thread converts what or in which order the batches finish.
        // Lines longer than a few bytes read piece by piece: the rules must give the same.
        if (seed % 3 == 0) limits.lineBytes = static_cast<std::size_t>(make.Pick(48));
        limits.threads = static_cast<std::size_t>(1 + make.Pick(4));
        limits.batchRecords = static_cast<std::size_t>(1 + make.Pick(8));
        // ConvertFolder gets the mail folder, the output directory and the document's file name,
        // which the reads below use.
        const RunOutcome outcome = ConvertFolder({mail.Folder(), out.Path().string(), "x.REN"}, {}, limits);
        // Both must end the same way. A run that fails, such as one on the absent file, writes no
        // document to compare.
        ASSERT_EQ(outcome.status, expected.status) << "seed " << seed;
        if (expected.status == RunStatus::Written) {
            const std::string document = out.Read("x.REN");
            // Where they part, rather than two whole documents.
            const auto differ =
                std::mismatch(document.begin(), document.end(), expected.document.begin(), expected.document.end());
            // The windows shown start up to 200 bytes before the difference and run 300 bytes, or
            // start at byte zero when the difference lies within the first 200.
            const std::size_t at = static_cast<std::size_t>(differ.first - document.begin());
            ASSERT_TRUE(document == expected.document)
                << "seed " << seed << ": first difference at byte " << at << " of " << document.size() << "/"
                << expected.document.size() << "\nrun:     " << document.substr(at < 200 ? 0 : at - 200, 300)
                << "\nliteral: " << expected.document.substr(at < 200 ? 0 : at - 200, 300);
            ASSERT_EQ(out.Listing(), "x.REN\n") << "no scratch file is left behind";
        } else {
            // Counts folders whose run did not write; these are the missing-file folders of the
            // printed summary.
            ++failures;
        }

        // Record by record, through a store that reads a few bytes at a time, for a precise
        // report of the first record that differs.
        MessageStore store({}, 0, static_cast<std::size_t>(1 + make.Pick(64)));
        // Each reader fills its own record, so neither parse sees what the other left behind. A
        // line that either parser rejects is skipped.
        IndexRecord fast, slow;
        for (const std::string& line : SplitByChar(mail.Read("Folder.idx"), '\n')) {
            if (!ParseIndexLine(line, mail.Folder(), fast) || !ParseIndexLine(line, mail.Folder(), slow)) continue;
            const std::optional<MessageFields> a = ParseMessageFile(fast, store);
            const std::optional<MessageFields> b = test::ParseMessageFileLiterally(slow);
            ASSERT_EQ(a.has_value(), b.has_value()) << "seed " << seed;
            // Both readers agree here that the message could not be read, and the folder is left
            // at that record.
            if (!a) break;
            OutputDocument da, db;
            AppendRecord(da, fast, *a);
            AppendRecord(db, slow, *b);
            // Each record goes into a document of its own, so a failure names the one index line
            // that differs.
            ASSERT_EQ(da, db) << "seed " << seed << " line " << line;
            ++records;
        }
        ++folders;
    }
    std::printf("compared %d folders (%d ending on a missing message file), %d records one by one\n", folders, failures,
                records);
    // Over 10000 records across all seeds, so the per-record comparison cannot pass by breaking
    // early in most folders.
    EXPECT_GT(records, 10000);
}

}  // namespace
}  // namespace vellum
