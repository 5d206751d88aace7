/*
 * Checks the readers for header fields. IsHeaderLine tells fields and continuation lines from body
 * text, and ParseMimeFieldValue, SplitMediaType and ParseTransferEncoding read Content-Type style
 * values. DecodeEncodedWords, DisplayName and SplitAddressList handle subjects and address fields,
 * while Base64Decoder and DecodeQuotedPrintableLine decode transfer encodings. Each test is a
 * table of inputs as mailers write them, malformed ones included, and several expect bad pieces to
 * be kept as written.
 */
#include "mime/header.h"

#include <gtest/gtest.h>

#include "mime/transfer_decoding.h"

namespace vellum {
namespace {

// A line is a field when it starts with a blank or tab (a continuation) or with printable ASCII
// name characters up to a colon. A blank before the colon, a control byte or a non-ASCII byte in
// the name makes it body text, while the mbox "From " line also counts.
TEST(MimeHeaderLine, TellsFieldsAndContinuationsFromBodyText) {
    const std::pair<std::string_view, bool> cases[] = {
        {"Subject: x", true},
        {"X-Becky-Status: 1,0,0", true},
        {"\tboundary=\"b\"", true},
        {" folded", true},
        {"From taro@example.jp Tue Feb  4 18:15:00 2020", true},
        {":no name", true},            // an empty name still reads as a field
        {"http://example.jp/", true},  // so does anything "word:" at a line start
        {"", false},
        {"Subject : x", false},  // a blank before the colon is no field name
        {"Hello, world", false},
        {"--boundary", false},
        {"Sub\x01ject: x", false},
        {"Fr\xc3\xa9: x", false},
    };
    for (const auto& [line, header] : cases) EXPECT_EQ(IsHeaderLine(line), header) << line;
}

// The expected reading of one value: the lower-cased token, then each parameter's lower-cased name
// and value in the order kept.
struct FieldCase {
    std::string_view value;
    std::string token;
    std::vector<std::pair<std::string, std::string>> parameters;
};

// The first parameter of a name wins, and parameters missing a name or value are skipped. Comments
// are ignored and quoted values drop their backslash escapes. RFC 2231 pieces are joined by index
// whatever their order, and only pieces marked with '*' are %-decoded, in the charset the first
// piece names.
TEST(MimeFieldValue, ReadsTokensAndParametersAsMailersWriteThem) {
    const FieldCase cases[] = {
        {"text/plain; charset=ISO-2022-JP", "text/plain", {{"charset", "ISO-2022-JP"}}},
        {"Text/HTML;Charset=\"utf-8\"", "text/html", {{"charset", "utf-8"}}},
        // Unfolded Outlook form: the TAB of the continuation line stays in the value.
        {"multipart/alternative;\tboundary=\"----=_NextPart_000_0001_01D5\"",
         "multipart/alternative",
         {{"boundary", "----=_NextPart_000_0001_01D5"}}},
        {"multipart/mixed; boundary=\"a;b\\\"c\"; x=1", "multipart/mixed", {{"boundary", "a;b\"c"}, {"x", "1"}}},
        {"text/plain (a comment; with semicolon) ; format=flowed", "text/plain", {{"format", "flowed"}}},
        {"  attachment ; filename=report.pdf", "attachment", {{"filename", "report.pdf"}}},
        {"text/plain; charset=us-ascii; charset=utf-8", "text/plain", {{"charset", "us-ascii"}}},  // first wins
        {"text/plain; novalue; =x; charset=utf-8", "text/plain", {{"charset", "utf-8"}}},
        // RFC 2231 continuations, in any order, and a %-encoded value with its charset.
        {"attachment; filename*1=\"part2.txt\"; filename*0=\"part1-\"",
         "attachment",
         {{"filename", "part1-part2.txt"}}},
        {"attachment; filename*=UTF-8''%E6%97%A5%E6%9C%AC.txt", "attachment", {{"filename", "日本.txt"}}},
        {"attachment; filename*0*=utf-8'ja'%E6%97%A5; filename*1=\"%41\"",
         "attachment",
         {{"filename", "日%41"}}},  // unencoded pieces stay as written
        {"multipart/mixed; boundary*0=abc; boundary*1=def", "multipart/mixed", {{"boundary", "abcdef"}}},
        // An unquoted value is a token, up to a blank or a special character, as readers take it.
        {"multipart/alternative; boundary=----=_NextPart_000", "multipart/alternative", {{"boundary", "----"}}},
        {"text/plain; charset=iso-8859-1 (comment)", "text/plain", {{"charset", "iso-8859-1"}}},
        {"text/plain; name=a b.txt", "text/plain", {{"name", "a"}}},
        {"multipart/mixed; boundary=a.b:c", "multipart/mixed", {{"boundary", "a.b"}}},
        {"", "", {}},
    };
    for (const FieldCase& c : cases) {
        const MimeFieldValue value = ParseMimeFieldValue(c.value);
        EXPECT_EQ(value.token, c.token) << c.value;
        // ASSERT stops the case before the loop below could index past the shorter list;
        // parameters are compared by position, so order matters too.
        ASSERT_EQ(value.parameters.size(), c.parameters.size()) << c.value;
        for (std::size_t i = 0; i < c.parameters.size(); ++i) {
            EXPECT_EQ(value.parameters[i].name, c.parameters[i].first) << c.value;
            EXPECT_EQ(value.parameters[i].value, c.parameters[i].second) << c.value;
        }
    }
}

// A media type must have exactly one slash; "text" and "text/plain/x" give no value.
TEST(MimeFieldValue, SplitsMediaTypesAndTransferEncodings) {
    EXPECT_EQ(SplitMediaType("text/plain")->subtype, "plain");
    EXPECT_EQ(SplitMediaType("message/rfc822")->type, "message");
    EXPECT_FALSE(SplitMediaType("text"));
    EXPECT_FALSE(SplitMediaType("text/plain/x"));
    EXPECT_FALSE(SplitMediaType(""));

    // Case, surrounding blanks and a trailing comment are ignored, and any unknown name, including
    // x-uuencode and an empty value, falls back to Identity.
    const std::pair<std::string_view, TransferEncoding> encodings[] = {
        {"base64", TransferEncoding::Base64},
        {" BASE64 ", TransferEncoding::Base64},
        {"Quoted-Printable", TransferEncoding::QuotedPrintable},
        {"quoted-printable (as sent)", TransferEncoding::QuotedPrintable},
        {"7bit", TransferEncoding::Identity},
        {"8bit", TransferEncoding::Identity},
        {"x-uuencode", TransferEncoding::Identity},
        {"", TransferEncoding::Identity},
    };
    for (const auto& [value, encoding] : encodings) EXPECT_EQ(ParseTransferEncoding(value), encoding) << value;
}

// A word decodes only when its charset is known, its encoding letter is B or Q and its payload
// decodes, and a blank inside stops it being a word. Whitespace between two decoded words goes,
// and their bytes join before charset decoding, so UTF-8 split as E6 97 | A5 comes out whole. A
// bad Q escape such as =ZZ is kept inside an otherwise decoded word.
TEST(EncodedWords, DecodesWordsAndJoinsNeighboursLeavingBadOnesAsWritten) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"=?UTF-8?B?5pel5pys6Kqe?=", "日本語"},
        {"=?utf-8?q?caf=C3=A9_au_lait?=", "café au lait"},
        {"Re: =?UTF-8?B?5pel5pys?= news", "Re: 日本 news"},
        // Blanks (and folds) between two words go; a character split between words survives.
        {"=?UTF-8?B?5pel?= \t =?UTF-8?B?5pys?=", "日本"},
        {"=?UTF-8?Q?=E6=97?= =?UTF-8?Q?=A5?=", "日"},
        // ISO-2022-JP words, each standing alone, as Japanese mailers fold subjects.
        {"=?ISO-2022-JP?B?GyRCRnxLXBsoQg==?=\t=?ISO-2022-JP?B?GyRCOGwbKEI=?=", "日本語"},
        {"=?iso-2022-jp?B?GyRCJCIbKEI?=", "あ"},  // missing padding
        {"=?UTF-8*ja?B?5pel?=", "日"},            // RFC 2231 language suffix
        {"=?utf-8?B?YQ==?=b", "ab"},              // glued to text, as some mailers send
        // Left as written: unknown charset, bad base64, bad encoding letter, blanks inside.
        {"=?x-unknown?B?YQ==?= =?UTF-8?B?Yg==?=", "=?x-unknown?B?YQ==?= b"},
        {"=?UTF-8?B?#!!?=", "=?UTF-8?B?#!!?="},
        {"=?UTF-8?X?abc?=", "=?UTF-8?X?abc?="},
        {"=?UTF-8?Q?a b?=", "=?UTF-8?Q?a b?="},
        {"=?UTF-8?Q?a=ZZb?=", "a=ZZb"},
        {"a =?UTF-8?Q?x?= b", "a x b"},
        {"plain text = ?", "plain text = ?"},
        {"=?", "=?"},
    };
    for (const auto& [text, decoded] : cases) EXPECT_EQ(DecodeEncodedWords(text), decoded) << text;
}

// The name is the phrase before the angle-bracket address, with quotes removed, backslash escapes
// resolved and encoded words decoded. A comment inside the phrase is kept, and a bare address
// gives an empty name unless a trailing comment supplies one.
TEST(DisplayName, TakesTheNameAsWrittenWithoutQuotesAndAddress) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"\"Taro Yamada\" <t@x.jp>", "Taro Yamada"},
        {"Taro  Yamada <t@x.jp>", "Taro  Yamada"},  // inner blanks kept
        {"t@x.jp <t@x.jp>", "t@x.jp"},
        {"t@x.jp", ""},
        {"<t@x.jp>", ""},
        {"\"Yamada, Taro \\\"T\\\"\" <t@x.jp>", "Yamada, Taro \"T\""},
        {"\"a <b>\" <t@x.jp>", "a <b>"},
        {"Taro (Sales) <t@x.jp>", "Taro (Sales)"},
        {"t@x.jp (Taro Yamada)", "Taro Yamada"},
        {"=?UTF-8?B?5bGx55Sw?= =?UTF-8?B?5aSq6YOO?= <t@x.jp>", "山田太郎"},
        {"\"=?ISO-2022-JP?B?GyRCOzNFRBsoQg==?=\" <t@x.jp>", "山田"},
        {"", ""},
    };
    for (const auto& [field, name] : cases) EXPECT_EQ(DisplayName(field), name) << field;
}

// Commas inside quotes, parentheses or angle brackets do not split; each piece is trimmed and
// empty pieces are dropped, as the ",," and the trailing blanks show.
TEST(AddressList, SplitsAtCommasOutsideQuotesCommentsAndBrackets) {
    const std::vector<std::string_view> got =
        SplitAddressList("\"Yamada, Taro\" <t@x.jp>, b@y.jp (B, Inc.) ,, <odd,one@z.jp>,  ");
    const std::vector<std::string_view> expected = {"\"Yamada, Taro\" <t@x.jp>", "b@y.jp (B, Inc.)", "<odd,one@z.jp>"};
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(SplitAddressList("").empty());
}

// All lines feed one decoder, so a group may span lines. Characters outside the alphabet are
// skipped, decoding stops at the first padding, and Finish writes the bytes a partial group holds,
// none for a single leftover character.
TEST(TransferDecoding, Base64ToleratesLineBreaksJunkAndMissingPadding) {
    const std::pair<std::vector<std::string_view>, std::string_view> cases[] = {
        {{"5pel5pys", "6Kqe"}, "日本語"},
        {{"YWJj", "ZA"}, "abcd"},  // missing padding
        {{"YWJjZA="}, "abcd"},
        {{"YW", "Jj", "ZGU="}, "abcde"},  // groups cut across lines
        {{"YW Jj\t*ZA=="}, "abcd"},
        {{"YQ==YWJj"}, "a"},  // the data ends at its padding
        {{"YWJjZ"}, "abc"},   // a single leftover character holds no byte
        {{""}, ""},
    };
    for (const auto& [lines, bytes] : cases) {
        Base64Decoder decoder;
        std::string out;
        for (std::string_view line : lines) decoder.Decode(line, out);
        decoder.Finish(out);
        EXPECT_EQ(out, bytes) << lines.front();
    }
}

// The return value is true for a soft break, a final '=' even with blanks after it. Otherwise
// trailing blanks are stripped, and malformed escapes such as =ZZ or a cut =4 are copied
// unchanged.
TEST(TransferDecoding, QuotedPrintableLinesKeepSoftBreaksAndBadEscapes) {
    struct Case {
        std::string_view line;
        std::string_view bytes;
        bool soft;
    };
    const Case cases[] = {
        {"caf=C3=A9", "caf\xc3\xa9", false},
        {"caf=c3=a9", "caf\xc3\xa9", false},
        {"long line=", "long line", true},
        {"trailing blanks   ", "trailing blanks", false},
        {"soft after blanks=  ", "soft after blanks", true},
        {"a=3Db", "a=b", false},
        {"bad=ZZ and =4", "bad=ZZ and =4", false},
        {"=", "", true},
        {"", "", false},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(DecodeQuotedPrintableLine(c.line, out), c.soft) << c.line;
        EXPECT_EQ(out, c.bytes) << c.line;
    }
}

}  // namespace
}  // namespace vellum
