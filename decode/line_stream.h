// A line too long to hold, converted piece by piece to the ANSI code page and to UTF-8 exactly as
// ConvertCharsetToAnsi and AnsiToUtf8 convert it whole: a line of any length converts in memory
// of the size of its pieces.
#pragma once
#include <string>
#include <string_view>

namespace vellum {

// ISO-2022-JP decoded piece by piece: DecodeIso2022Jp of the pieces joined, whatever the cuts
// (inside an escape sequence or a pair included).
class Iso2022JpStream {
public:
    // Appends the decoded bytes of `piece` to `output`; `last` at the end of the text, when a
    // cut-off escape or pair is settled as DecodeIso2022Jp settles it at the end.
    void Decode(std::string_view piece, bool last, std::string& output);

private:
    enum class Mode { Single, Double, Kana };
    Mode mode_ = Mode::Single;
    std::string pending_;  // bytes whose meaning the next piece decides
};

class LineStreamConverter {
public:
    // A line of text in `charset`, as the record's body charset names it.
    explicit LineStreamConverter(std::string_view charset);
    // The next piece of the line; `last` for its last one. Its ANSI text joins what is held.
    void Feed(std::string_view piece, bool last);
    // The ANSI text held: the whole line's from its start, until TakeUtf8 takes some.
    const std::string& HeldAnsi() const { return ansi_; }
    // The UTF-8 of the ANSI text held, but for a last character that the next piece may
    // complete, appended to `out` and forgotten. A zero byte ends the line's text, as it ends
    // AnsiToUtf8's.
    void TakeUtf8(std::string& out);

private:
    enum class Kind { Ansi, Utf8, Iso2022Jp };
    Kind kind_;
    Iso2022JpStream jis_;
    std::string utf8Pending_;  // the start of a UTF-8 sequence cut by the piece's end
    std::string ansi_;
    std::string part_;
    bool ended_ = false;      // the last piece has come
    bool inputZero_ = false;  // a zero byte ended the UTF-8 text
    bool ansiZero_ = false;   // a zero byte ended the ANSI text
};

}  // namespace vellum
