/*
 * Decodes base64 and quoted-printable text one piece at a time. A 256-entry table built at compile
 * time maps each byte to its base64 value, to padding, or to "not base64". Base64Decoder carries
 * the bits of up to three characters between Decode calls, so a group may span pieces, and Finish
 * writes out a short last group. Quoted-printable is decoded one line at a time, and the caller
 * joins lines when a soft break is reported.
 */
#include "mime/transfer_decoding.h"

#include <array>

namespace vellum {
namespace {

constexpr std::int8_t kNotBase64 = -1;
constexpr std::int8_t kPadding = -2;

constexpr std::array<std::int8_t, 256> MakeBase64Values() {
    std::array<std::int8_t, 256> values{};
    for (auto& v : values) v = kNotBase64;
    constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    }
    values['='] = kPadding;
    return values;
}
constexpr std::array<std::int8_t, 256> kBase64Values = MakeBase64Values();

}  // namespace

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void Base64Decoder::Reset() { *this = Base64Decoder(); }

void Base64Decoder::Decode(std::string_view text, std::string& out) {
    // Once padding has been seen, all later input is ignored until Reset.
    if (ended_) return;
    std::uint32_t bits = bits_;
    int count = count_;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::int8_t value = kBase64Values[static_cast<unsigned char>(text[i])];
        if (value >= 0) {
            bits = (bits << 6) | static_cast<std::uint32_t>(value);
            if (++count == 4) {
                // After four characters, bits holds 24 bits; each cast keeps the low 8 bits of its
                // shift.
                const char group[3] = {static_cast<char>(bits >> 16), static_cast<char>(bits >> 8),
                                       static_cast<char>(bits)};
                out.append(group, 3);
                bits = 0;
                count = 0;
            }
        } else if (value == kPadding) {
            // Padding completes the group in hand; a reader stops there.
            bits_ = bits;
            count_ = count;
            // Finish reads the members, so the local copies are stored first.
            Finish(out);
            ended_ = true;
            return;
        } else if (text[i] != '\r' && text[i] != '\n') {
            skippedJunk_ = true;
        }
    }
    bits_ = bits;
    count_ = count;
}

void Base64Decoder::Finish(std::string& out) {
    // Two characters hold 12 bits, and the top 8 of them are one byte: "QQ" gives 16<<6|16 = 1040,
    // and 1040>>4 = 65. Three characters hold 18 bits, which make two bytes.
    if (count_ == 2) {
        out += static_cast<char>(bits_ >> 4);
    } else if (count_ == 3) {
        out += static_cast<char>(bits_ >> 10);
        out += static_cast<char>(bits_ >> 2);
    }
    bits_ = 0;
    count_ = 0;
}

bool DecodeQuotedPrintableLine(std::string_view line, std::string& out) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    const bool soft = !line.empty() && line.back() == '=';
    if (soft) line.remove_suffix(1);
    std::size_t start = 0;
    for (std::size_t eq = line.find('='); eq != std::string_view::npos; eq = line.find('=', eq + 1)) {
        if (eq + 2 >= line.size()) break;  // fewer than two characters follow: kept as written
        const int high = HexDigitValue(line[eq + 1]);
        const int low = HexDigitValue(line[eq + 2]);
        // A '=' without two hex digits after it stays in the output through the next append. For
        // "==41", the second '=' is then decoded.
        if (high < 0 || low < 0) continue;
        out.append(line.substr(start, eq - start));
        out += static_cast<char>(high * 16 + low);
        start = eq + 3;
        // Together with the loop's +1, the next search starts after both hex digits.
        eq += 2;
    }
    out.append(line.substr(start));
    return soft;
}

}  // namespace vellum
