// Small mail folders for the fault tests: each met part of a run (index, several message files
// read in turns, bodies long enough to wait in scratch files) takes many calls of every kind when
// the run reads a few bytes at a time, so that a fault can be put at each of them.
#pragma once
#include <string>
#include <string_view>

#include "convert/conversion_run.h"
#include "platform/platform.h"
#include "tests/test_folder.h"

namespace vellum::test {

constexpr const char* kDocumentName = "inbox.REN";
constexpr const char* kOldDocument = "the document of an earlier run\r\n";

// The mail folder and output folder of a fault test's runs.
struct RunFolders {
    ScratchDir mail;
    ScratchDir out;

    RunPaths Paths() const { return {mail.Folder(), out.Path().string(), kDocumentName}; }
    std::string DocumentPath() const { return platform::JoinPath(out.Path().string(), kDocumentName); }
};

// An index line: key, message file stem, subject, sender, recipients, ID, body and field charset.
inline std::string FaultRecord(std::string_view key, std::string_view file, std::string_view subject,
                               std::string_view sender, std::string_view bodyCharset = "us-ascii",
                               std::string_view fieldCharset = "") {
    return RecordLine(key, file, subject, sender, "hanako@example.jp", "<" + std::string(key) + "@example.jp>",
                      bodyCharset, fieldCharset);
}

// One message of a message file: its status line carries `key`; `body` lines end with LF. Without
// its end mark the message goes on to the end of the file.
inline std::string FaultMessage(std::string_view key, std::string_view date, std::string_view body, bool ended = true) {
    return "Date: " + std::string(date) + "\nX-Becky-Status: 0,0,0,0,0," + std::string(key) +
           ",0\nSubject: s\nContent-Type: text/plain; charset=\"us-ascii\"\n\n" + std::string(body) +
           (ended ? ".\n" : "");
}

// One record in one message file.
inline void WriteOneRecordFolder(const ScratchDir& mail) {
    mail.Write("Folder.idx", FaultRecord("K1", "00001", "Hello", "Taro <taro@example.jp>") + "\n");
    mail.Write("00001.bmf", FaultMessage("K1", "Tue, 4 Feb 2020 18:15:00 +0900", "Hi.\nHow are you?\n"));
}

// Eleven records in three message files, named by the index in turns (so that the files are
// indexed ahead of their records and read again and again), one file with CR LF line ends whose
// last message runs to its end, a line that is no record, and a message in ISO-2022-JP.
inline void WriteManyRecordsFolder(const ScratchDir& mail) {
    std::string index;
    const struct {
        const char* key;
        const char* file;
    } records[] = {{"A1", "00001"}, {"A2", "00001"}, {"B1", "00002"}, {"A3", "00001"}, {"C1", "00003"},
                   {"B2", "00002"}, {"C2", "00003"}, {"A4", "00001"}, {"B3", "00002"}, {"C3", "00003"}};
    for (const auto& r : records) {
        index += FaultRecord(r.key, r.file, std::string("Subject ") + r.key, "Jiro <jiro@example.jp>") + "\n";
        if (std::string_view(r.key) == "B1")
            index +=
                "not\x01"
                "a record\n";
    }
    index += FaultRecord("J1", "00003", "\x1b$B\x24\x22\x1b(B", "\x1b$B\x3b\x33\x1b(B <yama@example.jp>", "iso-2022-jp",
                         "iso-2022-jp");
    mail.Write("Folder.idx", index);

    std::string a, b, c;
    for (const char* key : {"A1", "A2", "A3", "A4"}) {
        a += FaultMessage(key, "Wed, 5 Feb 2020 09:00:00 +0900", std::string("Body of ") + key + ".\nSecond line.\n\n");
    }
    for (const char* key : {"B1", "B2", "B3"}) {
        const bool last = std::string_view(key) == "B3";
        for (char ch :
             FaultMessage(key, "Thu, 6 Feb 2020 10:30:00 +0900", std::string("Message ") + key + "\n", !last)) {
            if (ch == '\n') b += '\r';
            b += ch;
        }
    }
    for (const char* key : {"C1", "C2", "C3"}) {
        c += FaultMessage(key, "Fri, 7 Feb 2020 23:59:59 +0900", std::string("Text ") + key + "\n> quoted\n");
    }
    c += "Date: Sat, 8 Feb 2020 08:08:08 +0900\nX-Becky-Status: 0,0,0,0,0,J1,0\n\n\x1b$B\x24\x24\x1b(B\n.\n";
    mail.Write("00001.bmf", a);
    mail.Write("00002.bmf", b);
    mail.Write("00003.bmf", c);
}

// Four records whose bodies are long enough to wait in scratch files when a run holds only a few
// bytes of a body in memory.
inline void WriteLongBodiesFolder(const ScratchDir& mail) {
    std::string index, messages;
    for (const char* key : {"L1", "L2", "L3", "L4"}) {
        index += FaultRecord(key, "00001", std::string("Long ") + key, "Saburo <saburo@example.jp>") + "\n";
        std::string body;
        for (int line = 0; line < 6; ++line) body += std::string("Line ") + std::to_string(line) + " of " + key + ".\n";
        messages += FaultMessage(key, "Mon, 10 Feb 2020 12:00:00 +0900", body);
    }
    mail.Write("Folder.idx", index);
    mail.Write("00001.bmf", messages);
}

}  // namespace vellum::test
