// The decoded mode's decoders (decode/encoding.h) on any bytes. The first input byte chooses the
// encoding (or the detector), the second seeds where the text is cut, the rest is the text:
// - the output is valid UTF-8;
// - decoded in pieces cut anywhere it is the same as decoded whole, and the detector chooses the
//   same encoding either way, the one DetectEncoding names;
// - nothing is read outside the text: each piece is decoded from a heap block of its own size;
// - the text taken as a label finds nothing or an encoding whose name finds it again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "decode/encoding.h"
#include "fuzz/fuzz_checks.h"

namespace {

using vellum::DetectingDecoder;
using vellum::Encoding;
using vellum::TextDecoder;

constexpr int kEncodings = static_cast<int>(Encoding::XUserDefined) + 1;

// Cut points from a small generator seeded by `seed`: sometimes none, sometimes every byte.
std::vector<std::size_t> Cuts(std::uint8_t seed, std::size_t size) {
    std::vector<std::size_t> cuts;
    if (seed % 8 == 0) return cuts;
    if (seed % 8 == 1) {
        for (std::size_t i = 1; i < size; ++i) cuts.push_back(i);
        return cuts;
    }
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::size_t at = 0;;) {
        state = state * 1664525u + 1013904223u;
        at += 1 + (state >> 16) % 7;
        if (at >= size) return cuts;
        cuts.push_back(at);
    }
}

// The text decoded in pieces, each piece copied to a heap block of exactly its size.
template <typename Decoder>
std::string DecodeInPieces(Decoder& decoder, std::string_view text, const std::vector<std::size_t>& cuts) {
    std::string out = "kept";
    std::size_t start = 0;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const std::size_t end = i < cuts.size() ? cuts[i] : text.size();
        const std::size_t size = end - start;
        const std::unique_ptr<char[]> piece(new char[size == 0 ? 1 : size]);
        std::copy(text.begin() + static_cast<std::ptrdiff_t>(start), text.begin() + static_cast<std::ptrdiff_t>(end),
                  piece.get());
        decoder.Decode(std::string_view(piece.get(), size), i == cuts.size(), out);
        start = end;
    }
    FUZZ_CHECK(out.compare(0, 4, "kept") == 0);
    return out.substr(4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view text = vellum::fuzz::Bytes(data + 2, size - 2);
    const std::vector<std::size_t> cuts = Cuts(data[1], text.size());

    if (data[0] % (kEncodings + 1) == kEncodings) {
        DetectingDecoder whole;
        const std::string expected = DecodeInPieces(whole, text, {});
        FUZZ_CHECK(vellum::test::IsValidUtf8(expected));
        const Encoding chosen = vellum::DetectEncoding(text);
        FUZZ_CHECK(whole.Decided() == chosen);
        DetectingDecoder cut;
        FUZZ_CHECK(DecodeInPieces(cut, text, cuts) == expected);
        FUZZ_CHECK(cut.Decided() == chosen);
    } else {
        const auto encoding = static_cast<Encoding>(data[0] % (kEncodings + 1));
        const std::string expected = vellum::DecodeToUtf8(encoding, text);
        FUZZ_CHECK(vellum::test::IsValidUtf8(expected));
        TextDecoder decoder(encoding);
        FUZZ_CHECK(DecodeInPieces(decoder, text, cuts) == expected);
        // The same decoder again: the last piece left it as new.
        FUZZ_CHECK(DecodeInPieces(decoder, text, {}) == expected);
    }

    if (const auto found = vellum::EncodingForLabel(text)) {
        FUZZ_CHECK(vellum::EncodingForLabel(vellum::EncodingName(*found)) == found);
    }
    return 0;
}
