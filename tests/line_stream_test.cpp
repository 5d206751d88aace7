#include "decode/line_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "decode/charset.h"
#include "decode/iso2022jp.h"

namespace vellum {
namespace {

// Text that the charsets read differently: escapes whole and cut, JIS pairs, katakana, raw high
// bytes, Shift_JIS pairs, UTF-8 whole, cut and broken, zero bytes, CR.
std::string RandomText(std::mt19937& random) {
    static const std::string_view kPieces[] = {
        "\x1b$B",   "\x1b(B",       "\x1b(J",       "\x1b(I",
        "\x1b$@",   "\x1b$(D",      "\x1b&@\x1b$B", "\x1b$",
        "\x1b",     "\x1b(",        "\x24\x22",     "\x30\x21\x2d\x21",
        "\x31\x32", "abc ",         "\x82\xa0",     "\x87\x40",
        "\x82",     "\xe3\x81\x82", "\xe3\x81",     "\xf0\x9f\x98\x80",
        "\xff",     "\xc3",         "\x80",         std::string_view("\0", 1),
        "\r",       "..",
    };
    std::string text;
    for (std::size_t n = random() % 40; n > 0; --n) text += kPieces[random() % std::size(kPieces)];
    return text;
}

// The text cut at random places, none of the pieces empty but perhaps the only one.
std::vector<std::string_view> RandomPieces(std::mt19937& random, std::string_view text) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        const std::size_t length = 1 + random() % std::min<std::size_t>(text.size(), 7);
        pieces.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    if (pieces.empty()) pieces.emplace_back();
    return pieces;
}

TEST(Iso2022JpStream, DecodesPiecesAsTheWholeText) {
    std::mt19937 random(2022);
    for (int round = 0; round < 20000; ++round) {
        const std::string text = RandomText(random);
        std::string whole;
        DecodeIso2022Jp(text, whole);
        Iso2022JpStream stream;
        std::string pieced;
        const std::vector<std::string_view> pieces = RandomPieces(random, text);
        for (std::size_t i = 0; i < pieces.size(); ++i) stream.Decode(pieces[i], i + 1 == pieces.size(), pieced);
        ASSERT_EQ(pieced, whole) << round;
    }
}

// Fed piece by piece, the ANSI text held is the whole line's, and the UTF-8 taken as it comes is
// what the line converted whole gives, in every charset the line rules know.
TEST(LineStreamConverter, ConvertsPiecesAsTheWholeLine) {
    std::mt19937 random(932);
    for (const char* charset : {"iso-2022-jp", "utf-8", "shift_jis", ""}) {
        for (int round = 0; round < 5000; ++round) {
            const std::string text = RandomText(random);
            const std::string ansi = ConvertCharsetToAnsi(charset, text);
            std::string utf8;
            AnsiToUtf8(ansi, utf8);

            const std::vector<std::string_view> pieces = RandomPieces(random, text);
            LineStreamConverter held(charset);
            for (std::size_t i = 0; i < pieces.size(); ++i) held.Feed(pieces[i], i + 1 == pieces.size());
            ASSERT_EQ(held.HeldAnsi(), ansi) << charset << " round " << round;

            LineStreamConverter taken(charset);
            std::string out;
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                taken.Feed(pieces[i], i + 1 == pieces.size());
                if (random() % 2 == 0) taken.TakeUtf8(out);
            }
            taken.TakeUtf8(out);
            ASSERT_EQ(out, utf8) << charset << " round " << round;
        }
    }
}

}  // namespace
}  // namespace vellum
