/*
 * Tests the ISO-2022-JP decoder in three ways: against hand-made cases, over every JIS pair, and
 * against DecodeByteByByte, a plain reference decoder, on seeded random text. The last tests check
 * the direct UTF-8 path, DecodeIso2022JpToUtf8. Its output is compared with running the Shift_JIS
 * output through codepage::Cp932ToUtf8, and the cases where it may decline are checked too.
 */
#include "decode/iso2022jp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <utility>

#include "codepage/codepage.h"

namespace vellum {
namespace {

std::string Decode(std::string_view source) {
    std::string out;
    DecodeIso2022Jp(source, out);
    return out;
}

struct DecodeCase {
    const char* name;
    std::string source, expected;
};

TEST(DecodeIso2022Jp, ConvertsJisPairsAndFollowsTheEscapes) {
    using namespace std::string_literals;
    // Each pair maps as in DecodeByteByByte. For 0x24 0x22 the lead is ((0x24+1)>>1)+0x70 = 0x82
    // and, j1 being even, the trail is 0x22+0x7e = 0xa0. In the last case j1 0x5f is above 0x5e,
    // so its lead is 0x30+0xb0 = 0xe0, and an odd j1 with j2 0x60 adds 0x20, giving 0x80.
    const DecodeCase cases[] = {
        {"hiragana then ASCII", "\x1b$B\x24\x22\x1b(BA",
         "\x82\xa0"
         "A"},
        {"worked pairs", "\x1b$B\x24\x21\x30\x21\x21\x21\x7e\x7e\x1b(Bx",
         "\x82\x9f\x88\x9f\x81\x40\xef\xfc"
         "x"},
        {"circled digit one (row 13) survives", "\x1b$B\x2d\x21\x1b(B.", "\x87\x40."},
        {"no escapes: copied, zero bytes dropped", "plain\0text"s, "plaintext"},
        {"zero bytes dropped around escapes", "\0a\0\x1b$B\x24\x22\x1b(B\0b\0"s,
         "a\x82\xa0"
         "b"},
        {"ESC ( I then ESC $ B", "a\x1b(I\x1b$B\x24\x22\x1b(Bc",
         "a\x82\xa0"
         "c"},
        {"ESC ( B directly followed by ESC $ B", "\x1b(B\x1b$B\x24\x22.", "\x82\xa0"},
        {"closing escape at the very end yields nothing", "\x1b$B\x24\x22\x1b(B", "\x82\xa0"},
        {"an escape ending the text is still recognised", "ab\x1b$B", "ab"},
        {"ESC ( I ending the text", "ab\x1b(I", "ab"},
        {"a lone ESC at the end is dropped", "ab\x1b", "ab"},
        {"ESC cut short: dropped, the rest is data", "ab\x1b(", "ab("},
        {"odd trailing byte dropped", "\x1b$B\x24\x22\x24", "\x82\xa0"},
        {"line break in double-byte mode vanishes", "\x1b$B\r\n\x24\x22.", "\x82\xa0"},
        {"ESC ( I: half-width katakana", "\x1b(I\x31\x32\x21\x5f\x1b(Bx", "\xb1\xb2\xa1\xdfx"},
        {"katakana mode: other bytes as single bytes, zero dropped", "\x1b(I\x60\x7e\0 \xa0"s, "`~ \xa0"},
        {"katakana up to the end of the text", "\x1b(I\x36\x1e", "\xb6\x1e"},
        {"ESC ( J ends katakana", "\x1b(I\x31\x1b(J\x31",
         "\xb1"
         "1"},
        {"unknown escape in single-byte mode dropped", "a\x1bxb\x1b(Qc", "axb(Qc"},
        {"unknown escape at a pair's start: only the ESC goes", "\x1b$B\x1b\x24\x22\x1b(B.", "\x82\xa0."},
        {"ESC as a pair's second byte spoils that pair", "\x1b$B\x24\x1b\x24\x22\x1b(B.", "\x82\xa0."},
        {"ESC $ ( D is double-byte", "\x1b$(D\x24\x22\x1b(B.", "\x82\xa0."},
        {"ESC $ @ is double-byte", "\x1b$@\x24\x22\x1b(J.", "\x82\xa0."},
        {"ESC & @ ESC $ B is double-byte", "\x1b&@\x1b$B\x24\x22\x1b(B.", "\x82\xa0."},
        {"ESC & @ ESC $ B ending the text", "a\x1b&@\x1b$B", "a"},
        {"SO and SI are data", "\x0e\x0f", "\x0e\x0f"},
        {"invalid pair vanishes", "\x1b$B\x24\x7f\x24\x22\x1b(B.", "\x82\xa0."},
        {"pair with a high byte vanishes", "\x1b$B\xa4\xa2\x24\x22\x1b(B.", "\x82\xa0."},
        {"empty", "", ""},
        {"row 0x5f odd/even second-byte rule", "\x1b$B\x5f\x60\x60\x5f\x1b(B.", "\xe0\x80\xe0\xdd."},
    };
    // Where ESC ( B is directly followed by ESC $ B, the final "." is a lone byte in double-byte
    // mode and is dropped, just as a CR LF pair in that mode forms an invalid pair.
    for (const DecodeCase& c : cases) EXPECT_EQ(Decode(c.source), c.expected) << c.name;
}

TEST(DecodeIso2022Jp, AppendsToWhatTheOutputHolds) {
    std::string out = "keep";
    DecodeIso2022Jp("\x1b$B\x24\x22\x1b(B!", out);
    EXPECT_EQ(out, "keep\x82\xa0!");
}

TEST(DecodeIso2022Jp, EveryValidPairGivesAValidShiftJisPair) {
    // The loops cover all 94 × 94 = 8836 pairs. The "." decoded in single-byte mode gives the
    // third byte, so a size of 3 also proves that the pair made exactly two bytes.
    for (int j1 = 0x21; j1 <= 0x7e; ++j1) {
        for (int j2 = 0x21; j2 <= 0x7e; ++j2) {
            std::string source = "\x1b$B";
            source.push_back(static_cast<char>(j1));
            source.push_back(static_cast<char>(j2));
            source += "\x1b(B.";
            const std::string out = Decode(source);
            ASSERT_EQ(out.size(), 3u);
            const int s1 = static_cast<unsigned char>(out[0]), s2 = static_cast<unsigned char>(out[1]);
            EXPECT_TRUE((s1 >= 0x81 && s1 <= 0x9f) || (s1 >= 0xe0 && s1 <= 0xef)) << j1 << "," << j2;
            EXPECT_TRUE(s2 >= 0x40 && s2 <= 0xfc && s2 != 0x7f) << j1 << "," << j2;
        }
    }
}

// The decoder written the plain way, a byte or a pair at a time, to hold the real one against.
std::string DecodeByteByByte(std::string_view source) {
    enum Mode { kSingle, kDouble, kKana };
    // The sequences are tried in order against the bytes from the ESC on. "\x1b&@" alone is not
    // listed, so only its ESC is dropped.
    static const std::pair<std::string_view, Mode> kEscapes[] = {
        {"\x1b$@", kDouble},  {"\x1b$B", kDouble},       {"\x1b(B", kSingle}, {"\x1b(J", kSingle},
        {"\x1b$(D", kDouble}, {"\x1b&@\x1b$B", kDouble}, {"\x1b(I", kKana},
    };
    std::string out;
    Mode mode = kSingle;
    std::size_t pos = 0;
    while (pos < source.size()) {
        if (source[pos] == '\x1b') {
            // The ESC is consumed first, so the match below looks from pos - 1, and a recognised
            // sequence needs only its remaining bytes skipped.
            ++pos;  // dropped unless a sequence follows
            for (const auto& [bytes, selects] : kEscapes) {
                // substr stops at the end of the text, so a sequence cut short never matches, and
                // "ab\x1b(" keeps "(" as data.
                if (source.substr(pos - 1, bytes.size()) == bytes) {
                    mode = selects;
                    pos += bytes.size() - 1;
                    break;
                }
            }
            continue;
        }
        const int c = static_cast<unsigned char>(source[pos]);
        if (mode != kDouble) {
            // Katakana mode moves 0x21..0x5f up by 0x80, so 0x31 becomes 0xb1. Other bytes pass
            // through unchanged, and zero bytes are dropped in both single-byte modes.
            if (mode == kKana && c >= 0x21 && c <= 0x5f) {
                out += static_cast<char>(c + 0x80);
            } else if (c != 0) {
                out += static_cast<char>(c);
            }
            ++pos;
            continue;
        }
        const int j1 = c;
        // A lone byte at the end reads its partner as 0, which fails the range test, so that byte
        // is dropped.
        const int j2 = pos + 1 < source.size() ? static_cast<unsigned char>(source[pos + 1]) : 0;
        // Both bytes are consumed even for an invalid pair, so an ESC in second place is swallowed
        // along with its pair.
        pos += 2;
        if (j1 < 0x21 || j1 > 0x7e || j2 < 0x21 || j2 > 0x7e) continue;
        // For 0x7e 0x7e the lead is (0x7f>>1)+0xb0 = 0xef and the trail is 0x7e+0x7e = 0xfc, as in
        // the "worked pairs" case.
        out += static_cast<char>(((j1 + 1) >> 1) + (j1 <= 0x5e ? 0x70 : 0xb0));
        out += static_cast<char>(j2 + (j1 % 2 == 0 ? 0x7e : j2 >= 0x60 ? 0x20 : 0x1f));
    }
    return out;
}

// Random text of escapes (whole, cut short and unknown), JIS pairs, ASCII runs of every length
// and zero bytes, which single-byte text drops; with `eightBit`, now and then a byte from 0x80
// on, and now and then a text longer than a line.
std::string RandomJisText(std::mt19937& random, int round, bool eightBit) {
    using namespace std::string_view_literals;
    // Cut-short ("\x1b$", "\x1b(") and unlisted ("\x1b&@") escapes are included. "\x1b(I" appears
    // twice, which doubles its chance of being picked.
    static const std::string_view kPieces[] = {"\x1b$B"sv,       "\x1b(B"sv, "\x1b(J"sv, "\x1b$@"sv, "\x1b$(D"sv,
                                               "\x1b&@\x1b$B"sv, "\x1b$"sv,  "\x1b"sv,   "\x1b(I"sv, "\x1b&@"sv,
                                               "\0"sv,           "\0\0"sv,   "\x1b(I"sv, "\x1b("sv};
    const auto below = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
    std::string source;
    // Every text gets at least one piece. Rounds 0, 100, 200 and so on draw up to 300 pieces, and
    // the other rounds draw up to 12.
    for (unsigned pieces = 1 + below(round % 100 == 0 ? 300 : 12); pieces > 0; --pieces) {
        switch (below(eightBit ? 4 : 3)) {
            case 0: source += kPieces[below(std::size(kPieces))]; break;
            case 1:
                // ASCII runs use bytes 0x20..0x7f, with one byte in eight zero. Case 2 gives bytes
                // 0x21..0x7e that can form JIS pairs. The fourth case, which only eightBit allows,
                // adds a byte from 0x80 on one time in ten.
                for (unsigned length = below(40); length > 0; --length) {
                    source += static_cast<char>(below(8) == 0 ? 0 : 0x20 + below(0x60));
                }
                break;
            case 2:
                for (unsigned length = below(12); length > 0; --length) source += static_cast<char>(0x21 + below(0x5e));
                break;
            default:
                if (below(10) == 0) source += static_cast<char>(0x80 + below(0x80));
                break;
        }
    }
    return source;
}

TEST(DecodeIso2022Jp, EqualsTheByteByByteDecoderOnRandomText) {
    // The fixed seed makes any failing round repeatable by its number. Even rounds allow high
    // bytes, and the "kept" prefix checks that the decoder appends.
    std::mt19937 random(2022);
    for (int round = 0; round < 20000; ++round) {
        const std::string source = RandomJisText(random, round, round % 2 == 0);
        std::string out = "kept";
        DecodeIso2022Jp(source, out);
        ASSERT_EQ(out, "kept" + DecodeByteByByte(source)) << round;
    }
}

// Decoding straight to UTF-8 gives what code page 932 makes of the decoded text, wherever it
// says it could; it can for all text without bytes from 0x80 on, of a line's length.
TEST(DecodeIso2022Jp, ToUtf8GivesWhatConvertingTheDecodedTextGives) {
    std::mt19937 random(932);
    int made = 0;
    constexpr int kRounds = 20000;
    JisUtf8Room room;
    for (int round = 0; round < kRounds; ++round) {
        const std::string source = RandomJisText(random, round, true);
        std::string_view utf8;
        const std::string decoded = Decode(source);
        // The direct path is allowed to decline only for text longer than kJisLineBytes or text
        // holding a byte from 0x80 on, and more than half the rounds must go through.
        if (!DecodeIso2022JpToUtf8(source, room, utf8)) {
            const bool eightBit =
                std::any_of(source.begin(), source.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
            EXPECT_TRUE(source.size() > kJisLineBytes || eightBit) << round;
            continue;
        }
        ++made;
        std::string expected;
        codepage::Cp932ToUtf8(decoded, expected);
        ASSERT_EQ(utf8, expected) << round;
    }
    EXPECT_GT(made, kRounds / 2);
}

// A line of nothing but half-width katakana, the longest that goes straight to UTF-8: three
// bytes come of each.
TEST(DecodeIso2022Jp, ToUtf8HoldsALineFullOfKatakana) {
    std::string source = "\x1b(I";
    while (source.size() < kJisLineBytes) source += static_cast<char>(0x21 + source.size() % 0x3f);
    JisUtf8Room room;
    std::string_view utf8;
    ASSERT_TRUE(DecodeIso2022JpToUtf8(source, room, utf8));
    std::string expected;
    codepage::Cp932ToUtf8(Decode(source), expected);
    EXPECT_EQ(utf8.size(), 3 * (kJisLineBytes - 3));
    EXPECT_EQ(utf8, expected);
}

// Every pair, followed by bytes that a lead byte left alone would take: code page 932 reads each
// as one character, and so does the decoder on the way.
TEST(DecodeIso2022Jp, ToUtf8MakesEveryPairAsCodePage932ReadsIt) {
    JisUtf8Room room;
    for (int j1 = 0x21; j1 <= 0x7e; ++j1) {
        for (int j2 = 0x21; j2 <= 0x7e; ++j2) {
            std::string source = "\x1b$B";
            source.push_back(static_cast<char>(j1));
            source.push_back(static_cast<char>(j2));
            // After ESC ( B, "@A" are the bytes 0x40 and 0x41, which a lead byte standing alone
            // would take as its trail. The size check on the decoded pair proves that code page
            // 932 reads it as one character.
            source += "\x1b(B@A";
            const std::string decoded = Decode(source);
            std::string expected;
            codepage::Cp932ToUtf8(decoded, expected);
            EXPECT_EQ(codepage::Cp932ToWide(decoded.substr(0, 2)).size(), 1u) << j1 << "," << j2;
            std::string_view utf8;
            ASSERT_TRUE(DecodeIso2022JpToUtf8(source, room, utf8)) << j1 << "," << j2;
            EXPECT_EQ(utf8, expected) << j1 << "," << j2;
        }
    }
}

}  // namespace
}  // namespace vellum
