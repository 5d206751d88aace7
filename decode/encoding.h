// Text in any encoding of the WHATWG Encoding Standard, straight to UTF-8 with nothing lost: every
// encoding and label it defines, decoded as its decoders do with error mode "replacement" (each
// error gives one U+FFFD). This is the decoded mode's way to Unicode; the exact mode's route
// through code page 932 (codepage/codepage.h, decode/charset.h) stays as it is.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellum {

// In the order of the Encoding Standard's table of encodings.
enum class Encoding : std::uint8_t {
    Utf8,
    Ibm866,
    Iso8859_2,
    Iso8859_3,
    Iso8859_4,
    Iso8859_5,
    Iso8859_6,
    Iso8859_7,
    Iso8859_8,
    Iso8859_8I,
    Iso8859_10,
    Iso8859_13,
    Iso8859_14,
    Iso8859_15,
    Iso8859_16,
    Koi8R,
    Koi8U,
    Macintosh,
    Windows874,
    Windows1250,
    Windows1251,
    Windows1252,
    Windows1253,
    Windows1254,
    Windows1255,
    Windows1256,
    Windows1257,
    Windows1258,
    XMacCyrillic,
    Gbk,
    Gb18030,
    Big5,
    EucJp,
    Iso2022Jp,
    ShiftJis,
    EucKr,
    Replacement,
    Utf16Be,
    Utf16Le,
    XUserDefined,
};

// "Get an encoding": the label without leading and trailing ASCII whitespace (TAB, LF, FF, CR,
// SPACE), compared ASCII case-insensitively with every label of the Encoding Standard. Nothing for
// any other label (" ISO-2022-JP", "sjis" and "latin1" name encodings; "cp932", "utf-7" and ""
// do not).
std::optional<Encoding> EncodingForLabel(std::string_view label);

// The encoding's name as the Encoding Standard spells it: "UTF-8", "Shift_JIS", "ISO-2022-JP",
// "gb18030", "windows-1252", ...
std::string_view EncodingName(Encoding encoding);

// One encoding's decoder, streaming. Bytes may come in pieces of any size, cut anywhere (inside a
// multibyte sequence or an escape sequence): the output is the same however the text is cut. The
// UTF-8 is appended to `out` and is always valid. `last` marks the final piece: whatever is left
// unfinished then (a lead byte without its trail, a cut escape sequence, half a UTF-16 unit)
// becomes U+FFFD as the Encoding Standard says, and the decoder is back in its initial state for
// the next text. A byte order mark is not looked for: it decodes as the character it is.
// No allocation but the growth of `out`; no exceptions but std::bad_alloc from that growth.
class TextDecoder {
public:
    explicit TextDecoder(Encoding encoding);

    Encoding GetEncoding() const { return encoding_; }
    void Decode(std::string_view bytes, bool last, std::string& out);
    // Back to the initial state, anything held from an unfinished piece dropped.
    void Reset();

    // What a decoder keeps between pieces; each encoding uses its own part.
    struct State {
        std::uint32_t codePoint = 0;  // UTF-8: the bits so far; UTF-16: a leading surrogate, or 0
        std::uint8_t lead = 0;        // the first byte of a sequence begun (UTF-16: its first byte)
        std::uint8_t second = 0;      // gb18030: the second and third byte of a four-byte sequence
        std::uint8_t third = 0;
        std::uint8_t needed = 0;  // UTF-8: continuation bytes needed, seen, and their bounds
        std::uint8_t seen = 0;
        std::uint8_t lower = 0x80;
        std::uint8_t upper = 0xBF;
        std::uint8_t mode = 0;  // ISO-2022-JP: the decoder state and the output state
        std::uint8_t outputMode = 0;
        bool flag = false;  // EUC-JP: JIS X 0212 pair; ISO-2022-JP: output flag; UTF-16: lead held;
                            // replacement: error given
    };

private:
    Encoding encoding_;
    State state_;
};

// The whole text decoded at once.
std::string DecodeToUtf8(Encoding encoding, std::string_view bytes);

// For text whose charset is not named (or named by an unknown label), as Japanese mail comes:
// - ISO-2022-JP once an escape sequence of its family appears: ESC ( B, ESC ( J, ESC ( I,
//   ESC $ @, ESC $ B, or ESC $ ( followed by D, O, P or Q;
// - else UTF-8 when the first byte from 0x80 on starts a well-formed UTF-8 sequence (no overlong
//   form, no surrogate, nothing above U+10FFFF);
// - else Shift_JIS (a sequence cut off by the end of the text counts as not well formed).
// Text with neither (only bytes below 0x80, no such escape) is UTF-8.
// The choice is made at the first of these signs and then holds for the rest of the text, which
// that encoding's decoder decodes from the sign on. Until then the text is ASCII, the same in all
// three, and is passed on as it comes (an ESC that starts no such sequence included); at most
// four bytes are held back while a sign is judged, so memory stays bounded however long the text.
class DetectingDecoder {
public:
    DetectingDecoder();

    // As TextDecoder::Decode. After the `last` piece the next call starts a new text.
    void Decode(std::string_view bytes, bool last, std::string& out);
    void Reset();
    // The encoding chosen so far: none while the text has shown no sign; after the last piece
    // always one.
    std::optional<Encoding> Decided() const;

private:
    friend Encoding DetectEncoding(std::string_view bytes);
    // Judges bytes from the front of `bytes` while nothing is decided, passing the ASCII met to
    // `out` unless it is null; how many bytes were taken. Once decided, the held bytes have gone
    // to the chosen decoder (when `out` is not null) and the rest is the caller's.
    std::size_t Judge(std::string_view bytes, bool last, std::string* out);
    void Choose(Encoding encoding, std::string* out);

    TextDecoder decoder_;
    bool decided_ = false;
    bool finished_ = false;       // the last piece has been decoded
    unsigned char held_[4] = {};  // a sign being judged: an ESC and what follows, or a byte from 0x80 on
    std::uint8_t heldSize_ = 0;
};

// The encoding DetectingDecoder chooses for this whole text.
Encoding DetectEncoding(std::string_view bytes);

}  // namespace vellum
