// Decodes every case of a case file with decode/encoding.h and writes the results, for
// encoding_compare_test (encoding_cases.py describes both file formats).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "decode/encoding.h"

namespace {

// A cursor over the case file. Reading past the end clears ok_ for good and returns only what is
// left, so later reads give short or empty views and the loop in main stops.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool AtEnd() const { return pos_ >= bytes_.size(); }
    bool Ok() const { return ok_; }
    std::string_view Take(std::size_t n) {
        if (n > bytes_.size() - pos_) {
            ok_ = false;
            n = bytes_.size() - pos_;
        }
        const std::string_view part = bytes_.substr(pos_, n);
        pos_ += n;
        return part;
    }
    std::uint8_t U8() {
        const std::string_view b = Take(1);
        // Zero when no byte is left.
        return b.empty() ? 0 : static_cast<std::uint8_t>(b[0]);
    }
    std::uint32_t U32() {
        const std::string_view b = Take(4);
        std::uint32_t v = 0;
        // Little-endian, built from the last byte down: bytes 01 02 00 00 give 0x0201, which is
        // 513.
        for (std::size_t i = b.size(); i-- > 0;) v = v << 8 | static_cast<std::uint8_t>(b[i]);
        return v;
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// Writes the same four-byte little-endian length that U32 reads, then the bytes.
void Put(std::string& out, std::string_view bytes) {
    const auto n = static_cast<std::uint32_t>(bytes.size());
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>(n >> (8 * k)));
    out.append(bytes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: encoding_dump CASES OUTPUT\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::string cases((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Reader r(cases);
    std::string out;
    std::string decoded;
    // Stops at the clean end of the file, or as soon as a read has run past it.
    while (!r.AtEnd() && r.Ok()) {
        const char kind = static_cast<char>(r.U8());
        const std::string_view name = r.Take(r.U8());
        if (kind == 'L') {
            const auto encoding = vellum::EncodingForLabel(name);
            // An unknown label writes an empty result rather than failing the run.
            Put(out, encoding ? vellum::EncodingName(*encoding) : std::string_view());
            continue;
        }
        const auto encoding = vellum::EncodingForLabel(name);
        if (!encoding) {
            std::fprintf(stderr, "no encoding named %.*s\n", static_cast<int>(name.size()), name.data());
            return 1;
        }
        vellum::TextDecoder decoder(*encoding);
        if (kind == 'D') {
            const std::string_view input = r.Take(r.U32());
            std::vector<std::uint32_t> cuts(r.U32());
            for (std::uint32_t& cut : cuts) cut = r.U32();
            // The input's own size closes the list, so the last piece runs to the end and is the
            // only one passed as final.
            cuts.push_back(static_cast<std::uint32_t>(input.size()));
            decoded.clear();
            std::uint32_t start = 0;
            for (std::size_t i = 0; i < cuts.size(); ++i) {
                decoder.Decode(input.substr(start, cuts[i] - start), i + 1 == cuts.size(), decoded);
                start = cuts[i];
            }
            Put(out, decoded);
        } else if (kind == 'B') {
            // Each block of size bytes is a separate whole text, decoded by the same decoder.
            const std::size_t size = r.U8();
            const std::uint32_t count = r.U32();
            for (std::uint32_t i = 0; i < count; ++i) {
                decoded.clear();
                decoder.Decode(r.Take(size), true, decoded);
                Put(out, decoded);
            }
        } else {
            std::fprintf(stderr, "unknown case kind %d\n", kind);
            return 1;
        }
    }
    if (!r.Ok()) {
        std::fprintf(stderr, "the case file ends inside a case\n");
        return 1;
    }
    // The output file is written only after every case has been read.
    std::ofstream(argv[2], std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
    return 0;
}
