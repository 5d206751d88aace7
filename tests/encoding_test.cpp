/*
 * Checks the encoding module through its public calls: EncodingForLabel and EncodingName, one-shot
 * DecodeToUtf8 on known bytes, TextDecoder fed in pieces, and DetectingDecoder's choice of
 * encoding. Most streaming checks go through DecodeCut. It passes every piece but the tail as not
 * final and reuses one decoder across calls, so these checks also rely on a final piece leaving
 * the decoder ready for the next text, which StartsAfreshAfterTheLastPieceAndOnReset checks
 * directly. IsValidUtf8 guards each reference decoding before any pieces are compared with it.
 */
#include "decode/encoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/document_checks.h"

namespace vellum {
namespace {

using namespace std::string_literals;
using test::IsValidUtf8;

// Every encoding, in enumerator order.
std::vector<Encoding> AllEncodings() {
    std::vector<Encoding> all;
    // Casts every value from zero up to XUserDefined, so it counts on the enumerators running
    // without gaps from zero with XUserDefined last; an enumerator added after it would not be
    // tested.
    for (int i = 0; i <= static_cast<int>(Encoding::XUserDefined); ++i) all.push_back(static_cast<Encoding>(i));
    return all;
}

std::string Hex(std::string_view bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Two lowercase digits and a blank per byte: "\x1B$" gives "1b 24 ".
        out += {kDigits[b >> 4], kDigits[b & 15], ' '};
    }
    return out;
}

// The text decoded in pieces cut at `cuts` (ascending offsets).
template <typename Decoder>
std::string DecodeCut(Decoder& decoder, std::string_view bytes, const std::vector<std::size_t>& cuts) {
    std::string out;
    std::size_t start = 0;
    for (const std::size_t cut : cuts) {
        // Equal cuts give an empty piece mid-stream, and a cut at the end leaves an empty final
        // piece, so both kinds of empty input are checked.
        decoder.Decode(bytes.substr(start, cut - start), false, out);
        start = cut;
    }
    // The tail always goes as the last piece, which flushes anything held and lets the same
    // decoder start the next text.
    decoder.Decode(bytes.substr(start), true, out);
    return out;
}

// ---- labels and names ----

TEST(EncodingForLabel, FindsEveryKindOfLabelAndNothingElse) {
    // Each case maps a label either to its encoding or to nullopt when it names none.
    const struct {
        std::string label;
        std::optional<Encoding> expected;
    } cases[] = {
        {"utf-8", Encoding::Utf8},
        {"UTF8", Encoding::Utf8},
        {"\t\n\f\r unicode-1-1-utf-8 \r\n", Encoding::Utf8},
        {"x-unicode20utf8", Encoding::Utf8},
        {"Shift_JIS", Encoding::ShiftJis},
        {"sjis", Encoding::ShiftJis},
        {"MS932", Encoding::ShiftJis},
        {"windows-31j", Encoding::ShiftJis},
        {"x-sjis", Encoding::ShiftJis},
        {"ISO-2022-JP", Encoding::Iso2022Jp},
        {"csISO2022JP", Encoding::Iso2022Jp},
        {"euc-jp", Encoding::EucJp},
        {"cseucpkdfmtjapanese", Encoding::EucJp},
        {"gb2312", Encoding::Gbk},
        {"GB18030", Encoding::Gb18030},
        {"big5-hkscs", Encoding::Big5},
        {"ks_c_5601-1987", Encoding::EucKr},
        {"us-ascii", Encoding::Windows1252},
        {"iso-8859-1", Encoding::Windows1252},
        {"latin1", Encoding::Windows1252},
        {"iso-8859-9", Encoding::Windows1254},
        {"tis-620", Encoding::Windows874},
        {"iso-8859-8-i", Encoding::Iso8859_8I},
        {"koi8-ru", Encoding::Koi8U},
        {"utf-16", Encoding::Utf16Le},
        {"unicodefffe", Encoding::Utf16Be},
        {"iso-2022-kr", Encoding::Replacement},
        {"hz-gb-2312", Encoding::Replacement},
        {"x-user-defined", Encoding::XUserDefined},
        {"", std::nullopt},
        {" \t", std::nullopt},
        {"utf-7", std::nullopt},
        {"cp932", std::nullopt},
        {"utf_8", std::nullopt},
        {"utf-8;", std::nullopt},
        {"\vutf-8", std::nullopt},    // a vertical tab is no ASCII whitespace
        {"utf-8\xa0", std::nullopt},  // nor is a no-break space
        {"utf-8\0"s, std::nullopt},
        {"u tf-8", std::nullopt},
        {"unicode-1-1-utf-8x", std::nullopt},  // longer than any label
    };
    // The brackets show leading and trailing whitespace in a failing label.
    for (const auto& c : cases) EXPECT_EQ(EncodingForLabel(c.label), c.expected) << "[" << c.label << "]";
}

TEST(EncodingName, IsTheStandardsNameAndALabelOfItsEncoding) {
    EXPECT_EQ(EncodingName(Encoding::Utf8), "UTF-8");
    EXPECT_EQ(EncodingName(Encoding::ShiftJis), "Shift_JIS");
    EXPECT_EQ(EncodingName(Encoding::Iso2022Jp), "ISO-2022-JP");
    EXPECT_EQ(EncodingName(Encoding::Gb18030), "gb18030");
    EXPECT_EQ(EncodingName(Encoding::Iso8859_8I), "ISO-8859-8-I");
    EXPECT_EQ(EncodingName(Encoding::XMacCyrillic), "x-mac-cyrillic");
    EXPECT_EQ(EncodingName(Encoding::XUserDefined), "x-user-defined");
    // Every name must also be one of its own labels, so a name that EncodingForLabel does not know
    // fails here.
    for (const Encoding e : AllEncodings()) {
        EXPECT_EQ(EncodingForLabel(EncodingName(e)), e) << EncodingName(e);
    }
}

// ---- known decodings ----

struct DecodeCase {
    Encoding encoding;
    std::string bytes, expected;
};

TEST(TextDecoder, DecodesKnownTextOfEveryEncoding) {
    // The number of U+FFFD in each expected string is part of what is checked, including at errors
    // and at ends that cut a sequence off.
    const std::string fffd = "\uFFFD";
    const DecodeCase cases[] = {
        {Encoding::Utf8, "a\xE3\x81\x82\xF0\x9F\x98\x80", "aあ😀"},
        {Encoding::Utf8, "\xEF\xBB\xBFx", "\uFEFFx"},  // a byte order mark is a character here
        {Encoding::Utf8, "\xC0\x80", fffd + fffd},
        {Encoding::Utf8, "\xED\xA0\x80", fffd + fffd + fffd},  // no surrogates
        {Encoding::Utf8,
         "\xE3\x81"
         "a",
         fffd + "a"},
        {Encoding::Utf8, "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {Encoding::Utf8, "\xE3\x81", fffd},  // cut off by the end
        {Encoding::ShiftJis, "\x82\xA0\x88\x9F", "あ亜"},
        {Encoding::ShiftJis, "\x87\x40\x87\x54\x87\x82", "①Ⅰ№"},    // NEC row 13
        {Encoding::ShiftJis, "\xED\x40\xFA\x40\xFA\x5C", "纊ⅰ纊"},  // NEC-selected and IBM extensions
        {Encoding::ShiftJis, "\x81\x60\x81\x7C", "～－"},           // as Windows reads them
        {Encoding::ShiftJis, "\xB1\xDF", "ｱﾟ"},
        {Encoding::ShiftJis, "\xF0\x40\xF9\xFC", "\uE000\uE757"},  // the user-defined area
        {Encoding::ShiftJis, "\x5C\x7E\x80", "\\~\u0080"},
        {Encoding::ShiftJis, "\x81\x20", fffd + " "},  // an ASCII trail byte is read again
        {Encoding::ShiftJis, "\x82\xFD", fffd},
        {Encoding::ShiftJis, "\xA0\xFD", fffd + fffd},
        {Encoding::EucJp, "\xA4\xA2\x8E\xB1", "あｱ"},
        {Encoding::EucJp, "\x8F\xB0\xA1", "丂"},       // JIS X 0212
        {Encoding::EucJp, "\xAD\xA1\xF9\xA1", "①纊"},  // NEC row 13, IBM row 89
        {Encoding::EucJp,
         "\x8F\xA1"
         "a",
         fffd + "a"},
        {Encoding::Iso2022Jp, "a\x1B$B\x24\x22\x2D\x21\x79\x21\x1B(Bb", "aあ①纊b"},
        {Encoding::Iso2022Jp, "\x1B$@\x30\x21\x1B(J\x5C\x7E\x1B(B\x5C", "亜¥‾\\"},
        {Encoding::Iso2022Jp, "\x1B(I\x31\x5F\x1B(B", "ｱﾟ"},
        {Encoding::Iso2022Jp, "\x1B$B\x1B(Ba", fffd + "a"},                  // two escapes with nothing between
        {Encoding::Iso2022Jp, "\x1B$A\x1B(Xa", fffd + "$A" + fffd + "(Xa"},  // unknown escapes
        {Encoding::Iso2022Jp, "\x1B$(D\x24\x22", fffd + "$(D$\""},           // JIS X 0212 is not part of it
        {Encoding::Iso2022Jp, "\x0E\x0F\xA4", fffd + fffd + fffd},
        {Encoding::Iso2022Jp, "\x1B$B\x24\x22\x24", "あ" + fffd},
        {Encoding::Iso2022Jp, "a\x1B", "a" + fffd},
        {Encoding::Iso2022Jp, "\x1B$B\x1B$", fffd + fffd},
        {Encoding::Gb18030, "\xC4\xE3\x80", "你€"},
        {Encoding::Gb18030, "\x81\x30\x81\x30\x95\x32\x82\x36\x84\x31\xA4\x39", "\u0080𠀀\uFFFF"},
        {Encoding::Gb18030, "\x81\x35\xF4\x37\xA3\xA0", "\uE7C7\u3000"},
        {Encoding::Gb18030, "\x84\x31\xA5\x30", fffd},          // a four-byte sequence with no code point
        {Encoding::Gb18030, "\x81\x30\x81\x41", fffd + "0丄"},  // « 0x30 0x81 0x41 » read again
        {Encoding::Gbk, "\xC4\xE3\x81\x30\x81\x30", "你\u0080"},
        {Encoding::Big5, "\xA4\x40\x88\x62\x88\x64", "一Ê̄Ê̌"},
        {Encoding::Big5, "\x87\x40\xFE\xFE", "䏰秔"},  // the first and the last pointer
        {Encoding::Big5, "\x80\x81\x7F", fffd + fffd + "\x7F"},
        {Encoding::EucKr, "\xB0\xA1\x81\x41", "가갂"},
        {Encoding::EucKr, "\xC9\xA1", fffd},  // the user-defined row has no code points
        {Encoding::Windows1252, "\x80\x81\x9F\xE9", "€\u0081Ÿé"},
        {Encoding::Iso8859_2, "\xA1\xB1", "Ąą"},
        {Encoding::Iso8859_6, "\xA1\xC7", fffd + "ا"},
        {Encoding::Iso8859_8, "\xE0", "א"},
        {Encoding::Iso8859_8I, "\xE0", "א"},
        {Encoding::Windows874, "\xA1\xDB", "ก" + fffd},
        {Encoding::Koi8R, "\xC1\xE1", "аА"},
        {Encoding::Ibm866, "\x80\xFF", "А\u00A0"},
        {Encoding::Macintosh, "\x80\xDB", "Ä€"},
        {Encoding::XMacCyrillic, "\x80\xFF", "А€"},
        {Encoding::XUserDefined, "a\x80\xFF", "a\uF780\uF7FF"},
        {Encoding::Utf16Le, "\x42\x30\x3D\xD8\x00\xDE"s, "あ😀"},
        {Encoding::Utf16Le, "\xFF\xFE\x41\x00"s, "\uFEFFA"},
        {Encoding::Utf16Le, "\x00\xD8\x41\x00"s, fffd + "A"},
        {Encoding::Utf16Le, "\x00\xDC\x41"s, fffd + fffd},
        {Encoding::Utf16Le, "\x00\xD8\x00"s, fffd},  // the whole unfinished tail is one error
        {Encoding::Utf16Be, "\x30\x42\xD8\x3D\xDE\x00"s, "あ😀"},
        {Encoding::Replacement, "anything", fffd},
        {Encoding::Replacement, "", ""},
    };
    for (const DecodeCase& c : cases) {
        // Hex prints the input bytes, since many expected strings hold only U+FFFD.
        EXPECT_EQ(DecodeToUtf8(c.encoding, c.bytes), c.expected) << EncodingName(c.encoding) << ": " << Hex(c.bytes);
    }
}

TEST(TextDecoder, AppendsToWhatTheOutputHolds) {
    // Decode appends to out rather than replacing what it holds.
    std::string out = "kept";
    TextDecoder decoder(Encoding::ShiftJis);
    decoder.Decode("\x82\xA0", true, out);
    EXPECT_EQ(out, "keptあ");
}

// ---- streaming ----

// Texts that hold state across bytes in each multibyte encoding: sequences of every length,
// errors that give bytes back, escapes.
struct StreamText {
    Encoding encoding;
    std::string bytes;
};
const StreamText kStreamTexts[] = {
    {Encoding::Utf8, "a\xE3\x81\x82\xF0\x9F\x98\x80\xE3\x81\xF0\x9F\xC3"},
    {Encoding::ShiftJis, "\x82\xA0\x87\x40\x81\x20\xB1\xED\x40\x82"},
    {Encoding::EucJp,
     "\xA4\xA2\x8F\xB0\xA1\x8E\xB1\x8F\xA1"
     "a\xA4"},
    {Encoding::Iso2022Jp, "a\x1B$B\x24\x22\x1B$A\x2D\x21\x1B(I\x31\x1B(J\x5C\x1B$B\x1B(B\x1B"},
    {Encoding::Gb18030, "\xC4\xE3\x81\x30\x81\x30\x95\x32\x82\x36\x81\x30\x81\x41\x81\x30\xFF\x80\x84"},
    {Encoding::Big5,
     "\xA4\x40\x88\x62\x87\x40\x80\x81"
     "a\xFE"},
    {Encoding::EucKr,
     "\xB0\xA1\x81\x41\x81"
     "a\xB0"},
    {Encoding::Utf16Le, "\x42\x30\x3D\xD8\x00\xDE\x00\xD8\x41\x00\x00\xDC\x3D"s},
    {Encoding::Utf16Be, "\x30\x42\xD8\x3D\xDE\x00\xD8\x00\x00\x41\xD8"s},
    {Encoding::Replacement, "abc"},
    {Encoding::Windows1252, "a\x80\x81z"},
};

TEST(TextDecoder, GivesTheSameTextHoweverTheInputIsCut) {
    for (const StreamText& c : kStreamTexts) {
        // The one-shot decoding is the reference that every cut is held to, and it must itself be
        // valid UTF-8 first.
        const std::string whole = DecodeToUtf8(c.encoding, c.bytes);
        ASSERT_TRUE(IsValidUtf8(whole));
        TextDecoder decoder(c.encoding);
        // For n bytes the loops make (n+1)(n+2)/2 cut pairs, which is 105 for the thirteen-byte
        // UTF-8 text.
        const std::size_t n = c.bytes.size();
        // Every cut into two and into three pieces, and a byte at a time.
        for (std::size_t i = 0; i <= n; ++i) {
            // j starts at i, so i equal to j gives an empty middle piece, and cuts at n give empty
            // tails.
            for (std::size_t j = i; j <= n; ++j) {
                EXPECT_EQ(DecodeCut(decoder, c.bytes, {i, j}), whole)
                    << EncodingName(c.encoding) << " cut at " << i << ", " << j;
            }
        }
        std::vector<std::size_t> everyByte;
        // Cuts at 1..n-1 give n pieces of one byte each; an empty text gives no cuts and one empty
        // final piece.
        for (std::size_t i = 1; i < n; ++i) everyByte.push_back(i);
        EXPECT_EQ(DecodeCut(decoder, c.bytes, everyByte), whole) << EncodingName(c.encoding) << " byte by byte";
    }
}

TEST(TextDecoder, StartsAfreshAfterTheLastPieceAndOnReset) {
    TextDecoder decoder(Encoding::Iso2022Jp);
    std::string out;
    // Passed as final, so this text's escape state ends with it.
    decoder.Decode("\x1B$B\x24\x22", true, out);
    decoder.Decode("\x24\x22", true, out);  // ASCII again: the escape held only for the first text
    EXPECT_EQ(out, "あ$\"");

    out.clear();
    decoder.Decode("\x1B$B\x24", false, out);
    // Reset drops the held byte and the escape state, so the next byte is read as ASCII.
    decoder.Reset();
    decoder.Decode("\x22", true, out);
    EXPECT_EQ(out, "\"");

    TextDecoder replacement(Encoding::Replacement);
    out.clear();
    // Each non-empty final text gives exactly one U+FFFD, call after call.
    replacement.Decode("a", true, out);
    replacement.Decode("b", true, out);
    EXPECT_EQ(out, "\uFFFD\uFFFD");
}

TEST(TextDecoder, DecodesTextLongerThanItsWorkingRoomInOneCall) {
    // Pairs that straddle every inner boundary: an odd byte first.
    std::string sjis = "a", expected = "a";
    // Makes 80001 bytes; the leading "a" puts every two-byte pair at an odd offset.
    for (int i = 0; i < 20000; ++i) sjis += "\x82\xA0\x87\x40", expected += "あ①";
    EXPECT_EQ(DecodeToUtf8(Encoding::ShiftJis, sjis), expected);

    std::string jis = "\x1B$B", expectedJis;
    for (int i = 0; i < 20000; ++i) jis += "\x24\x22", expectedJis += "あ";
    jis += "\x1B(B!";
    EXPECT_EQ(DecodeToUtf8(Encoding::Iso2022Jp, jis), expectedJis + "!");

    // Every byte an error: the most UTF-8 a byte can give.
    const std::string bad(30000, '\xFF');
    std::string expectedBad;
    for (int i = 0; i < 30000; ++i) expectedBad += "\uFFFD";
    EXPECT_EQ(DecodeToUtf8(Encoding::Utf8, bad), expectedBad);
    // Each 0xFF becomes one three-byte character, so 30000 input bytes give 90000.
    EXPECT_EQ(DecodeToUtf8(Encoding::XUserDefined, bad).size(), 3u * bad.size());
}

TEST(TextDecoder, GivesValidUtf8ForAnyBytesInEveryEncodingHoweverCut) {
    // A fixed seed, so a failure repeats with the same bytes.
    std::mt19937 random(7);
    for (const Encoding e : AllEncodings()) {
        TextDecoder decoder(e);
        // Two hundred random byte strings per encoding, each decoded whole and then cut at random
        // offsets.
        for (int round = 0; round < 200; ++round) {
            std::string bytes(random() % 64, '\0');
            // Up to 63 bytes. About a quarter of them fall in 0x1B..0x3A, so ESC and the bytes
            // that follow it in escape sequences come up often.
            for (char& c : bytes) c = static_cast<char>(random() % 4 == 0 ? 0x1B + random() % 0x20 : random());
            const std::string whole = DecodeToUtf8(e, bytes);
            ASSERT_TRUE(IsValidUtf8(whole)) << EncodingName(e) << ": " << Hex(bytes);
            std::vector<std::size_t> cuts;
            for (std::size_t i = 1; i < bytes.size(); ++i) {
                // Each inner offset becomes a cut with a chance of one in three.
                if (random() % 3 == 0) cuts.push_back(i);
            }
            ASSERT_EQ(DecodeCut(decoder, bytes, cuts), whole) << EncodingName(e) << ": " << Hex(bytes);
        }
    }
}

// ---- the detector ----

struct DetectCase {
    const char* name;
    std::string bytes;
    Encoding expected;
    std::string text;
};

// The choice is made at the first sign of an encoding, and bytes after it are decoded in that
// encoding even when they would suit another one.
TEST(DetectingDecoder, ChoosesAtTheFirstSign) {
    const std::string fffd = "\uFFFD";
    const DetectCase cases[] = {
        {"ASCII only", "plain text\r\n", Encoding::Utf8, "plain text\r\n"},
        {"empty", "", Encoding::Utf8, ""},
        {"ESC $ B", "Re: \x1B$B\x24\x22\x2D\x21\x1B(B!", Encoding::Iso2022Jp, "Re: あ①!"},
        {"ESC ( J", "\x1B(J\x5C", Encoding::Iso2022Jp, "¥"},
        {"ESC ( I", "\x1B(I\x31\x1B(B", Encoding::Iso2022Jp, "ｱ"},
        {"ESC $ @", "\x1B$@\x30\x21\x1B(B", Encoding::Iso2022Jp, "亜"},
        {"ESC $ ( D: chosen, though its pairs are not decoded", "\x1B$(D\x1B(B", Encoding::Iso2022Jp, fffd + "$(D"},
        {"ESC that starts no sequence is text", "\x1B[1mbold\x1B(X", Encoding::Utf8, "\x1B[1mbold\x1B(X"},
        {"ESC ESC $ B", "\x1B\x1B$B\x24\x22", Encoding::Iso2022Jp,
         "\x1B"
         "あ"},
        {"cut escape at the end is text", "ab\x1B$(", Encoding::Utf8, "ab\x1B$("},
        {"UTF-8", "caf\xC3\xA9 \xE3\x81\x82", Encoding::Utf8, "café あ"},
        {"UTF-8 first, Shift_JIS later is an error", "\xE3\x81\x82\x82\xA0", Encoding::Utf8, "あ" + fffd + fffd},
        {"Shift_JIS", "\x82\xA0\x87\x40", Encoding::ShiftJis, "あ①"},
        {"Shift_JIS half-width katakana", "\xB1\xB2", Encoding::ShiftJis, "ｱｲ"},
        {"overlong UTF-8 is Shift_JIS", "\xC0\xAF", Encoding::ShiftJis, "ﾀｯ"},
        {"UTF-8 cut by the end is Shift_JIS", "ok \xE3\x81", Encoding::ShiftJis, "ok 縺"},
        {"an escape after Shift_JIS is text", "\x82\xA0\x1B$B\x24\x22", Encoding::ShiftJis, "あ\x1B$B$\""},
        {"an escape after UTF-8 is text", "\xC3\xA9\x1B$B", Encoding::Utf8, "é\x1B$B"},
        {"SO and SI before the sign stay controls", "\x0E\x1B$B\x24\x22", Encoding::Iso2022Jp,
         "\x0E"
         "あ"},
    };
    for (const DetectCase& c : cases) {
        // Each case is checked three ways: DetectEncoding alone, one whole Decode, and every cut
        // into three pieces, with Decided compared after each.
        EXPECT_EQ(DetectEncoding(c.bytes), c.expected) << c.name;
        // One decoder serves the whole cut loop, so its choice must start afresh after each final
        // piece.
        DetectingDecoder decoder;
        std::string out;
        decoder.Decode(c.bytes, true, out);
        EXPECT_EQ(out, c.text) << c.name;
        EXPECT_EQ(decoder.Decided(), c.expected) << c.name;
        // Cut anywhere, the choice and the text are the same.
        for (std::size_t i = 0; i <= c.bytes.size(); ++i) {
            for (std::size_t j = i; j <= c.bytes.size(); ++j) {
                EXPECT_EQ(DecodeCut(decoder, c.bytes, {i, j}), c.text) << c.name << " cut at " << i << ", " << j;
                EXPECT_EQ(decoder.Decided(), c.expected) << c.name << " cut at " << i << ", " << j;
            }
        }
    }
}

TEST(DetectingDecoder, PassesAsciiOnBeforeChoosingAndHoldsOnlyASign) {
    DetectingDecoder decoder;
    std::string out;
    // ASCII before any sign goes straight out and decides nothing.
    decoder.Decode("Subject: hello", false, out);
    EXPECT_EQ(out, "Subject: hello");
    EXPECT_EQ(decoder.Decided(), std::nullopt);
    decoder.Decode(" \x1B$", false, out);  // a sign being judged is held back
    EXPECT_EQ(out, "Subject: hello ");
    EXPECT_EQ(decoder.Decided(), std::nullopt);
    decoder.Decode("B\x24", false, out);
    EXPECT_EQ(decoder.Decided(), Encoding::Iso2022Jp);
    decoder.Decode("\x22", true, out);
    EXPECT_EQ(out, "Subject: hello あ");
    EXPECT_EQ(decoder.Decided(), Encoding::Iso2022Jp);  // still known after the last piece

    // The next text is judged afresh.
    out.clear();
    // The previous final piece cleared the choice, so these bytes decide anew.
    decoder.Decode("\x82\xA0", true, out);
    EXPECT_EQ(out, "あ");
    EXPECT_EQ(decoder.Decided(), Encoding::ShiftJis);
    decoder.Reset();
    EXPECT_EQ(decoder.Decided(), std::nullopt);
}

// Random Japanese-looking text in the three encodings, with ASCII before the first sign: the
// detector gives the decoding of the chosen encoding, cut anywhere, and DetectEncoding agrees.
TEST(DetectingDecoder, DecodesAsTheChosenEncodingWouldAndAgreesWithDetectEncoding) {
    std::mt19937 random(11);
    // Pieces of ASCII, line ends, multibyte sequences, escapes and stray bytes, joined zero to
    // eleven at a time.
    const std::string pieces[] = {"abc ",         "\r\n",     "\x82\xA0",       "\x87\x40", "\xB1",
                                  "\xE3\x81\x82", "\xC3\xA9", "\x1B$B\x24\x22", "\x1B(B",   "\x1B(J\\",
                                  "\x1B(I\x31",   "\x24\x22", "\xFF",           "\x1B"};
    int compared = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        for (auto k = random() % 12; k > 0; --k) bytes += pieces[random() % std::size(pieces)];
        // The one-shot detection is the reference for the choice made while decoding in pieces.
        const Encoding chosen = DetectEncoding(bytes);
        DetectingDecoder decoder;
        std::vector<std::size_t> cuts;
        for (std::size_t i = 1; i < bytes.size(); ++i) {
            if (random() % 4 == 0) cuts.push_back(i);
        }
        const std::string out = DecodeCut(decoder, bytes, cuts);
        // Decided must match however the bytes were cut.
        ASSERT_EQ(decoder.Decided(), chosen) << Hex(bytes);
        ASSERT_TRUE(IsValidUtf8(out)) << Hex(bytes);
        // Up to the sign the text is ASCII and passes as it is; ISO-2022-JP would call an ESC
        // there that starts no sequence an error, so compare such text only when its first ESC is
        // the sign.
        const std::size_t esc = bytes.find('\x1B');
        // True when the first ESC starts one of the four sequences that the detector takes as a
        // sign.
        const bool escapeFirst =
            esc != std::string::npos && (bytes.compare(esc, 3, "\x1B$B") == 0 || bytes.compare(esc, 3, "\x1B(B") == 0 ||
                                         bytes.compare(esc, 3, "\x1B(J") == 0 || bytes.compare(esc, 3, "\x1B(I") == 0);
        // Any other encoding, or ISO-2022-JP text whose first ESC is the sign, must decode exactly
        // as that encoding does in one go.
        if (chosen != Encoding::Iso2022Jp || escapeFirst) {
            ASSERT_EQ(out, DecodeToUtf8(chosen, bytes)) << Hex(bytes);
            ++compared;
        }
    }
    // More than 2000 of the 3000 rounds must reach the full comparison, so the filter cannot skip
    // most of them.
    EXPECT_GT(compared, 2000);
}

}  // namespace
}  // namespace vellum
