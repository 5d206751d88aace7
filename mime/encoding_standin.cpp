// A small stand-in for the full decoders of decode/encoding.h, enough for the MIME layer's tests:
// UTF-8 and windows-1252 exactly, the three Japanese encodings through code page 932's tables.
// It goes when the full decoders come; labels of other encodings are unknown to it.
#include <array>
#include <utility>

#include "decode/codepage.h"
#include "decode/encoding.h"

namespace vellum {
namespace {

// U+FFFD, written for every byte sequence that cannot be decoded.
constexpr char32_t kReplacement = 0xfffd;

void Put(char32_t c, std::string& out) {
    char buffer[4];
    // PutUtf8 returns how many bytes it wrote; four bytes hold any code point.
    out.append(buffer, codepage::PutUtf8(c, buffer));
}

// ASCII letters only; other bytes are left alone, which is enough because every label in the table
// is ASCII.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// The longest prefix of `bytes` that ends on a character boundary of a double-byte encoding whose
// lead bytes `isLead` tells.
template <typename IsLead>
std::size_t CompletePrefix(std::string_view bytes, IsLead isLead) {
    // Trail bytes are not checked: a lead byte always takes the next byte with it. In Shift_JIS,
    // "a" followed by a lone 0x82 gives 1, and the lead byte waits for the next chunk.
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (isLead(static_cast<unsigned char>(bytes[i]))) {
            if (i + 1 == bytes.size()) return i;
            i += 2;
        } else {
            ++i;
        }
    }
    return bytes.size();
}

// The lead-byte ranges that CompletePrefix uses to keep double-byte characters whole across
// chunks.
bool IsSjisLead(unsigned char b) { return (b >= 0x81 && b <= 0x9f) || (b >= 0xe0 && b <= 0xfc); }
bool IsEucLead(unsigned char b) { return b == 0x8e || (b >= 0xa1 && b <= 0xfe); }

void DecodeEucJp(std::string_view bytes, std::string& out) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            continue;
        }
        // A high byte with nothing after it becomes one replacement; while more input is to come,
        // CompletePrefix has already held such a byte back.
        if (i + 1 >= bytes.size()) {
            Put(kReplacement, out);
            continue;
        }
        const unsigned char t = static_cast<unsigned char>(bytes[i + 1]);
        // Here 0x8E is followed by one half-width katakana byte, mapped in order: 0xA1 gives
        // U+FF61 and each later byte the next code point.
        if (b == 0x8e && t >= 0xa1 && t <= 0xdf) {
            Put(0xff61 + (t - 0xa1), out);
            ++i;
        } else if (b >= 0xa1 && b <= 0xfe && t >= 0xa1 && t <= 0xfe) {
            // The table index is seven bits from each byte, row shifted left by seven. The entry
            // holds the UTF-8 bytes, with their count in bytes[3].
            const codepage::JisUtf8::Entry& e = codepage::kJisUtf8.at[((b & 0x7f) << 7) | (t & 0x7f)];
            out.append(e.bytes, static_cast<unsigned char>(e.bytes[3]));
            ++i;
        } else {
            // Only the first byte is replaced; the loop moves one byte, so the second byte is read
            // again as the start of the next character.
            Put(kReplacement, out);
        }
    }
}

// Windows-1252's 0x80-0x9F; the rest of the bytes are their own code points.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008d, 0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
    0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178};

// UTF-8 with the maximal-subpart replacement: one U+FFFD per ill-formed subsequence.
void DecodeUtf8(std::string_view bytes, bool last, std::string& pending, std::string& out) {
    // `pending` holds the unfinished sequence the previous call left at its end; it is joined in
    // front so that sequence can be finished now.
    std::string joined;
    if (!pending.empty()) {
        joined = pending;
        joined.append(bytes);
        bytes = joined;
        pending.clear();
    }
    std::size_t i = 0;
    out.reserve(out.size() + bytes.size());
    while (i < bytes.size()) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            // Runs of ASCII are copied in one append rather than byte by byte.
            std::size_t end = i + 1;
            while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) < 0x80) ++end;
            out.append(bytes.substr(i, end - i));
            i = end;
            continue;
        }
        std::size_t need;
        // Bounds for the first continuation byte: after E0 it must be A0 or above, after ED 9F or
        // below (no surrogates), after F0 90 or above, after F4 8F or below (nothing past
        // U+10FFFF). Later bytes take the usual 80 to BF.
        unsigned char lower = 0x80, upper = 0xbf;
        if (b >= 0xc2 && b <= 0xdf) {
            need = 1;
        } else if (b >= 0xe0 && b <= 0xef) {
            need = 2;
            if (b == 0xe0) lower = 0xa0;
            if (b == 0xed) upper = 0x9f;
        } else if (b >= 0xf0 && b <= 0xf4) {
            need = 3;
            if (b == 0xf0) lower = 0x90;
            if (b == 0xf4) upper = 0x8f;
        } else {
            // C0, C1, F5 to FF and stray continuation bytes each become one replacement.
            Put(kReplacement, out);
            ++i;
            continue;
        }
        std::size_t k = 1;
        for (; k <= need && i + k < bytes.size(); ++k) {
            const unsigned char t = static_cast<unsigned char>(bytes[i + k]);
            if (t < lower || t > upper) break;
            lower = 0x80, upper = 0xbf;
        }
        // The sequence is valid so far but is cut by the end of the chunk; it waits in `pending`
        // unless this is the last chunk.
        if (k <= need && i + k == bytes.size() && !last) {
            pending.assign(bytes.substr(i));
            return;
        }
        // One replacement covers the lead byte and the valid continuation bytes after it; the byte
        // that broke the sequence is read again. E3 81 41 gives k = 2, so one U+FFFD, then "A".
        if (k <= need) {
            Put(kReplacement, out);
            i += k;
            continue;
        }
        out.append(bytes.substr(i, need + 1));
        i += need + 1;
    }
}

// ISO-2022-JP: state 0 ASCII, 1 Roman, 2 JIS X 0208, 3 katakana.
void DecodeIso2022Jp(std::string_view bytes, bool last, std::string& pending, std::uint8_t& state,
                     std::string& out) {
    // Partial escapes or double-byte pairs from the previous chunk come first, so the state
    // carried in `state` meets them in order.
    std::string joined = pending + std::string(bytes);
    pending.clear();
    std::size_t i = 0;
    while (i < joined.size()) {
        const unsigned char b = static_cast<unsigned char>(joined[i]);
        if (b == 0x1b) {
            // An escape needs three bytes. A partial one at a chunk end waits, but on the last
            // chunk its shorter tail matches no escape and the ESC becomes a replacement.
            if (joined.size() - i < 3 && !last) {
                pending = joined.substr(i);
                return;
            }
            const std::string_view escape = std::string_view(joined).substr(i + 1, 2);
            // The four escapes the state comment lists; JIS X 0208 is entered by either of two
            // escapes.
            if (escape == "(B") state = 0;
            else if (escape == "(J") state = 1;
            else if (escape == "$@" || escape == "$B") state = 2;
            else if (escape == "(I") state = 3;
            else {
                // An unknown escape replaces only the ESC; the bytes after it are decoded in the
                // current state.
                Put(kReplacement, out);
                ++i;
                continue;
            }
            i += 3;
            continue;
        }
        // CR and LF pass through in every state and do not change it.
        if (b == '\n' || b == '\r') {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        if (state == 2) {
            if (i + 1 >= joined.size()) {
                if (!last) {
                    pending = joined.substr(i);
                    return;
                }
                Put(kReplacement, out);
                ++i;
                continue;
            }
            const unsigned char t = static_cast<unsigned char>(joined[i + 1]);
            const codepage::JisUtf8::Entry& e = codepage::kJisUtf8.at[((b & 0x7f) << 7) | (t & 0x7f)];
            // Both bytes must be 7-bit and the table entry non-empty; otherwise one replacement
            // stands for the pair.
            if (b < 0x80 && t < 0x80 && e.bytes[3] != 0) {
                out.append(e.bytes, static_cast<unsigned char>(e.bytes[3]));
            } else {
                Put(kReplacement, out);
            }
            i += 2;
            continue;
        }
        if (state == 3 && b >= 0x21 && b <= 0x5f) {
            // Katakana bytes 0x21 to 0x5F map in order from U+FF61.
            Put(0xff61 + (b - 0x21), out);
        } else if (b < 0x80 && b != 0x0e && b != 0x0f) {
            // In the Roman set, backslash and tilde become the yen sign and the overline; SO, SI
            // and high bytes fall to the replacement below.
            if (state == 1 && b == 0x5c) Put(0xa5, out);
            else if (state == 1 && b == 0x7e) Put(0x203e, out);
            else out += static_cast<char>(b);
        } else {
            Put(kReplacement, out);
        }
        ++i;
    }
}

}  // namespace

// Blanks are trimmed and case is ignored; any label not in the table gives no encoding, and
// callers then detect or keep the bytes.
std::optional<Encoding> EncodingForLabel(std::string_view label) {
    while (!label.empty() && (label.front() == ' ' || label.front() == '\t')) label.remove_prefix(1);
    while (!label.empty() && (label.back() == ' ' || label.back() == '\t')) label.remove_suffix(1);
    // The ASCII and Latin-1 labels decode as windows-1252, whose table covers both.
    static const std::pair<std::string_view, Encoding> kLabels[] = {
        {"utf-8", Encoding::Utf8}, {"utf8", Encoding::Utf8}, {"unicode-1-1-utf-8", Encoding::Utf8},
        {"ascii", Encoding::Windows1252}, {"us-ascii", Encoding::Windows1252},
        {"iso-8859-1", Encoding::Windows1252}, {"iso8859-1", Encoding::Windows1252},
        {"latin1", Encoding::Windows1252}, {"windows-1252", Encoding::Windows1252},
        {"cp1252", Encoding::Windows1252}, {"shift_jis", Encoding::ShiftJis}, {"sjis", Encoding::ShiftJis},
        {"shift-jis", Encoding::ShiftJis}, {"windows-31j", Encoding::ShiftJis}, {"x-sjis", Encoding::ShiftJis},
        {"ms932", Encoding::ShiftJis}, {"ms_kanji", Encoding::ShiftJis}, {"euc-jp", Encoding::EucJp},
        {"x-euc-jp", Encoding::EucJp}, {"iso-2022-jp", Encoding::Iso2022Jp}, {"csiso2022jp", Encoding::Iso2022Jp},
    };
    const std::string lower = Lower(label);
    for (const auto& [name, encoding] : kLabels) {
        if (name == lower) return encoding;
    }
    return std::nullopt;
}

TextDecoder::TextDecoder(Encoding encoding) : encoding_(encoding) {}

// `last` tells that no bytes follow; until then each decoder keeps an unfinished character in
// pending_, and ISO-2022-JP also keeps its shift state in jisState_.
void TextDecoder::Decode(std::string_view bytes, bool last, std::string& out) {
    switch (encoding_) {
        case Encoding::Utf8: DecodeUtf8(bytes, last, pending_, out); return;
        case Encoding::Iso2022Jp: DecodeIso2022Jp(bytes, last, pending_, jisState_, out); return;
        case Encoding::ShiftJis:
        case Encoding::EucJp: {
            std::string joined = pending_ + std::string(bytes);
            // On the last call the whole buffer is decoded, so a trailing lead byte reaches the
            // decoder and becomes a replacement there.
            const std::size_t complete =
                last ? joined.size() : CompletePrefix(joined, encoding_ == Encoding::ShiftJis ? IsSjisLead : IsEucLead);
            pending_ = joined.substr(complete);
            const std::string_view whole = std::string_view(joined).substr(0, complete);
            if (encoding_ == Encoding::ShiftJis) codepage::Cp932ToUtf8(whole, out);
            else DecodeEucJp(whole, out);
            return;
        }
        default:
            // Windows-1252 and any other encoding value go byte by byte and need no pending state.
            for (const char c : bytes) {
                const unsigned char b = static_cast<unsigned char>(c);
                // Only 0x80 to 0x9F go through the table; every other byte is its own code point.
                Put(b >= 0x80 && b < 0xa0 ? kWindows1252High[b - 0x80] : b, out);
            }
            return;
    }
}

std::string DecodeToUtf8(Encoding encoding, std::string_view bytes) {
    std::string out;
    // One call with `last` set, so nothing stays pending.
    TextDecoder(encoding).Decode(bytes, true, out);
    return out;
}

Encoding DetectEncoding(std::string_view bytes) {
    // Any JIS escape anywhere decides ISO-2022-JP before UTF-8 is tried; text that is neither
    // escaped nor valid UTF-8 is taken as Shift_JIS.
    for (std::string_view escape : {"\x1b$B", "\x1b$@", "\x1b(I", "\x1b(J"}) {
        if (bytes.find(escape) != std::string_view::npos) return Encoding::Iso2022Jp;
    }
    std::string pending, decoded;
    DecodeUtf8(bytes, true, pending, decoded);
    // Valid UTF-8 is copied byte for byte, while any replacement changes the output, so equality
    // means nothing was replaced; plain ASCII therefore counts as UTF-8.
    if (decoded == bytes) return Encoding::Utf8;  // nothing was replaced: valid UTF-8
    return Encoding::ShiftJis;
}

void DetectingDecoder::Decode(std::string_view bytes, bool last, std::string& out) {
    // Detection needs the whole text, so every chunk is buffered until the last, and memory grows
    // with the text rather than with a line.
    held_.append(bytes);
    if (!last) return;
    TextDecoder(DetectEncoding(held_)).Decode(held_, true, out);
    held_.clear();
}

}  // namespace vellum
