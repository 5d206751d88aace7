// The two content transfer encodings of MIME, decoded piece by piece: base64 (RFC 2045 6.8)
// and quoted-printable (RFC 2045 6.7). Shared by body parts and encoded words.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vellum {

// The value of a hexadecimal digit (either case), or -1.
int HexDigitValue(char c);

// Base64 as readers take it: characters outside the alphabet (line ends, blanks, junk) are
// skipped, the data ends at the first padding '=' (anything after it is ignored), and a last
// group cut short gives the bytes its characters hold (missing padding is no error).
class Base64Decoder {
public:
    void Reset();
    // Appends the bytes that `text` completes to `out`.
    void Decode(std::string_view text, std::string& out);
    // The bytes of a last, incomplete group. A single leftover character holds none.
    void Finish(std::string& out);
    // Whether a character outside the alphabet (other than after the end) has been skipped.
    bool SkippedJunk() const { return skippedJunk_; }

private:
    std::uint32_t bits_ = 0;
    int count_ = 0;  // characters in `bits_`
    bool ended_ = false;
    bool skippedJunk_ = false;
};

// One line of quoted-printable text (without its line end) decoded onto `out`: blanks at its
// end dropped, "=XX" (hex, either case) to its byte, any other '=' kept as written. True when the
// line ends in a soft line break ('=' last), which joins it to the next line.
bool DecodeQuotedPrintableLine(std::string_view line, std::string& out);

}  // namespace vellum
