// Character encodings as mail names them, decoded straight to UTF-8 by the Encoding Standard's
// decoders: every label, an exact decoder for each, streaming across chunks.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellum {

enum class Encoding : std::uint8_t {
    Utf8, Ibm866, Iso8859_2, Iso8859_3, Iso8859_4, Iso8859_5, Iso8859_6, Iso8859_7, Iso8859_8,
    Iso8859_8I, Iso8859_10, Iso8859_13, Iso8859_14, Iso8859_15, Iso8859_16, Koi8R, Koi8U, Macintosh,
    Windows874, Windows1250, Windows1251, Windows1252, Windows1253, Windows1254, Windows1255,
    Windows1256, Windows1257, Windows1258, XMacCyrillic, Gbk, Gb18030, Big5, EucJp, Iso2022Jp,
    ShiftJis, EucKr, Replacement, Utf16Be, Utf16Le, XUserDefined,
};

// The encoding a label names (ASCII case and surrounding blanks ignored); nothing for an unknown one.
std::optional<Encoding> EncodingForLabel(std::string_view label);

// Decodes one encoding chunk by chunk: a character cut by a chunk's end is finished by the next.
// Errors become U+FFFD; the output is always valid UTF-8.
class TextDecoder {
public:
    explicit TextDecoder(Encoding encoding);
    // Appends the UTF-8 of `bytes` to `out`; `last` ends the stream (a cut character is an error).
    void Decode(std::string_view bytes, bool last, std::string& out);

private:
    Encoding encoding_;
    std::string pending_;  // bytes of a character (or escape) not yet complete
    std::uint8_t jisState_ = 0;
};

std::string DecodeToUtf8(Encoding encoding, std::string_view bytes);

// The encoding of text whose label is missing or unknown: ISO-2022-JP if it holds that encoding's
// escapes, else UTF-8 if it is valid UTF-8, else Shift_JIS.
Encoding DetectEncoding(std::string_view bytes);

// Decodes text of an encoding to be detected as DetectEncoding does, as a stream.
class DetectingDecoder {
public:
    void Decode(std::string_view bytes, bool last, std::string& out);

private:
    std::string held_;
};

}  // namespace vellum
