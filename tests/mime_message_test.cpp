// Whole messages as the big mailers send them, through both passes, and the decoded record.
#include "mime/decoded_message.h"

#include <gtest/gtest.h>

#include "tests/document_checks.h"

namespace vellum {
namespace {

using namespace std::string_view_literals;

// Each line gets CR LF appended, the last one too, so a list of N lines yields N line ends, and an
// empty list yields an empty string.
std::string Message(std::initializer_list<std::string_view> lines) {
    std::string message;
    for (std::string_view line : lines) message.append(line).append("\r\n");
    return message;
}

// One whole message and what decoding it must yield; the cases table fills the fields in this
// order.
struct MailerCase {
    const char* name;
    std::string message;
    // Charset handed to DecodeWholeMessage with the message. It is empty in most cases and set
    // only where a case checks how an unlabelled part, or one with an unknown label, is read.
    std::string_view indexCharset;
    // Expected decoded text with CR LF line ends. In every case shown it ends in CR LF, even when
    // the message's last line had none.
    std::string_view body;
    // Expected date and time as "YYYY/MM/DD hh:mm:ss", or empty when the message has no Date or
    // one that cannot be read.
    std::string_view sentDateTime;
};

// Each case goes through DecodeWholeMessage, and its body and dates are compared. The time is
// expected exactly as written in the Date field, with no zone shift: "Thu, 6 Feb 2020 21:00:00
// +0100" gives "2020/02/06 21:00:00", and a two-digit year such as "7 Feb 20" gives "2020/02/07".
TEST(DecodedMessage, ShowsMessagesOfTheBigMailersAsAReaderDoes) {
    // Among the cases: an unlabelled part is read in the index charset, or detected when none is
    // given; a part's own known charset wins over the index charset. Entity and HTML markup are
    // reduced to text, and title, style and comments are dropped. An attached message contributes
    // neither text nor Date. Control bytes, NUL included (the sv literal keeps it in the
    // string_view), are removed, while the printable bytes after them stay, as "[1m" shows.
    const MailerCase cases[] = {
        {"Gmail: alternative without preamble, UTF-8 base64",
         Message({"Date: Tue, 4 Feb 2020 09:15:27 +0900",
                  "Message-ID: <CAF=abc@mail.gmail.com>",
                  "Subject: =?UTF-8?B?5Lya6K2w?=",
                  "From: Taro <taro@gmail.com>",
                  "To: hanako@example.jp",
                  "Content-Type: multipart/alternative; boundary=\"000000000000f1a2b3059dc0a1b2\"",
                  "X-Becky-Status: 1,0,0,0,0,1001,0",
                  "",
                  "--000000000000f1a2b3059dc0a1b2",
                  "Content-Type: text/plain; charset=\"UTF-8\"",
                  "Content-Transfer-Encoding: base64",
                  "",
                  "44GT44KT44Gr44Gh44Gv44CCDQoNCkdtYWlsIOOBi+OCiemAgeS/oQ0K",
                  "",
                  "--000000000000f1a2b3059dc0a1b2",
                  "Content-Type: text/html; charset=\"UTF-8\"",
                  "Content-Transfer-Encoding: base64",
                  "",
                  "PGRpdiBkaXI9Imx0ciI+44GT44KT44Gr44Gh44GvPC9kaXY+",
                  "",
                  "--000000000000f1a2b3059dc0a1b2--"}),
         "", "こんにちは。\r\n\r\nGmail から送信\r\n", "2020/02/04 09:15:27"},
        {"Outlook: folded boundary, ISO-2022-JP plain beside HTML, DKIM naming Date",
         Message({"DKIM-Signature: v=1; a=rsa-sha256; d=example.co.jp;",
                  "\th=From:To:Subject:Date:Message-ID;",
                  " bh=x=;",
                  "From: =?iso-2022-jp?B?GyRCOzNFRBsoQg==?= <yamada@example.co.jp>",
                  "Date: Wed,  5 Feb 2020 08:03:00 +0900",
                  "Content-Type: multipart/alternative;",
                  "\tboundary=\"----=_NextPart_000_0001_01D5DC2E.7A3B1C40\"",
                  "",
                  "This is a multipart message in MIME format.",
                  "",
                  "------=_NextPart_000_0001_01D5DC2E.7A3B1C40",
                  "Content-Type: text/plain;",
                  "\tcharset=\"iso-2022-jp\"",
                  "Content-Transfer-Encoding: 7bit",
                  "",
                  "\x1b$B3'MM\x1b(B",
                  "",
                  "\x1b$B6bMKF|$N2q5D$O;0;~$+$i$G$9!#\x1b(B",
                  "",
                  "------=_NextPart_000_0001_01D5DC2E.7A3B1C40",
                  "Content-Type: text/html;",
                  "\tcharset=\"iso-2022-jp\"",
                  "Content-Transfer-Encoding: quoted-printable",
                  "",
                  "<html><body><p class=3DMsoNormal>x</p></body></html>",
                  "",
                  "------=_NextPart_000_0001_01D5DC2E.7A3B1C40--",
                  ""}),
         "", "皆様\r\n\r\n金曜日の会議は三時からです。\r\n", "2020/02/05 08:03:00"},
        {"iPhone: ISO-2022-JP with half-width katakana (ESC ( I), no Date",
         Message({"From: hanako@icloud.com", "Content-Type: text/plain;", "\tcharset=iso-2022-jp",
                  "Content-Transfer-Encoding: 7bit", "Mime-Version: 1.0 (1.0)", "X-Mailer: iPhone Mail (17C54)", "",
                  "\x1b$BN;2r$G$9!#\x1b(I6@6E\x1b$B$bAw$j$^$9!#\x1b(B", "", "iPhone\x1b$B$+$iAw?.\x1b(B"}),
         "", "了解です。ｶﾀｶﾅも送ります。\r\n\r\niPhoneから送信\r\n", ""},
        {"Thunderbird: UTF-8 quoted-printable with a soft line break, format=flowed",
         Message({"Date: Thu, 6 Feb 2020 21:00:00 +0100", "User-Agent: Mozilla/5.0 Thunderbird/68.4.2",
                  "Content-Type: text/plain; charset=utf-8; format=flowed",
                  "Content-Transfer-Encoding: quoted-printable", "Content-Language: de-DE", "",
                  "Gr=C3=BC=C3=9Fe aus K=C3=B6ln, mit sch=C3=B6nen Gr=C3=BC=C3=9Fen und einer =",
                  "sehr langen Zeile, die umbrochen werden muss, damit sie passt.", "", "--=20", "Max", "", ""}),
         "",
         "Grüße aus Köln, mit schönen Grüßen und einer sehr langen Zeile, die umbrochen werden muss, damit sie "
         "passt.\r\n"
         "\r\n-- \r\nMax\r\n",
         "2020/02/06 21:00:00"},
        {"Japanese carrier: Shift_JIS without a label, the index names none (detected)",
         Message({"Date: Fri, 7 Feb 20 12:00:00 +0900", "From: user@docomo.ne.jp", "Content-Type: text/plain",
                  "Content-Transfer-Encoding: 8bit", "",
                  "\x96\xbe\x93\xfa\x82\xcc\x97\x5c\x92\xe8\x82\xf0\x8am\x94"
                  "F\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81"
                  "B"}),
         "", "明日の予定を確認しました。\r\n", "2020/02/07 12:00:00"},
        {"Japanese carrier: unlabelled part read in the index's charset",
         Message({"Date: Fri, 7 Feb 2020 12:00:00 +0900", "",
                  "\xa4\xb4\xc3\xed\xca\xb8\xa4\xa2\xa4\xea\xa4\xac\xa4\xc8"
                  "\xa4\xa6\xa4\xb4\xa4\xb6\xa4\xa4\xa4\xde\xa4\xb9\xa1\xa3"}),
         "EUC-JP", "ご注文ありがとうございます。\r\n", "2020/02/07 12:00:00"},
        {"a part's own charset beats the index's; an unknown one does not",
         Message({"Content-Type: multipart/mixed; boundary=m", "", "--m", "Content-Type: text/plain; charset=x-unknown",
                  "", "\xe6\x97\xa5\xe6\x9c\xac", "--m--"}),
         "UTF-8", "日本\r\n", ""},
        {"Latin-1 newsletter: HTML only, quoted-printable, entities, style and tracking comment",
         Message({"Date: Sat, 8 Feb 2020 06:30:00 GMT", "Content-Type: text/html; charset=ISO-8859-1",
                  "Content-Transfer-Encoding: quoted-printable", "",
                  "<!DOCTYPE html><html><head><title>News</title><style>td{color:red}</style></head><body>",
                  "<!-- pixel --><h1>Caf=E9 du jour</h1><table><tr><td>Cr=E8me br=FBl=E9e</td><td>4,50&nbsp;=",
                  "&euro;</td></tr></table><p>Se d=E9sabonner &mdash; <a "
                  "href=3D\"https://x.example/?a=3D1&amp;b=3D2\">ici</a>",
                  "</p></body></html>"}),
         "", "Café du jour\r\nCrème brûlée 4,50\xc2\xa0€\r\nSe désabonner — ici\r\n", "2020/02/08 06:30:00"},
        {"forwarded message: the attached message's Date and text stay out",
         Message({"Date: Sun, 9 Feb 2020 10:00:00 +0900", "Content-Type: multipart/mixed; boundary=\"fw\"", "", "--fw",
                  "Content-Type: text/plain; charset=utf-8", "", "Forwarding this.", "", "--fw",
                  "Content-Type: message/rfc822", "Content-Disposition: attachment; filename=\"orig.eml\"", "",
                  "Date: Mon, 1 Jan 2018 00:00:00 +0000", "Subject: original", "Content-Type: text/plain", "",
                  "original text", "--fw--"}),
         "", "Forwarding this.\r\n", "2020/02/09 10:00:00"},
        {"text attachment only: shown by the fallback",
         Message({"Date: Mon, 10 Feb 2020 10:00:00 +0900", "Content-Type: multipart/mixed; boundary=a", "", "--a",
                  "Content-Type: text/plain; charset=utf-8; name=\"log.txt\"",
                  "Content-Disposition: attachment; filename=\"log.txt\"", "Content-Transfer-Encoding: base64", "",
                  "bG9nIGxpbmUgMQpsb2cgbGluZSAyCg==", "--a--"}),
         "", "log line 1\r\nlog line 2\r\n", "2020/02/10 10:00:00"},
        {"missing close delimiter and control characters in the text",
         Message({"Date: Tue, 11 Feb 2020 10:00:00 +0900", "Content-Type: multipart/mixed; boundary=b", "", "--b",
                  "Content-Type: text/plain; charset=us-ascii", "", "bell\x07 and\x00 nul\x1b[1m"sv, "", ""}),
         "", "bell and nul[1m\r\n", "2020/02/11 10:00:00"},
        {"a Date whose comment ends in a backslash: no date, the text still shown",
         Message({"Date: (JST \\", "Content-Type: text/plain; charset=us-ascii", "", "still here"}), "",
         "still here\r\n", ""},
    };
    for (const MailerCase& c : cases) {
        // A single call does both passes over the whole message and returns the decoded body and
        // dates together.
        const DecodedMessageText text = DecodeWholeMessage(c.message, c.indexCharset);
        EXPECT_EQ(text.body, c.body) << c.name;
        EXPECT_EQ(text.sentDateTime, c.sentDateTime) << c.name;
        // sentDate must be the first ten characters of sentDateTime, the date alone (for example
        // "2020/02/04"), and empty when no date was found.
        EXPECT_EQ(text.sentDate, c.sentDateTime.substr(0, c.sentDateTime.empty() ? 0 : 10)) << c.name;
    }
}

// Offsets past the 32-bit range must give the same body range and text as small ones.
TEST(DecodedMessage, GivesTheSameRangeAndTextWhenItsLinesComeFromAFileOffset) {
    // The caller hands over file offsets: a message that starts far into its file, read in
    // two passes with the body's lines chosen by offset.
    const std::string message = Message(
        {"Content-Type: multipart/alternative; boundary=b", "", "--b", "Content-Type: text/html", "", "<p>h</p>", "--b",
         "Content-Type: text/plain; charset=utf-8", "", "first", "", "second", "--b--", "epilogue"});
    // 5,000,000,000 exceeds 2^32 (4,294,967,296), so an offset kept in 32 bits would wrap and the
    // range checks below would fail.
    const std::uint64_t base = 5'000'000'000ULL;
    DecodedMessage decoded("utf-8");
    std::vector<std::pair<std::string, std::uint64_t>> lines;
    // Message ends every line in CR LF, so find never returns npos here. Each line is stored
    // without its CR LF, together with the file offset of its first byte.
    for (std::size_t start = 0; start < message.size();) {
        const std::size_t end = message.find("\r\n", start);
        lines.emplace_back(message.substr(start, end - start), base + start);
        start = end + 2;
    }
    // First pass: every line goes through ScanLine. EndScan then receives the offset just past the
    // last byte.
    for (const auto& [line, offset] : lines) decoded.ScanLine(line, offset);
    decoded.EndScan(base + message.size());
    // The range runs from the first byte of the chosen part's body to the offset of its closing
    // "--b--" line. The text/plain part is chosen over the text/html one even though it comes
    // second.
    const auto range = decoded.BodyRange();
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, base + message.find("first"));
    EXPECT_EQ(range->second, base + message.find("--b--"));
    std::string out;
    // Second pass: only lines whose offset lies in [first, second) reach BodyLine, so the
    // delimiter and the epilogue are left out.
    for (const auto& [line, offset] : lines) {
        if (offset >= range->first && offset < range->second) decoded.BodyLine(line, out);
    }
    // Body lines "first", "" and "second" give "first\r\n\r\nsecond\r\n". EndBody then adds
    // "\r\n#E\r\n\r\n", the same end mark seen alone below.
    decoded.EndBody(out);
    EXPECT_EQ(out, "first\r\n\r\nsecond\r\n\r\n#E\r\n\r\n");

    // Reused for a message without a body part: the end mark alone.
    decoded.Reset("");
    decoded.ScanLine("Content-Type: image/png", 0);
    decoded.ScanLine("", 24);
    decoded.ScanLine("iVBORw0KGgo=", 26);
    // The only part is image/png, so no text part exists and BodyRange comes back empty.
    decoded.EndScan(40);
    EXPECT_FALSE(decoded.BodyRange());
    out.clear();
    // With no range, no BodyLine calls are made, yet EndBody still writes the end mark.
    decoded.EndBody(out);
    EXPECT_EQ(out, "\r\n#E\r\n\r\n");
}

// The expected record starts with "#S" and "#W80". Then come "#T" with the subject and "#K" lines
// for sender address, sender name, each recipient address, the date alone, date and time, and the
// Message-ID without its angle brackets. After these come the message body and the end mark.
TEST(DecodedRecord, DecodesIndexFieldsAndTakesTheDatesFromTheMessage) {
    IndexFieldsText fields;
    // Encoded words must be decoded while the plain text between them is kept, and the trailing
    // control byte must disappear from the subject.
    fields.subject = "=?ISO-2022-JP?B?GyRCMnE1RCRON28bKEI=?= (Re: =?UTF-8?Q?caf=C3=A9?=)\x01";
    fields.sender = "\"=?ISO-2022-JP?B?GyRCOzNFRBsoQg==?= Taro\" <taro@example.co.jp>";
    // Each address gets its own "#K" line. The entry "no address" yields no line, and display
    // names and comments are not carried into the recipient lines.
    fields.recipients = "\"Yamada, Hanako\" <hanako@example.jp>, b@example.com (B), no address";
    fields.messageId = "<abc.123@example.co.jp>";
    fields.charset = "";
    // The empty second argument is the charset for the index fields here. Only the message's Date
    // supplies the dates, since the fields carry none.
    const std::string record = DecodedRecord(
        fields, "",
        Message({"Date: Tue, 4 Feb 2020 18:15:00 +0900", "X-Becky-Status: 1,0,0,0,0,1001,0", "", "Hello", ""}));
    EXPECT_EQ(record,
              "#S\r\n#W80\r\n#T会議の件 (Re: café)\r\n"
              "#Ktaro@example.co.jp＠差出人\r\n#K山田 Taro＠氏名\r\n"
              "#Khanako@example.jp＠受取人\r\n#Kb@example.com＠受取人\r\n"
              "#K2020/02/04\r\n#K2020/02/04 18:15:00＠送信日時\r\n#Kabc.123@example.co.jp＠ＩＤ\r\n"
              "Hello\r\n\r\n#E\r\n\r\n");
    // The record must be valid UTF-8 with only CR LF line ends, whatever charsets the fields and
    // message used.
    EXPECT_TRUE(test::IsValidUtf8(record));
    EXPECT_TRUE(test::LineEndsAreCrLf(record));
}

// The same subject, given under four charset labels, must come out identical each time. A known
// label is used, an empty or unknown one leads to detection, and the ISO-2022-JP bytes are
// recognised by their escapes.
TEST(DecodedRecord, ReadsIndexFieldsInTheirCharsetOrDetectsIt) {
    // The same subject in Shift_JIS, labelled and not; in ISO-2022-JP unlabelled; a bare sender.
    const std::pair<std::string_view, std::string_view> subjects[] = {{"shift_jis", "\x89\xef\x8b\x63"},
                                                                      {"", "\x89\xef\x8b\x63"},
                                                                      {"x-unknown", "\x1b$B2q5D\x1b(B"},
                                                                      {"UTF-8", "会議"}};
    for (const auto& [charset, subject] : subjects) {
        IndexFieldsText fields;
        fields.subject = subject;
        fields.sender = "taro@example.jp";
        fields.charset = charset;
        std::string header;
        // Empty date arguments still produce the date lines, with empty values. A sender with no
        // display name gives an empty name line.
        AppendDecodedRecordHeader(header, fields, "", "");
        EXPECT_EQ(header,
                  "#S\r\n#W80\r\n#T会議\r\n#Ktaro@example.jp＠差出人\r\n#K＠氏名\r\n#K\r\n#K＠送信日時\r\n#K＠ＩＤ\r\n")
            << charset;
    }
}

}  // namespace
}  // namespace vellum
