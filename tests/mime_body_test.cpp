/*
 * Checks the three stages that turn a message body into display text. BodyLineWriter ends every
 * line in CR LF, strips control characters and holds back empty lines until more text follows.
 * HtmlToText and the streaming HtmlToTextConverter render markup as a reader sees it.
 * BodyTextDecoder is given a BodyFormat by Reset, then fed body lines, and yields UTF-8 text. The
 * helpers drive each stage in its Write, Feed or Line order and then call Finish. Several tests
 * cut the input at arbitrary points to show that the output does not depend on how it is split.
 */
#include "mime/body_text.h"

#include <gtest/gtest.h>

namespace vellum {
namespace {

// Feeds every chunk through one writer and then calls Finish, so whatever the writer still holds
// (a CR that LF might follow, or a line with no end yet) reaches the returned text.
std::string Written(const std::vector<std::string_view>& chunks) {
    BodyLineWriter writer;
    std::string out;
    for (std::string_view chunk : chunks) writer.Write(chunk, out);
    writer.Finish(out);
    return out;
}

// In the fourth case the two leading empty lines stay because text follows them, but the three
// after the last "b" are dropped; in the fifth the tab stays, \x01 and ESC go, which leaves "[0m",
// and \x7f is kept.
TEST(BodyLineWriter, EndsLinesInCrLfDropsControlsAndTrailingEmptyLines) {
    const std::pair<std::vector<std::string_view>, std::string_view> cases[] = {
        {{"a\nb"}, "a\r\nb\r\n"},
        {{"a\r\nb\rc\n"}, "a\r\nb\r\nc\r\n"},
        {{"a\r", "\nb"}, "a\r\nb\r\n"},  // CR LF cut between chunks is one line end
        {{"\n\na\n\n\nb\n\n\n"}, "\r\n\r\na\r\n\r\n\r\nb\r\n"},
        {{"a\tb\x01\x1b[0m\x7f"}, "a\tb[0m\x7f\r\n"},
        {{"a\n\x0c\n"}, "a\r\n"},  // a line of controls alone counts as empty
        {{"  \n"}, "  \r\n"},      // blanks are text
        {{"ab", "cd", "\n", "", "ef"}, "abcd\r\nef\r\n"},
        {{""}, ""},
        {{"\n\n\n"}, ""},
    };
    // The first chunk labels a failure, since the vector of chunks cannot be streamed itself.
    for (const auto& [chunks, expected] : cases) EXPECT_EQ(Written(chunks), expected) << chunks.front();
}

// Write emits only text that can no longer change. After "text\n\n\n" the two empty lines are
// withheld, and they appear only once "more" shows they were not trailing. The final "\n\n" ends
// "more" with one CR LF, and Finish drops the empty line after it.
TEST(BodyLineWriter, HoldsBackEmptyLinesSoTheCallerMayFlushAnyTime) {
    BodyLineWriter writer;
    std::string out;
    writer.Write("text\n\n\n", out);
    EXPECT_EQ(out, "text\r\n");  // what is written is final
    out.clear();
    writer.Write("more", out);
    EXPECT_EQ(out, "\r\n\r\nmore");
    out.clear();
    writer.Write("\n\n", out);
    writer.Finish(out);
    EXPECT_EQ(out, "\r\n");
}

// Block ends become newlines, whitespace outside pre collapses to one blank and is trimmed, and
// head, style and script content is skipped up to its exact closing tag. Comments and declarations
// vanish, invalid code points become U+FFFD, a '<' that opens no tag stays text and a tag cut off
// at the end is dropped. Legacy names such as amp, copy and not decode without ';' while
// "&unknown;" stays as written.
TEST(HtmlToText, RendersTextAsAReaderShowsIt) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"<p>Hello</p><p>World</p>", "Hello\nWorld\n"},
        {"<div dir=\"ltr\">line1<div>line2</div><div><br></div><div>line3</div></div>", "line1\nline2\n\nline3\n"},
        {"a<br>b<br/>c<BR >d", "a\nb\nc\nd"},
        {"  lots   of\n\t white \r\n space  ", "lots of white space"},
        {"<html><head><title>T</title><style>p{color:red}</style></head><body>Body</body></html>", "Body\n"},
        {"<head><meta charset=utf-8>junk in head</head>", "junk in head"},  // text ends a head
        {"x<script>if (a < b && c > d) { document.write('<p>') }</script>y", "xy"},
        {"x<SCRIPT type=text/javascript>a</scriptx>b</SCRIPT >y", "xy"},
        {"<!-- a comment <p> -->x<!---->y<!-->z<!doctype html>w<?xml ?>v", "xyzwv"},
        {"&amp; &lt;tag&gt; &quot;q&quot; &copy; &nbsp;| &hellip; &NotEqualTilde;", "& <tag> \"q\" © \xc2\xa0| … ≂̸"},
        {"&#x41;&#66;&#x1F600;&#0;&#x110000;&#xD800;&#128;&#150;", "AB😀\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd€–"},
        {"&amp &copy2020 &notit; &unknown; & &# &#x;", "& ©2020 ¬it; &unknown; & &# &#x;"},
        {"&AMP;&ampx;", "&&x;"},
        {"<a href=\"x>y\" title='a>b'>link</a> after", "link after"},
        {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "a b\nc\n"},
        {"<ul><li>one</li><li>two</li></ul>", "one\ntwo\n"},
        {"<pre>\n  keep   this\n    as is\n</pre>after", "  keep   this\n    as is\nafter"},
        {"a < b and c<1", "a < b and c<1"},
        {"<p class=MsoNormal>Dear all,<o:p></o:p></p><p class=MsoNormal><o:p>&nbsp;</o:p></p><p>Bye</p>",
         "Dear all,\n\xc2\xa0\nBye\n"},
        {"unclosed <b", "unclosed"},
        {"tail &amp", "tail &"},
        {"tail <", "tail <"},
    };
    for (const auto& [html, text] : cases) EXPECT_EQ(HtmlToText(html), text) << html;
}

// Runs one document through HtmlToTextConverter, split in two at every byte position. Each split
// must give the one-shot result, so partial tags, references, comments, script bodies and UTF-8
// sequences have to carry across Feed calls.
TEST(HtmlToText, GivesTheSameTextWhereverTheInputIsCut) {
    const std::string html =
        "<html><head><style>x{}</style></head><body><p>caf&eacute; &amp; <b>bar</b></p>"
        "<script>var s = '</p>';</script><!-- c -->&#x65e5;<pre> a  b\n c</pre>end &notin &copy</body></html>";
    const std::string whole = HtmlToText(html);
    EXPECT_EQ(whole, "café & bar\n日\n a  b\n c\nend ¬in ©\n");  // "notin" needs its ';'
    // The cut runs from 1 to size minus 1, so both pieces are always non-empty.
    for (std::size_t cut = 1; cut < html.size(); ++cut) {
        HtmlToTextConverter converter;
        std::string text;
        converter.Feed(std::string_view(html).substr(0, cut), text);
        converter.Feed(std::string_view(html).substr(cut), text);
        converter.Finish(text);
        ASSERT_EQ(text, whole) << "cut at " << cut;
    }
}

// Runs a whole body through one decoder. Reset sets the transfer encoding, charset and HTML flag,
// each element is one body line without its line end, and Finish flushes what is still held.
std::string DecodeBody(const BodyFormat& format, std::initializer_list<std::string_view> lines) {
    BodyTextDecoder decoder;
    decoder.Reset(format);
    std::string out;
    for (std::string_view line : lines) decoder.Line(line, out);
    decoder.Finish(out);
    return out;
}

TEST(BodyTextDecoder, DecodesTransferEncodingsAndCharsets) {
    // A BodyFormat holds the transfer encoding, the charset (nullopt asks for detection) and
    // whether the body is HTML.
    const BodyFormat utf8{TransferEncoding::Identity, Encoding::Utf8, false};
    // The leading UTF-8 BOM is dropped. The two trailing empty lines are withheld and then
    // discarded, so one CR LF ends "wörld".
    EXPECT_EQ(DecodeBody(utf8, {"\xef\xbb\xbfHello", "", "w\xc3\xb6rld", "", ""}), "Hello\r\n\r\nwörld\r\n");
    // The invalid byte becomes U+FFFD (EF BF BD) and the rest of the line is kept.
    EXPECT_EQ(DecodeBody(utf8, {"bad \xff byte"}), "bad \xef\xbf\xbd byte\r\n");

    const BodyFormat base64{TransferEncoding::Base64, Encoding::Utf8, false};
    // "日本語\r\n\r\nテキスト\r\n" in base64, cut into lines of odd lengths.
    EXPECT_EQ(DecodeBody(base64, {"5pel5pys6Kqe", "DQoNCuODhuOCre", "OCueODiA0K"}), "日本語\r\n\r\nテキスト\r\n");

    // A line ending in '=' is a soft break, so the next line joins it with no line end, and =20
    // keeps a trailing blank that would otherwise be stripped.
    const BodyFormat qp{TransferEncoding::QuotedPrintable, Encoding::Utf8, false};
    EXPECT_EQ(
        DecodeBody(qp, {"caf=C3=A9 au lait, a very long line that is=", " continued", "next=20", "", "=E6=97=A5"}),
        "café au lait, a very long line that is continued\r\nnext \r\n\r\n日\r\n");

    // After quoted-printable decoding the bytes are read as Windows-1252, so =80 comes out as the
    // euro sign.
    const BodyFormat latin1{TransferEncoding::QuotedPrintable, Encoding::Windows1252, false};
    EXPECT_EQ(DecodeBody(latin1, {"Gr=FC=DFe =80 10"}), "Grüße € 10\r\n");

    const BodyFormat jis{TransferEncoding::Identity, Encoding::Iso2022Jp, false};
    EXPECT_EQ(DecodeBody(jis, {"\x1b$B$3$s$K$A$O\x1b(B", "\x1b(I6\x1b(B!"}), "こんにちは\r\nｶ!\r\n");

    const BodyFormat sjis{TransferEncoding::Base64, Encoding::ShiftJis, false};
    EXPECT_EQ(DecodeBody(sjis, {"k/qWe4zq"}), "日本語\r\n");  // 93FA 967B 8CEA

    // With no charset given, the decoder detects one: Shift_JIS bytes, UTF-8 bytes and ISO-2022-JP
    // escapes all come out as Japanese text.
    const BodyFormat detected{TransferEncoding::Identity, std::nullopt, false};
    EXPECT_EQ(DecodeBody(detected, {"\x93\xfa\x96\x7b"}), "日本\r\n");
    EXPECT_EQ(DecodeBody(detected, {"\xe6\x97\xa5"}), "日\r\n");
    EXPECT_EQ(DecodeBody(detected, {"\x1b$BF|\x1b(B"}), "日\r\n");

    // The soft break joins "w" and "orld" inside <b> into one word, and <div><br></div> becomes an
    // empty line.
    const BodyFormat html{TransferEncoding::QuotedPrintable, Encoding::Utf8, true};
    EXPECT_EQ(DecodeBody(html, {"<div>Hello <b>w=", "orld</b></div><div><br></div><div>&#26085;</div>"}),
              "Hello world\r\n\r\n日\r\n");
}

TEST(BodyTextDecoder, StreamsALargeBodyWithOutputTakenAwayAsItComes) {
    // 16 MB of text in base64 lines of 76 characters: the output is flushed after every line, so
    // nothing but the current line is ever held.
    const std::string line76 = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAxMjM0";
    BodyTextDecoder decoder;
    decoder.Reset({TransferEncoding::Base64, Encoding::Utf8, false});
    std::string out;
    std::size_t total = 0;
    // Gives about 16 MB of output, because four base64 characters give three bytes, so each
    // 76-character line decodes to 57 bytes.
    const std::size_t lines = 16 * 1024 * 1024 / 57;
    for (std::size_t i = 0; i < lines; ++i) {
        decoder.Line(line76, out);
        total += out.size();
        // The decoded bytes hold no line break, so the whole body is one text line of about 16 MB;
        // this bound shows that text is emitted as it arrives rather than held until the line
        // ends.
        ASSERT_LE(out.size(), 64u);
        out.clear();
    }
    decoder.Finish(out);
    total += out.size();
    // The + 2 is the CR LF that Finish adds to end that single line.
    EXPECT_EQ(total, lines * 57 + 2);  // 57 bytes a line, one line end at the end
}

TEST(BodyTextDecoder, CutsAHugeLineIntoSlices) {
    // One line of 3 MB (a body with no line breaks) passes in slices; a character cut between
    // slices is joined again.
    std::string line;
    while (line.size() < 3 * 1024 * 1024) line += "日本語テキスト";
    BodyTextDecoder decoder;
    decoder.Reset({TransferEncoding::Identity, Encoding::Utf8, false});
    std::string out;
    decoder.Line(line, out);
    decoder.Finish(out);
    // Equality with the input plus one CR LF shows that no replacement character appears where
    // slices meet.
    EXPECT_EQ(out, line + "\r\n");
}

}  // namespace
}  // namespace vellum
