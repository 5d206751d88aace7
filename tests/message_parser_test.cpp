/*
 * Tests the line-by-line message scanner. Lines of a message file are fed in order to
 * ScanMessageLine with one MessageScanState, and then FinishMessageScan runs. The scan must pick
 * the message whose X-Becky-Status item 5 equals the record's key and give its body as UTF-8 with
 * CR LF, ending in an "#E" mark when a dot ends it. It takes the sending date from the last
 * readable Date line, fills empty index charsets from a charset parameter and follows multipart
 * delimiters. Further tests pin the line-text search, status key and parameter helpers on their
 * own, and the reading of real files through ParseMessageFile.
 */
#include "convert/message_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "codepage/codepage.h"
#include "convert/message_store.h"
#include "decode/charset.h"
#include "tests/literal_reference.h"
#include "tests/test_folder.h"
#include "util/strings.h"

namespace vellum {
namespace {

// A body written as UTF-16 text with "\n" line ends, in the file form that the parser builds:
// UTF-8 with CR LF.
std::string FileForm(std::u16string_view body) {
    // Each segment up to the next LF goes through AppendUtf8 followed by CR LF. When no LF
    // remains, substr clamps its length and the rest goes in with no line end. For u"a\nb" that
    // gives "a\r\nb", and a body ending in LF ends with CR LF followed by an empty segment.
    std::string bytes;
    for (std::size_t start = 0;;) {
        const std::size_t lf = body.find(u'\n', start);
        codepage::AppendUtf8(bytes, body.substr(start, lf - start));
        if (lf == std::u16string_view::npos) return bytes;
        bytes += "\r\n";
        start = lf + 1;
    }
}

// ended is true only when ScanMessageLine signals the end; the record is kept because scanning
// writes its charsets, which the charset tests read back.
struct Scanned {
    MessageFields fields;
    bool ended = false;
    IndexRecord record;
};

// The lines of a message file, fed in order as the parser reads them.
Scanned Scan(const std::vector<std::string>& lines, std::string key, std::string bodyCharset = "us-ascii") {
    Scanned s;
    s.record.messageKey = std::move(key);
    s.record.bodyCharset = std::move(bodyCharset);
    MessageScanState state;
    for (const std::string& line : lines) {
        // Lines after the end are not fed, and FinishMessageScan runs whether or not the end came.
        if (ScanMessageLine(s.record, line, state, s.fields)) {
            s.ended = true;
            break;
        }
    }
    FinishMessageScan(s.record, state, s.fields);
    return s;
}

// The K1 message is passed over and the K2 one is taken. Its first line, the blank after the
// marker, never enters the body. The two blanks before the dot are not kept, and the dot's end
// adds "\n#E\n\n". The date is the Tue line, the last one read before the end; the Wed line after
// the dot is never fed.
TEST(ParseMessage, FindsTheIndexedMessageAmongOthersAndEndsAtItsDot) {
    const Scanned s = Scan({"Date: Mon, 3 Feb 2020 08:05:09 +0900", "X-Becky-Status: a,b,c,d,e,K1,g", "", "hello one",
                            ".", "Date: Tue, 4 Feb 2020 18:15:00 +0900", "X-Becky-Status: a,b,c,d,e,K2,g", "",
                            "line one", "", "line three", "", "", ".", "Date: Wed, 5 Feb 2020 00:00:00 +0900"},
                           "K2", "iso-2022-jp");
    EXPECT_TRUE(s.ended);
    EXPECT_EQ(s.fields.body, FileForm(u"line one\n\nline three\n\n#E\n\n"));
    EXPECT_EQ(s.fields.sentDate, "2020/02/04");
    EXPECT_EQ(s.fields.sentDateTime, "2020/02/04 18:15:00");
}

// Lines fed for key K, the expected body written with \n line ends, and whether the message's end
// was seen.
struct BodyCase {
    const char* name;
    std::vector<std::string> lines;
    std::u16string body;
    bool ended;
};

TEST(ParseMessage, SinglePartBodies) {
    // Item 5 of X-Becky-Status, counted from 0, must equal the key exactly: five items give no
    // key, and " K" keeps its blank. A dot as the first line after the marker still ends the
    // message. Without a dot the body runs into later messages, keeping trailing blanks and adding
    // no end mark. A file ending right after the marker gives nothing.
    const BodyCase cases[] = {
        {"five items never match", {"X-Becky-Status: a,b,c,d,K", "", "x", "."}, u"", false},
        {"only item 5 counts",
         {"X-Becky-Status: K,K,K,K,K,x,K", "", "x", ".", "X-Becky-Status: a,b,c,d,e,K,z,z", "", "y", "."},
         u"y\n\n#E\n\n",
         true},
        {"a leading blank is part of the item", {"X-Becky-Status: a,b,c,d,e, K", "", "x", "."}, u"", false},
        {"dot right after the marker ends at once", {"X-Becky-Status: 0,0,0,0,0,K", ".", "x"}, u"\n#E\n\n", true},
        {"the first message line never enters",
         {"X-Becky-Status: 0,0,0,0,0,K", "first", "second", "."},
         u"second\n\n#E\n\n",
         true},
        {"'..' and '. ' are body text",
         {"X-Becky-Status: 0,0,0,0,0,K", "", "..", ". ", "."},
         u"..\n. \n\n#E\n\n",
         true},
        {"no end: runs into the next message, blanks kept",
         {"X-Becky-Status: 0,0,0,0,0,K", "", "a", "", "X-Becky-Status: 0,0,0,0,0,L", "", "b", ""},
         u"a\n\nX-Becky-Status: 0,0,0,0,0,L\n\nb\n\n",
         false},
        {"file ends right after the marker", {"X-Becky-Status: 0,0,0,0,0,K"}, u"", false},
        {"no marker matches", {"X-Becky-Status: 0,0,0,0,0,L", "", "b", "."}, u"", false},
    };
    for (const BodyCase& c : cases) {
        const Scanned s = Scan(c.lines, "K");
        EXPECT_EQ(s.fields.body, FileForm(c.body)) << c.name;
        EXPECT_EQ(s.ended, c.ended) << c.name;
    }
}

TEST(ParseMessage, DatesComeFromTheLastReadableDateLine) {
    Scanned s = Scan({"Date: Mon, 3 Feb 2020 08:05:09 +0900", "X-Becky-Status: 0,0,0,0,0,K", "", "body",
                      "Date: 9 Mar 2021 10:00:00 +0000", "Date: unreadable", "."},
                     "K");
    EXPECT_EQ(s.fields.sentDate, "2021/03/09");  // a body line that reads as a date counts too
    // With no Date line at all, both date fields stay empty; the unreadable Date line above
    // likewise left the earlier date in place.
    s = Scan({"X-Becky-Status: 0,0,0,0,0,K", "", "body", "."}, "K");
    EXPECT_EQ(s.fields.sentDate, "");
    EXPECT_EQ(s.fields.sentDateTime, "");
}

// Only a line that begins with "Date:" is a date line: a signature's continuation listing the
// signed headers, or a delivery-date header, leaves the sending date alone.
TEST(ParseMessage, OnlyLinesBeginningWithDateAreDateLines) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string date, dateTime;
    };
    // FindLineTexts flags any line holding "Date:", as its own test with "Delivery-Date: x" shows,
    // yet the scanner takes only lines that begin with it. The DKIM continuations and
    // Delivery-Date are therefore passed over. A TAB after "Date:" is accepted, and "> Date:" in
    // the body is not.
    const Case cases[] = {
        {"DKIM continuation after the Date line",
         {"Date: Tue,  7 Jul 2009 22:47:39 -0700", "DKIM-Signature: v=1; a=rsa-sha256;",
          " h=From: MIME-Version: Date: Subject: To:", "\th=x:Date: a b c d e", "X-Becky-Status: 0,0,0,0,0,K", "", "."},
         "2009/07/07",
         "2009/07/07 22:47:39"},
        {"Delivery-Date without comma after the Date line",
         {"Date: 4 Feb 2020 18:15:00 +0900", "Delivery-Date: 5 Mar 2021 01:02:03 +0000", "X-Becky-Status: 0,0,0,0,0,K",
          "", "."},
         "2020/02/04",
         "2020/02/04 18:15:00"},
        {"a Date line in the body still counts",
         {"Date: 4 Feb 2020 18:15:00 +0900", "X-Becky-Status: 0,0,0,0,0,K", "", "Date:\t5 Mar 2021 01:02:03 +0000",
          "."},
         "2021/03/05",
         "2021/03/05 01:02:03"},
        {"a quoted date in the body does not",
         {"X-Becky-Status: 0,0,0,0,0,K", "", "> Date: 5 Mar 2021 01:02:03 +0000", "."},
         "",
         ""},
    };
    for (const Case& c : cases) {
        const Scanned s = Scan(c.lines, "K");
        EXPECT_EQ(s.fields.sentDate, c.date) << c.name;
        EXPECT_EQ(s.fields.sentDateTime, c.dateTime) << c.name;
    }
}

struct CharsetCase {
    std::string line, messageCharset;
};

// With an empty index charset, a charset parameter on a line before the marker sets messageCharset
// and both index charsets. One trailing semicolon and one quote pair are trimmed, and a lone quote
// stays as it is. A Content-Type without a parameter leaves all three empty.
TEST(ParseMessage, MessageCharsetFillsAnEmptyIndexCharset) {
    const CharsetCase cases[] = {
        {"Content-Type: text/plain; charset=iso-2022-jp", "iso-2022-jp"},
        {"Content-Type: text/plain; charset=\"utf-8\"", "utf-8"},
        {"Content-Type: text/plain; charset=utf-8;", "utf-8"},
        {"Content-Type: text/plain; charset=\"shift_jis\"; format=flowed", "shift_jis"},
        {"Content-Type: text/plain; charset=\"", "\""},
        {"Content-Type: text/plain", ""},
        // A TAB separates items like a blank: a folded parameter on its continuation line.
        {"\tcharset=\"iso-2022-jp\"", "iso-2022-jp"},
        {"Content-Type: text/plain;\tcharset=utf-8;\tformat=flowed", "utf-8"},
    };
    for (const CharsetCase& c : cases) {
        const Scanned s = Scan({c.line, "X-Becky-Status: 0,0,0,0,0,K", "", "x", "."}, "K", "");
        EXPECT_EQ(s.fields.messageCharset, c.messageCharset) << c.line;
        EXPECT_EQ(s.record.bodyCharset, c.messageCharset) << c.line;
        EXPECT_EQ(s.record.fieldCharset, c.messageCharset) << c.line;
    }
}

TEST(ParseMessage, AnEmptyCharsetKeepsTheBodyAndItsEnd) {
    // Mail without any charset parameter: its text passes unchanged and its "." ends it.
    const Scanned s = Scan({"X-Becky-Status: 0,0,0,0,0,K", "", "plain text", ".", "next"}, "K", "");
    EXPECT_TRUE(s.ended);
    EXPECT_EQ(s.fields.body, FileForm(u"plain text\n\n#E\n\n"));
}

// The index says utf-8, so E3 81 82 decodes to U+3042. The iso-2022-jp parameter on the first line
// after the marker neither replaces the index charset nor fills messageCharset.
TEST(ParseMessage, TheIndexCharsetConvertsTheBodyAndWins) {
    const Scanned s =
        Scan({"X-Becky-Status: 0,0,0,0,0,K", "Content-Type: text/plain; charset=iso-2022-jp", "\xe3\x81\x82", "."}, "K",
             "utf-8");
    EXPECT_EQ(s.fields.body, FileForm(u"\u3042\n\n#E\n\n"));
    EXPECT_EQ(s.fields.messageCharset, "");
    EXPECT_EQ(s.record.bodyCharset, "utf-8");
}

// Boundary XYZ is declared before marker K; each case adds the message's lines after these two.
const std::vector<std::string> kMultipartHead = {"Content-Type: multipart/mixed; boundary=XYZ",
                                                 "X-Becky-Status: 0,0,0,0,0,K"};

std::vector<std::string> Multipart(std::vector<std::string> head, const std::vector<std::string>& message) {
    head.insert(head.end(), message.begin(), message.end());
    return head;
}

TEST(ParseMessage, MultipartBodies) {
    // With boundary XYZ, the preamble is taken and the first "--XYZ" ends the message. A delimiter
    // right away takes nothing until a "Mime-Version:" line in that exact case, and taking then
    // starts on the second line after it. "--XYZ--" is plain text. A boundary on the message's
    // third line replaces XYZ, so "--XYZ" becomes text and "--ABC" ends; a boundary anywhere else
    // does not. A text/plain Content-Type before the marker makes the message single-part, and a
    // boundary on a TAB continuation line sets nothing.
    const BodyCase cases[] = {
        {"preamble taken, first delimiter after it ends",
         Multipart(kMultipartHead, {"", "This is a multi-part message.", "--XYZ", "later"}),
         u"This is a multi-part message.\n\n#E\n\n", true},
        {"delimiter first: nothing taken without Mime-Version",
         Multipart(kMultipartHead, {"", "--XYZ", "Content-Type: text/plain", "", "text", "--XYZ--"}), u"", false},
        {"taken again from the second line after Mime-Version",
         Multipart(kMultipartHead,
                   {"", "--XYZ", "Content-Type: text/plain", "Mime-Version: 1.0", "", "text", "", "--XYZ", "after"}),
         u"text\n\n#E\n\n", true},
        {"upper-case MIME-Version does not count",
         Multipart(kMultipartHead, {"", "--XYZ", "x", "MIME-Version: 1.0", "", "text", "--XYZ"}), u"", false},
        {"a closing delimiter is an ordinary line",
         Multipart(kMultipartHead, {"", "pre", "--XYZ--", "more", "--XYZ", "after"}), u"pre\n--XYZ--\nmore\n\n#E\n\n",
         true},
        {"a boundary at line 3 replaces the delimiter",
         Multipart(kMultipartHead, {"", "--XYZ", "Content-Type: multipart/alternative; boundary=ABC",
                                    "Mime-Version: 1.0", "", "t", "--XYZ", "--ABC"}),
         u"t\n--XYZ\n\n#E\n\n", true},
        {"a boundary elsewhere does not",
         Multipart(kMultipartHead, {"", "pre", "--ABC", "Content-Type: multipart/alternative; boundary=ABC", "--XYZ"}),
         u"pre\n--ABC\nContent-Type: multipart/alternative; boundary=ABC\n\n#E\n\n", true},
        {"quoted boundary still finds its delimiter",
         Multipart({"Content-Type: multipart/mixed; boundary=\"Q-1\";", "X-Becky-Status: 0,0,0,0,0,K"},
                   {"", "pre", "--Q-1", "after"}),
         u"pre\n\n#E\n\n", true},
        {"text/plain before the marker makes it single-part",
         Multipart({"Content-Type: multipart/mixed; boundary=XYZ", "X-Becky-Status: 0,0,0,0,0,L",
                    "Content-Type: text/plain; charset=us-ascii", "X-Becky-Status: 0,0,0,0,0,K"},
                   {"", "body", "--XYZ", "."}),
         u"body\n--XYZ\n\n#E\n\n", true},
        {"a TAB between the items finds the boundary",
         Multipart({"Content-Type: multipart/mixed;\tboundary=\"b\"", "X-Becky-Status: 0,0,0,0,0,K"},
                   {"", "pre", "--b", "after"}),
         u"pre\n\n#E\n\n", true},
        {"a TAB before text/plain makes it single-part",
         Multipart({"Content-Type: multipart/mixed; boundary=XYZ", "Content-Type:\ttext/plain;\tcharset=us-ascii",
                    "X-Becky-Status: 0,0,0,0,0,K"},
                   {"", "body", "--XYZ", "."}),
         u"body\n--XYZ\n\n#E\n\n", true},
        {"a TAB-separated boundary at line 3 replaces the delimiter",
         Multipart(kMultipartHead, {"", "--XYZ", "Content-Type: multipart/alternative;\tboundary=\"ABC\"",
                                    "Mime-Version: 1.0", "", "t", "--XYZ", "--ABC"}),
         u"t\n--XYZ\n\n#E\n\n", true},
        {"a boundary on a continuation line does not set multipart",
         Multipart({"Content-Type: multipart/mixed;", "\tboundary=XYZ", "X-Becky-Status: 0,0,0,0,0,K"},
                   {"", "body", "--XYZ", "."}),
         u"body\n--XYZ\n\n#E\n\n", true},
    };
    for (const BodyCase& c : cases) {
        const Scanned s = Scan(c.lines, "K");
        EXPECT_EQ(s.fields.body, FileForm(c.body)) << c.name;
        EXPECT_EQ(s.ended, c.ended) << c.name;
    }
}

// Each flag says whether its text occurs anywhere in the line, matched byte for byte and
// case-sensitively. The near-miss line, with "Content-type:", "MIME-Version:" and "charset =",
// sets none of them. The expected flags are listed in the order date, status, contentType,
// mimeVersion, charset.
TEST(ParseMessage, FindLineTextsSeesEachTextWhereverItStands) {
    struct Case {
        std::string line;
        LineTexts expected;
    };
    const Case cases[] = {
        {"Date: Tue, 4 Feb 2020 18:15:00 +0900", {true, false, false, false, false}},
        {"Delivery-Date: x", {true, false, false, false, false}},
        {"X-Becky-Status: 0,0,0,0,0,K", {false, true, false, false, false}},
        {"Content-Type: text/plain; charset=utf-8", {false, false, true, false, true}},
        {"mime: Mime-Version: 1.0", {false, false, false, true, false}},
        {"a: b: Date:", {true, false, false, false, false}},
        {"X-Becky-Status:Date:Content-Type:Mime-Version:charset=", {true, true, true, true, true}},
        {":Date :ate: Dat: date: Content-type: MIME-Version: Mime-Version charset =Charset= charsetx=", {}},
        {"", {}},
        {"no colon nor equals sign", {}},
    };
    for (const Case& c : cases) {
        const LineTexts t = FindLineTexts(c.line);
        EXPECT_EQ(t.date, c.expected.date) << c.line;
        EXPECT_EQ(t.status, c.expected.status) << c.line;
        EXPECT_EQ(t.contentType, c.expected.contentType) << c.line;
        EXPECT_EQ(t.mimeVersion, c.expected.mimeVersion) << c.line;
        EXPECT_EQ(t.charset, c.expected.charset) << c.line;
    }
}

// The texts at every place of lines of every length, so that each falls on, across and after
// the edges of the blocks the search works in, against the plain reading "the line holds it".
TEST(ParseMessage, FindLineTextsEqualsSearchingEachText) {
    const std::string pieces[] = {
        "Date", ":",      "=",  "charset",      "e",   "s",     "n", "X-Becky-Status", "Content-Type", "Mime-Version",
        "a",    "\x1b$B", "  ", "\xe3\x81\x82", "Dat", "harset"};
    std::mt19937 random(7);
    for (int i = 0; i < 50000; ++i) {
        std::string line;
        // Lengths run up to 89 bytes before the last piece overruns. "Dat" and "harset" add near
        // misses and let texts form across the joins between pieces.
        const std::size_t length = random() % 90;
        while (line.size() < length) line += pieces[random() % std::size(pieces)];
        const LineTexts t = FindLineTexts(line);
        ASSERT_EQ(t.date, Contains(line, "Date:")) << line;
        ASSERT_EQ(t.status, Contains(line, "X-Becky-Status:")) << line;
        ASSERT_EQ(t.contentType, Contains(line, "Content-Type:")) << line;
        ASSERT_EQ(t.mimeVersion, Contains(line, "Mime-Version:")) << line;
        ASSERT_EQ(t.charset, Contains(line, "charset=")) << line;
    }
}

// Blocks of random lines: the find lies in the first line that holds a text, nothing before.
TEST(ParseMessage, FindFirstLineTextLandsInTheFirstLineHoldingAText) {
    const std::string pieces[] = {
        "Date", ":",    "=",  "charset", "e",   "X-Becky-Status", "Content-Type", "Mime-Version",
        "a",    "\r\n", "\n", "\x1b$B",  "Dat", "harset",         "\xe3\x81\x82"};
    std::mt19937 random(11);
    for (int i = 0; i < 20000; ++i) {
        std::string block;
        const std::size_t length = random() % 300;
        while (block.size() < length) block += pieces[random() % std::size(pieces)];
        std::size_t expected = std::string::npos;  // the start of the first line holding a text
        for (std::size_t start = 0; start <= block.size() && expected == std::string::npos;) {
            // A CR stays at the end of its line. When no LF is left, lf becomes the block's size,
            // so the last line, even an empty one, is checked, and start then passes the size,
            // which ends the loop.
            const std::size_t lf = std::min(block.find('\n', start), block.size());
            const LineTexts t = FindLineTexts(std::string_view(block).substr(start, lf - start));
            if (t.date || t.status || t.contentType || t.mimeVersion || t.charset) expected = start;
            start = lf + 1;
        }
        const std::size_t found = FindFirstLineText(block);
        if (expected == std::string::npos) {
            ASSERT_EQ(found, std::string::npos) << block;
            continue;
        }
        ASSERT_NE(found, std::string::npos) << block;
        // found may not come before the expected line's start and must share that line's next LF,
        // so it falls within that line or on its LF; no exact position is required.
        ASSERT_GE(found, expected) << block;
        ASSERT_EQ(block.find('\n', expected), block.find('\n', found)) << block;
    }
}

// The key exists exactly when the comma split gives six or more items, and it is then items[5],
// which may be empty. The header name belongs to item 0. "a,b,c,d,e," gives an empty key, and
// "a,b,c,d,e, K" keeps its blank.
TEST(ParseMessage, StatusKeyIsItemFiveOfTheSplitLine) {
    for (const std::string line :
         {"", ",,,,", ",,,,,", ",,,,,,", "a,b,c,d,e,", "a,b,c,d,e,,", "a,b,c,d,e,K", "a,b,c,d,e,K,", "a,b,c,d,e,K,g",
          "X-Becky-Status: 0,0,0,0,0,5E000001,0", "a,b,c,d,K", "a,b,c,d,e, K"}) {
        const std::vector<std::string> items = SplitByChar(line, ',');
        const std::optional<std::string_view> key = StatusKey(line);
        ASSERT_EQ(key.has_value(), items.size() >= 6) << line;
        if (key) {
            EXPECT_EQ(*key, items[5]) << line;
        }
    }
}

// The name is removed wherever it occurs, each time it occurs: "xboundary=Y" gives "xY" and
// "boundary=boundary=X" gives "X". After that one trailing semicolon goes, then one enclosing
// quote pair; a lone quote is no pair and stays.
TEST(ParseMessage, ParameterValueTrimsOneSemicolonThenOneQuotePair) {
    const std::pair<std::string, std::string> cases[] = {
        {"boundary=XYZ", "XYZ"},       {"boundary=\"XYZ\"", "XYZ"},  {"boundary=\"XYZ\";", "XYZ"},
        {"boundary=XYZ;;", "XYZ;"},    {"boundary=\"\"", ""},        {"boundary=\"", "\""},
        {"boundary=\"a\"b\"", "a\"b"}, {"boundary=boundary=X", "X"}, {"xboundary=Y", "xY"},
    };
    for (const auto& [item, value] : cases) EXPECT_EQ(ParameterValue(item, "boundary="), value) << item;
}

TEST(ParseMessageFile, ReadsRawBytesAndDropsOnlyTheCrBeforeLf) {
    test::ScratchDir dir;
    using namespace std::string_literals;
    // The literal is split after \x1a because a hex escape takes every hex digit that follows it,
    // and "\x1aB" would be one escape; the s suffix keeps the zero byte.
    dir.Write("m.bmf",
              "X-Becky-Status: 0,0,0,0,0,K\r\n\r\nA\x1a"
              "B\rC\r\nnul\0byte\r\n.\r\n"s);
    IndexRecord record;
    record.messageKey = "K";
    record.messageFilePath = dir.Folder() + "m.bmf";
    record.bodyCharset = "us-ascii";
    MessageStore store;
    const std::optional<MessageFields> fields = ParseMessageFile(record, store);
    ASSERT_TRUE(fields.has_value());
    // ANSI text ends at a zero byte; 0x1A and a lone CR stay.
    EXPECT_EQ(fields->body, FileForm(u"A\u001aB\rC\nnul\n\n#E\n\n"));
}

TEST(ParseMessageFile, FailsForMissingFilesDirectoriesAndPathsWithAZero) {
    test::ScratchDir dir;
    dir.Write("real.bmf", "X-Becky-Status: 0,0,0,0,0,K\n\nx\n.\n");
    // Writing a file inside sub.bmf makes sub.bmf a directory, which must not open as a message
    // file.
    dir.Write("sub.bmf/inner", "");
    IndexRecord record;
    for (const std::string& path : {dir.Folder() + "missing.bmf", dir.Folder() + "sub.bmf",
                                    dir.Folder() + "real.bmf" + std::string(1, '\0') + "x.bmf"}) {
        record.messageFilePath = path;
        MessageStore store;
        EXPECT_FALSE(ParseMessageFile(record, store).has_value()) << path;
        EXPECT_FALSE(test::ParseMessageFileLiterally(record).has_value()) << path;
    }
    // The real file still gives fields even though the record's key is empty, so the failures
    // above come from the paths alone.
    record.messageFilePath = dir.Folder() + "real.bmf";
    MessageStore store;
    EXPECT_TRUE(ParseMessageFile(record, store).has_value());
}

}  // namespace
}  // namespace vellum
