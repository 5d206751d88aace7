// The second pass over a message: the lines of the part chosen as its body, decoded into the
// document's body text as they come (transfer encoding, charset, HTML to text), with memory
// bounded by the longest line, whatever the size of the part.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "decode/encoding.h"
#include "mime/header.h"
#include "mime/transfer_decoding.h"

namespace vellum {

// Writes body text (UTF-8, lines ended by LF, CR LF or CR) into the document: every line ends in
// CR LF, C0 control characters other than TAB are dropped, and empty lines are held back until a non-empty line follows, so that none trails the body.
// What has been written may be taken away (flushed to a file) at any time.
class BodyLineWriter {
public:
    void Reset();
    // `text` must hold whole UTF-8 characters.
    void Write(std::string_view text, std::string& out);
    // Ends an open line; held-back empty lines are dropped.
    void Finish(std::string& out);

private:
    std::uint64_t heldEmptyLines_ = 0;
    bool lineOpen_ = false;  // text of the current line has been written
    bool afterCr_ = false;   // the last character was a CR, whose line is already ended
};

// Turns HTML into plain text as a reader renders it, chunk by chunk: script, style, title and
// head content dropped, comments and tags removed, block elements and <br> made line breaks,
// <pre> kept as written, character references decoded, other runs of white space made one blank
// and blanks at line ends removed. The text goes out with LF line ends.
class HtmlToTextConverter {
public:
    void Reset();
    // `html` must hold whole UTF-8 characters; text is appended to `text`.
    void Feed(std::string_view html, std::string& text);
    void Finish(std::string& text);

private:
    enum class State : std::uint8_t {
        Text,
        CharRef,
        TagOpen,
        EndTagOpen,
        TagName,
        InTag,
        AfterEquals,
        UnquotedValue,
        DoubleQuoted,
        SingleQuoted,
        MarkupDeclaration,
        MarkupDeclarationDash,
        CommentStart,
        Comment,
        BogusComment,
        RawText,
        RawTextLess,
        RawTextEndName,
    };
    void Char(char c, std::string& text);
    void TextByte(char c, std::string& text);
    void TextBytes(std::string_view bytes, std::string& text);
    void EndCharRef(char next, bool hasNext, std::string& text);
    void EmitTag(std::string& text);
    void BlockBreak(std::string& text);
    void LineBreak(std::string& text);

    State state_ = State::Text;
    std::string name_;  // the tag name being read, lowercased (cut at 16 bytes)
    bool endTag_ = false;
    std::string rawEnd_;  // the element whose end tag ends raw text ("script", ...)
    std::size_t rawMatched_ = 0;
    std::string reference_;  // a character reference after its '&'
    int commentDashes_ = 0;
    int preDepth_ = 0;
    bool preSkipNewline_ = false;
    bool inHead_ = false;
    bool referenceTooLong_ = false;  // digits of a numeric reference beyond what is kept
    bool lineHasText_ = false;
    bool pendingBlank_ = false;
};
// The whole conversion at once, for tests.
std::string HtmlToText(std::string_view html);

// How the chosen part is to be read.
struct BodyFormat {
    TransferEncoding transferEncoding = TransferEncoding::Identity;
    std::optional<Encoding> encoding;  // nothing: detected from the text
    bool html = false;
};

// The body of one part, line by line: a byte-order mark at the start of its text is dropped.
class BodyTextDecoder {
public:
    void Reset(const BodyFormat& format);
    // The next line of the part, without its line end; text goes to `out`.
    void Line(std::string_view line, std::string& out);
    // The same for a line given in pieces: `first` for its first piece, `last` for its last.
    void LinePiece(std::string_view piece, bool first, bool last, std::string& out);
    // After the part's last line.
    void Finish(std::string& out);

private:
    void Bytes(std::string_view bytes, bool last, std::string& out);

    BodyFormat format_;
    bool firstLine_ = true;
    bool atTextStart_ = true;    // no decoded text yet: a byte-order mark may come
    bool lineBreakDue_ = false;  // a quoted-printable hard line break waits for the next line
    std::string qpLine_;         // a quoted-printable line given in pieces, until its last
    Base64Decoder base64_;
    std::optional<TextDecoder> textDecoder_;
    std::optional<DetectingDecoder> detectingDecoder_;
    HtmlToTextConverter html_;
    BodyLineWriter writer_;
    std::string bytes_, text_, plain_;  // each step's output, kept for the next line
};

}  // namespace vellum
