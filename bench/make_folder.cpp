// make_folder: writes a large mail folder (Folder.idx and its .bmf files) for the benchmarks.
//
//   make_folder OUTDIR [--messages N] [--files F] [--scale K] [--seed S]
//
// N messages (default 100000, about 1 GB) times K (default 1) in F message files (default 8),
// so --scale 2 doubles the messages of every file. Messages fill the files one after another
// and the index lists them in that order, as the client stores mail as it arrives. About 10 KB
// a message on average, lines of about 70 bytes, charsets mixed (ISO-2022-JP, UTF-8, Shift_JIS,
// US-ASCII), one in five multipart with a preamble line before its first delimiter, so that
// every message ends where it should. The same arguments always give the same bytes.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "bench/mail_text.h"

namespace {

using vellum::bench::Charset;
using vellum::bench::CharsetName;
using vellum::bench::Random;
using vellum::bench::TextMaker;

// These tables are indexed through r.Below with literal counts in Message (7, 12, 6, 4); a table's
// size and its count must change together.
const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kNames[] = {"Taro Yamada", "Sales Desk", "Hanako Sato", "Support", "Jiro Suzuki", "Keiri"};
const char* const kDomains[] = {"example.co.jp", "example.jp", "example.com", "mail.example.org"};

// The defaults are the ones the usage line gives; folder has none and Parse rejects an empty one.
struct Options {
    std::filesystem::path folder;
    std::uint64_t messages = 100000;
    std::uint64_t files = 8;
    std::uint64_t scale = 1;
    std::uint64_t seed = 1;
};

// One Random serves every message, so each message's bytes depend on all the draws before it, and
// messages must be written in number order for the same arguments to give the same folder.
class FolderWriter {
public:
    explicit FolderWriter(std::uint64_t seed) : random_(seed) {}

    // One message for the message file, and its line for the index.
    void Message(std::uint64_t number, const std::string& stem, std::string& file, std::string& index) {
        // Every draw below happens in a fixed order; adding, removing or reordering one changes
        // every later message.
        Random& r = random_;
        // Eight uppercase hex digits: number 26 gives 0x5E00001A, the key "5E00001A".
        const std::string key = Hex(0x5e000000u + number);
        // pick is 0 to 99: 0 to 44 ISO-2022-JP, 45 to 69 UTF-8, 70 to 84 Shift_JIS, 85 to 99
        // US-ASCII.
        const std::size_t pick = r.Below(100);
        const Charset charset = pick < 45   ? Charset::Iso2022Jp
                                : pick < 70 ? Charset::Utf8
                                : pick < 85 ? Charset::ShiftJis
                                            : Charset::UsAscii;
        const bool multipart = r.Chance(20);
        const std::string sender = Address(r);
        const std::string senderName = kNames[r.Below(6)];
        const std::string recipient = Address(r);
        const std::string messageId = key + "." + std::to_string(r.Below(100000)) + "@" + kDomains[r.Below(4)];
        // The generated subject goes only into index field 3; the Subject header line below is the
        // same for every message.
        const std::string subject = text_.Line(r, charset, 16 + r.Below(40));
        // The boundary ends in the message key, so no two messages of a folder share one.
        const std::string boundary = "----=_NextPart_000_" + Hex(r.Next() & 0xffffffffu) + "." + key;
        // Days stop at 28 so every month gets a valid date; years run from 2015 to 2024, and Two
        // pads hours, minutes and seconds to two digits.
        const std::string date = std::string(kDays[r.Below(7)]) + ", " + std::to_string(1 + r.Below(28)) + " " +
                                 kMonths[r.Below(12)] + " " + std::to_string(2015 + r.Below(10)) + " " +
                                 Two(r.Below(24)) + ":" + Two(r.Below(60)) + ":" + Two(r.Below(60)) + " +0900";

        // Offset of this message in the current slice; only the difference from it is stored, so
        // slices can be flushed between messages.
        const std::size_t start = file.size();
        Line(file, "Return-Path: <" + sender + ">");
        Line(file, "Received: from mx" + std::to_string(r.Below(9)) + ".example.net (mx.example.net [192.0.2." +
                       std::to_string(r.Below(255)) + "]) by mail.example.jp with ESMTP id " +
                       Hex(r.Next() & 0xffffffu) + " for <" + recipient + ">; " + date);
        Line(file, "Date: " + date);
        Line(file, "From: " + senderName + " <" + sender + ">");
        Line(file, "To: " + recipient);
        Line(file, "Subject: =?ISO-2022-JP?B?GyRCJDMkcyRLJEEkTyEjGyhC?=");
        Line(file, "Message-ID: <" + messageId + ">");
        Line(file, "MIME-Version: 1.0");
        if (multipart) {
            Line(file, "Content-Type: multipart/mixed; boundary=" + boundary);
        } else {
            Line(file, std::string("Content-Type: text/plain; charset=") + CharsetName(charset));
            Line(file, "Content-Transfer-Encoding: 7bit");
        }
        Line(file, "X-Mailer: Mailer 2.75.03 [ja]");
        Line(file, "X-Becky-Status: 0,0,0,0,0," + key + ",0");
        // The empty line ends the header.
        Line(file, "");

        // A target length of 1500 bytes plus an exponential draw with mean 7500, capped at 60000,
        // measured from start so that the header counts toward it.
        const std::size_t size = 1500 + static_cast<std::size_t>(r.Exponential(7500));
        const std::size_t end = start + (size < 60000 ? size : 60000);
        if (multipart) {
            Line(file, "This is a multi-part message in MIME format.");
            Line(file, "");
            Line(file, "--" + boundary);
            Line(file, std::string("Content-Type: text/plain; charset=") + CharsetName(charset));
            Line(file, "Content-Transfer-Encoding: 7bit");
            Line(file, "");
            // The text part runs to the midpoint, e.g. start 0 and end 9000 give text up to 4500,
            // and base64 lines fill the rest.
            Body(r, charset, file, start + (end - start) / 2);
            Line(file, "--" + boundary);
            Line(file, "Content-Type: application/pdf; name=\"report.pdf\"");
            Line(file, "Content-Transfer-Encoding: base64");
            Line(file, "Content-Disposition: attachment; filename=\"report.pdf\"");
            Line(file, "");
            while (file.size() < end) Line(file, Base64Line(r));
            Line(file, "--" + boundary + "--");
        } else {
            Body(r, charset, file, end);
        }
        // A lone dot line closes every message in the file, after the closing delimiter in the
        // multipart case.
        Line(file, ".");

        // Index fields 0 to 19: 1 key, 2 file stem, 3 subject, 4 sender, 5 recipients, 6 message
        // ID, 16 body charset, 19 field charset (empty now and then: the body charset stands in).
        std::vector<std::string> fields = {"0",
                                           key,
                                           stem,
                                           subject,
                                           senderName + " <" + sender + ">",
                                           recipient + ", " + Address(r),
                                           "<" + messageId + ">"};
        // The seven fields 0 to 6 are padded with "0" up to field 15, so the four pushes below
        // land on fields 16 to 19.
        fields.resize(16, "0");
        fields.push_back(CharsetName(charset));
        fields.push_back("0");
        // Field 18 is the message's length in bytes, header, body and closing dot line with their
        // CR LFs included.
        fields.push_back(std::to_string(file.size() - start));
        // Three in ten records give the field charset; the rest leave it empty.
        fields.push_back(r.Chance(70) ? CharsetName(charset) : "");
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // Fields are joined by 0x01 with none after the last, and each record ends in CR LF.
            if (i > 0) index.push_back('\x01');
            index += fields[i];
        }
        index += "\r\n";
    }

private:
    // Every line written ends in CR LF, which the size in field 18 counts.
    static void Line(std::string& out, std::string_view line) {
        out += line;
        out += "\r\n";
    }

    // Only the low 32 bits are kept: 0xABC gives "00000ABC".
    static std::string Hex(std::uint64_t value) {
        static const char kDigits[] = "0123456789ABCDEF";
        std::string hex(8, '0');
        // Fills from the right, i going 7 down to 0, one hex digit per four bits of value.
        for (std::size_t i = 8; i-- > 0; value >>= 4) hex[i] = kDigits[value & 0xf];
        return hex;
    }

    // Pads below ten only: 5 gives "05", 17 gives "17".
    static std::string Two(std::size_t n) { return std::string(n < 10 ? 1 : 0, '0') + std::to_string(n); }

    // Users run from user0 to user4999 in one of the four domains.
    static std::string Address(Random& r) {
        return "user" + std::to_string(r.Below(5000)) + "@" + kDomains[r.Below(4)];
    }

    // 76 random alphabet characters; they decode to no meaningful data.
    static std::string Base64Line(Random& r) {
        static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string line(76, 'A');
        for (char& c : line) c = kAlphabet[r.Below(64)];
        return line;
    }

    // Paragraphs of lines of 40 to 76 bytes, separated by empty lines, up to `end` bytes.
    void Body(Random& r, Charset charset, std::string& out, std::size_t end) const {
        while (out.size() < end) {
            // Each paragraph has 1 to 8 lines of 40 to 76 target bytes.
            for (std::size_t n = 1 + r.Below(8); n > 0; --n) Line(out, text_.Line(r, charset, 40 + r.Below(37)));
            Line(out, "");
        }
    }

    Random random_;
    TextMaker text_;
};

// std::stoull throws on text with no digits or a value too large, caught as false; used must reach
// the terminator, so "12x" is rejected.
bool ReadNumber(const char* text, std::uint64_t& value) {
    try {
        std::size_t used = 0;
        value = std::stoull(text, &used);
        return text[used] == '\0';
    } catch (...) {
        return false;
    }
}

// The first argument not starting with a dash becomes the folder; a second one, an unknown option
// or an option with no value after it fails.
bool Parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::uint64_t* value = arg == "--messages" ? &options.messages
                               : arg == "--files"  ? &options.files
                               : arg == "--scale"  ? &options.scale
                               : arg == "--seed"   ? &options.seed
                                                   : nullptr;
        if (value != nullptr) {
            if (++i == argc || !ReadNumber(argv[i], *value)) return false;
        } else if (options.folder.empty() && !arg.starts_with("-")) {
            options.folder = arg;
        } else {
            return false;
        }
    }
    // Zero files or zero scale are refused; zero messages is accepted and gives empty files.
    return !options.folder.empty() && options.files > 0 && options.scale > 0;
}

// "wb" empties the file and "ab" appends to it; the file is closed even after a short write, and
// failure to open, write or close gives false.
bool WriteFile(const std::filesystem::path& path, const std::string& bytes, bool append) {
    std::FILE* f = std::fopen(path.string().c_str(), append ? "ab" : "wb");
    if (f == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        std::cerr << "usage: make_folder OUTDIR [--messages N] [--files F] [--scale K] [--seed S]\n";
        return 2;
    }
    std::error_code error;
    // Failure to create the directory is reported through error and checked together with the
    // first write.
    std::filesystem::create_directories(options.folder, error);
    const std::filesystem::path indexPath = options.folder / "Folder.idx";
    // Folder.idx is emptied first, since every slice after it is appended.
    if (error || !WriteFile(indexPath, "", false)) {
        std::cerr << "make_folder: cannot write " << indexPath << "\n";
        return 1;
    }

    const std::uint64_t total = options.messages * options.scale;
    FolderWriter writer(options.seed);
    std::uint64_t bytes = 0;
    std::uint64_t number = 0;
    // Stems are numbered from 1 and padded to five digits: f = 11 gives "00012".
    for (std::uint64_t f = 0; f < options.files; ++f) {
        std::string stem = std::to_string(f + 1);
        if (stem.size() < 5) stem.insert(0, 5 - stem.size(), '0');  // 00001.bmf, as the client names them
        const std::filesystem::path path = options.folder / (stem + ".bmf");
        // Each message file is emptied before its slices are appended.
        if (!WriteFile(path, "", false)) {
            std::cerr << "make_folder: cannot write " << path << "\n";
            return 1;
        }
        // Written in slices of about 16 MB, so that the generator stays small.
        std::string file, index;
        // Cumulative split of total over the files: total 10 and 3 files give last = 3, 6 and 10,
        // so 3, 3 and 4 messages; when total is smaller than files, some files stay empty.
        const std::uint64_t last = total * (f + 1) / options.files;
        while (number < last) {
            writer.Message(number++, stem, file, index);
            // A slice is written once it reaches 16 MB or holds the file's last message, and the
            // index lines go out with their messages so both files keep the same order.
            if (file.size() >= (16u << 20) || number == last) {
                if (!WriteFile(path, file, true) || !WriteFile(indexPath, index, true)) {
                    std::cerr << "make_folder: cannot write " << path << "\n";
                    return 1;
                }
                // The total reported counts message files and index together.
                bytes += file.size() + index.size();
                file.clear();
                index.clear();
            }
        }
    }
    std::cout << "make_folder: " << total << " messages in " << options.files << " files, " << bytes << " bytes, in "
              << options.folder.string() << "\n";
    return 0;
}
