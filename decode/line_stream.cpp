/*
 * Converts one line that arrives in pieces, first to ANSI and then to UTF-8.
 * Iso2022JpStream::Decode joins the bytes held back from the last piece with the new one, reads
 * escapes, pairs and single bytes, and holds back an escape or pair the piece cut.
 * LineStreamConverter chooses a kind from the charset name, and Feed adds each piece's ANSI text
 * to ansi_. TakeUtf8 turns ansi_ into UTF-8 but keeps back a trailing character that is not yet
 * complete. A zero byte ends the text at either stage, and flags keep later pieces from adding to
 * it.
 */
#include "decode/line_stream.h"

#include <array>

#include "codepage/codepage.h"
#include "decode/charset.h"
#include "platform/platform.h"

namespace vellum {
namespace {

constexpr char kEsc = '\x1b';

struct Escape {
    std::string_view bytes;
    // Mapped to Mode when a sequence matches; the table holds plain ints.
    int mode;  // 0 single, 1 double, 2 katakana
};
// In the order DecodeIso2022Jp tries them.
constexpr std::array<Escape, 7> kEscapes = {{
    {"\x1b$@", 1},
    {"\x1b$B", 1},
    {"\x1b(B", 0},
    {"\x1b(J", 0},
    {"\x1b(I", 2},
    {"\x1b$(D", 1},
    {"\x1b&@\x1b$B", 1},
}};

}  // namespace

void Iso2022JpStream::Decode(std::string_view piece, bool last, std::string& output) {
    std::string data = pending_;
    data.append(piece);
    pending_.clear();
    std::size_t pos = 0;
    while (pos < data.size()) {
        const std::string_view rest = std::string_view(data).substr(pos);
        if (rest[0] == kEsc) {
            const Escape* matched = nullptr;
            // Set when the rest is a proper prefix of a sequence, as "\x1b$" at a piece's end may
            // still become "\x1b$B".
            bool mayStillMatch = false;
            for (const Escape& escape : kEscapes) {
                if (rest.starts_with(escape.bytes)) {
                    matched = &escape;
                    break;
                }
                if (escape.bytes.starts_with(rest)) mayStillMatch = true;
            }
            // Leaves pos at the ESC, so the bytes from there are kept in pending_ for the next
            // piece.
            if (matched == nullptr && mayStillMatch && !last) break;  // the next piece decides
            if (matched == nullptr) {
                ++pos;  // an ESC that starts no sequence is dropped
                continue;
            }
            mode_ = matched->mode == 1 ? Mode::Double : matched->mode == 2 ? Mode::Kana : Mode::Single;
            pos += matched->bytes.size();
            continue;
        }
        if (mode_ == Mode::Double) {
            if (rest.size() < 2 && !last) break;  // the pair's second byte comes next
            const unsigned row = static_cast<unsigned char>(rest[0]) - 0x21u;
            // With last and one byte left, cell 94 makes the pair invalid. pos then passes the
            // end, so nothing is kept.
            const unsigned cell = rest.size() < 2 ? 94u : static_cast<unsigned char>(rest[1]) - 0x21u;
            pos += 2;
            // Invalid pairs (a byte outside 0x21-0x7E, or none after the last) vanish.
            if (row < 94 && cell < 94) output.append(codepage::kJisPairs.at[row * 94 + cell].shiftJis, 2);
            continue;
        }
        const auto c = static_cast<unsigned char>(rest[0]);
        ++pos;
        // In kana mode 0x31 becomes 0xB1. A zero byte is dropped in every mode.
        if (mode_ == Mode::Kana && c >= 0x21 && c <= 0x5f) {
            output.push_back(static_cast<char>(c + 0x80));
        } else if (c != 0) {
            output.push_back(static_cast<char>(c));
        }
    }
    if (pos < data.size()) pending_ = data.substr(pos);
    if (last) {
        pending_.clear();
        // The next text starts in single-byte mode, as DecodeIso2022Jp starts.
        mode_ = Mode::Single;
    }
}

LineStreamConverter::LineStreamConverter(std::string_view charset) {
    const CharsetKind kind = CharsetKindOf(charset);
    // Any other name is taken as text already in the ANSI code page.
    kind_ = kind == CharsetKind::Utf8 ? Kind::Utf8 : kind == CharsetKind::Iso2022Jp ? Kind::Iso2022Jp : Kind::Ansi;
}

void LineStreamConverter::Feed(std::string_view piece, bool last) {
    ended_ = last;
    switch (kind_) {
        case Kind::Ansi: ansi_.append(piece); return;
        case Kind::Iso2022Jp: jis_.Decode(piece, last, ansi_); return;
        case Kind::Utf8: {
            // Once a zero byte has ended the text, later pieces add nothing.
            if (inputZero_) return;
            utf8Pending_.append(piece);
            std::string_view whole = utf8Pending_;
            if (const std::size_t zero = whole.find('\0'); zero != std::string_view::npos) {
                whole = whole.substr(0, zero);  // a zero byte ends UTF-8 text
                inputZero_ = true;
            }
            // A sequence cut by the piece's end waits in utf8Pending_, unless no more pieces come.
            const std::size_t length = last || inputZero_ ? whole.size() : codepage::Utf8WholeSequencesLength(whole);
            platform::Utf8ToThreadAnsi(whole.substr(0, length), part_);
            ansi_ += part_;
            // After a zero byte, everything held is dropped, not just what was converted.
            utf8Pending_.erase(0, inputZero_ ? utf8Pending_.size() : length);
            return;
        }
    }
}

void LineStreamConverter::TakeUtf8(std::string& out) {
    // Text after the zero byte is thrown away on each call.
    if (ansiZero_) {
        ansi_.clear();
        return;
    }
    std::string_view text = ansi_;
    if (const std::size_t zero = text.find('\0'); zero != std::string_view::npos) {
        text = text.substr(0, zero);
        ansiZero_ = true;
    }
    // Until the last piece, a lead byte whose trail byte may come next is left in ansi_.
    const std::size_t length = ended_ || ansiZero_ ? text.size() : codepage::Cp932WholeCharsLength(text);
    AnsiToUtf8(text.substr(0, length), out);
    ansi_.erase(0, ansiZero_ ? ansi_.size() : length);
}

}  // namespace vellum
