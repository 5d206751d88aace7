/*
 * Turns the lines of a MIME body into CRLF-ended text. BodyTextDecoder takes each line, or each
 * piece of a long line, and undoes its transfer encoding. It decodes the bytes to text with a
 * fixed or a detecting decoder, drops a leading byte-order mark, and passes HTML through
 * HtmlToTextConverter before handing everything to BodyLineWriter. Both the converter and the
 * writer keep their state between calls, so tags, references, comments and CR LF pairs may be
 * split across pieces. Reset with the body's format comes first, then the lines in order, then
 * Finish once to flush what is held.
 */
#include "mime/body_text.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "codepage/codepage.h"

namespace vellum {

// ---- BodyLineWriter ----

namespace {

// Whether any of the eight bytes at `p` is below 0x20 (the classic "has less than" bit trick,
// exact for bounds up to 0x80).
bool HasByteBelowSpace(const char* p) {
    std::uint64_t word;
    // memcpy reads the eight bytes with no alignment requirement on p; the caller must have eight
    // readable bytes there.
    std::memcpy(&word, p, sizeof word);
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    // Subtracting 0x20 from a byte below 0x20 borrows into its top bit, and ~word masks out bytes
    // that already had it set: 0x0a gives 0xea with ~0x0a's top bit set, so it is flagged; 0x41
    // gives 0x21, and 0xc3 is masked off by ~word.
    return ((word - kOnes * 0x20) & ~word & (kOnes * 0x80)) != 0;
}

}  // namespace

// Assigning a fresh object returns every field, held empty lines included, to its default.
void BodyLineWriter::Reset() { *this = BodyLineWriter(); }

void BodyLineWriter::Write(std::string_view text, std::string& out) {
    // run writes a span of kept bytes. An empty span returns before clearing afterCr_, so a CR at
    // the end of one Write and an LF at the start of the next still make one line end.
    const auto run = [&](std::string_view bytes) {
        if (bytes.empty()) return;
        afterCr_ = false;
        if (!lineOpen_) {
            // Empty lines are held and written only once later text arrives: "a\n\n\nb" gives "a",
            // CRLF, two held lines, then two CRLFs and "b". Empty lines at the very end are never
            // written.
            for (; heldEmptyLines_ > 0; --heldEmptyLines_) out += "\r\n";
            lineOpen_ = true;
        }
        out.append(bytes);
    };
    // endLine closes an open line at once; with no open line it only counts one more held empty
    // line.
    const auto endLine = [&] {
        if (lineOpen_) {
            out += "\r\n";
            lineOpen_ = false;
        } else {
            ++heldEmptyLines_;
        }
    };
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Eight bytes at a time while none of them is below 0x20 (the usual case).
        while (text.size() - i >= 8 && !HasByteBelowSpace(text.data() + i)) i += 8;
        if (i == text.size()) break;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // TAB and every byte from 0x20 up, UTF-8 bytes included, stay in the current run.
        if (c >= 0x20 || c == '\t') continue;
        run(text.substr(runStart, i - runStart));
        runStart = i + 1;
        if (c == '\n') {
            // An LF right after a CR is the second half of CR LF and ends no second line.
            if (!afterCr_) endLine();
            afterCr_ = false;
        } else if (c == '\r') {
            // A CR ends a line at once, so a lone CR is also a line end.
            endLine();
            afterCr_ = true;
        }
        // Any other control character is dropped.
    }
    // The tail after the last control byte stays on an open line, which the next Write continues.
    run(text.substr(runStart));
}

// The open line gets its CRLF. Held empty lines are dropped, so trailing empty lines vanish.
void BodyLineWriter::Finish(std::string& out) {
    if (lineOpen_) out += "\r\n";
    lineOpen_ = false;
    heldEmptyLines_ = 0;
}

// ---- HtmlToTextConverter ----

namespace {

struct NamedReference {
    std::string_view name;  // as written after '&', with its ';' where it has one
    std::string_view text;
};
// FindNamedReference searches this table with lower_bound, so its entries must stay sorted by
// name.
constexpr NamedReference kNamedReferences[] = {
#include "mime/html_entities.inc"
};

// Returns the entry whose name equals the whole of name, or nullptr. A prefix match is no match.
const NamedReference* FindNamedReference(std::string_view name) {
    const auto* end = std::end(kNamedReferences);
    const auto* found = std::lower_bound(std::begin(kNamedReferences), end, name,
                                         [](const NamedReference& r, std::string_view n) { return r.name < n; });
    return found != end && found->name == name ? found : nullptr;
}

// What a numeric reference to 0x80-0x9F stands for: the windows-1252 character where it has one.
constexpr std::array<char16_t, 32> kC1References = {0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
                                                    0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d, 0x017d, 0x008f,
                                                    0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
                                                    0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178};

bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiAlnum(char c) { return IsAsciiLetter(c) || IsAsciiDigit(c); }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements whose content is never shown; nothing in them is markup until their end tag.
bool IsHiddenRawText(std::string_view name) {
    return IsOneOf(name, {"script", "style", "title", "template", "iframe", "noembed", "noframes"});
}
// Elements that stand on lines of their own.
bool IsBlock(std::string_view name) {
    return IsOneOf(
        name, {"address", "article", "aside",  "blockquote", "body",  "caption",  "center",     "dd",     "details",
               "dialog",  "dir",     "div",    "dl",         "dt",    "fieldset", "figcaption", "figure", "footer",
               "form",    "h1",      "h2",     "h3",         "h4",    "h5",       "h6",         "header", "hgroup",
               "hr",      "html",    "legend", "li",         "main",  "menu",     "nav",        "ol",     "p",
               "section", "summary", "table",  "tbody",      "tfoot", "thead",    "tr",         "ul"});
}
// Elements that may stand in a document's head; any other start tag ends it.
bool BelongsInHead(std::string_view name) {
    return IsOneOf(name, {"html", "head", "meta", "link", "base", "title", "style", "script", "noscript", "basefont",
                          "bgsound", "template"});
}

// Longer tag names keep only their first 16 characters.
constexpr std::size_t kMaxTagName = 16;
constexpr std::size_t kMaxNamedReference = 32;  // the longest name with its ';'
// Eight digits keep the value within uint32_t: at most 0xFFFFFFFF in hex, or 99,999,999 in
// decimal.
constexpr std::size_t kMaxNumericDigits = 8;

}  // namespace

void HtmlToTextConverter::Reset() { *this = HtmlToTextConverter(); }

// The break also drops a pending blank, so a line never begins with a blank.
void HtmlToTextConverter::LineBreak(std::string& text) {
    text += '\n';
    lineHasText_ = false;
    pendingBlank_ = false;
}

// Only a line that has text is broken, so blocks in a row make no empty lines between them.
void HtmlToTextConverter::BlockBreak(std::string& text) {
    if (lineHasText_) LineBreak(text);
    pendingBlank_ = false;
}

// Outside pre, each run of blanks becomes one space, written only before the next visible byte. "a
// \n b" gives "a b", and trailing blanks are dropped.
void HtmlToTextConverter::TextByte(char c, std::string& text) {
    if (inHead_) {
        if (IsHtmlSpace(c)) return;
        inHead_ = false;  // text cannot stand in a head: the body has begun
    }
    // Inside pre, blanks are kept, CR is dropped, and one LF straight after the pre start tag is
    // skipped.
    if (preDepth_ > 0) {
        if (c == '\r') return;
        const bool skip = preSkipNewline_ && c == '\n';
        preSkipNewline_ = false;
        if (skip) return;
        if (c == '\n') {
            LineBreak(text);
            return;
        }
        text += c;
        lineHasText_ = true;
        return;
    }
    if (IsHtmlSpace(c)) {
        if (lineHasText_) pendingBlank_ = true;
        return;
    }
    if (pendingBlank_) {
        text += ' ';
        pendingBlank_ = false;
    }
    text += c;
    lineHasText_ = true;
}

void HtmlToTextConverter::TextBytes(std::string_view bytes, std::string& text) {
    for (const char c : bytes) TextByte(c, text);
}

// Called on the '>' that closes a tag; name_ holds the lowercased name and endTag_ tells a start
// tag from an end tag.
void HtmlToTextConverter::EmitTag(std::string& text) {
    state_ = State::Text;
    const std::string_view name = name_;
    // rawEnd_ remembers which end tag leaves raw text; all bytes before it are skipped.
    if (!endTag_ && IsHiddenRawText(name)) {
        rawEnd_ = name_;
        state_ = State::RawText;
        return;
    }
    if (!endTag_ && inHead_ && !BelongsInHead(name)) inHead_ = false;
    if (name == "br") {
        LineBreak(text);
    } else if (name == "head") {
        inHead_ = !endTag_;
    } else if (name == "pre" || name == "listing") {
        BlockBreak(text);
        if (!endTag_) {
            ++preDepth_;
            preSkipNewline_ = true;
        } else if (preDepth_ > 0) {
            --preDepth_;
        }
    } else if (name == "td" || name == "th") {
        // A new cell on a line that has text gets a blank, so cells of a row stay apart.
        if (!endTag_ && lineHasText_) pendingBlank_ = true;
    } else if (IsBlock(name)) {
        if (name == "body") inHead_ = false;
        BlockBreak(text);
    }
}

// next is the byte that ended the reference. At Finish, hasNext is false and no byte follows.
void HtmlToTextConverter::EndCharRef(char next, bool hasNext, std::string& text) {
    state_ = State::Text;
    bool consumed = false;  // whether `next` (a ';') belongs to the reference
    if (!reference_.empty() && reference_[0] == '#') {
        const bool hex = reference_.size() >= 2 && (reference_[1] == 'x' || reference_[1] == 'X');
        const std::string_view digits = std::string_view(reference_).substr(hex ? 2 : 1);
        // "&#;" and "&#x;" have no digits and come out as written; their ';' is then handled by
        // Char as text.
        if (digits.empty()) {
            TextByte('&', text);
            TextBytes(reference_, text);
        } else {
            std::uint32_t value = 0;
            for (const char d : digits) {
                value = value * (hex ? 16 : 10) +
                        static_cast<std::uint32_t>(IsAsciiDigit(d) ? d - '0' : Lower(d) - 'a' + 10);
            }
            // Out-of-range, zero, surrogate and over-long values give U+FFFD: "&#x110000;" and
            // "&#0;" both do.
            char32_t c = referenceTooLong_ || value > 0x10ffff || value == 0 || (value >= 0xd800 && value <= 0xdfff)
                             ? 0xfffd
                             : static_cast<char32_t>(value);
            // Example: "&#150;" is 0x96, and index 0x16 of the table gives 0x2013.
            if (c >= 0x80 && c <= 0x9f) c = kC1References[c - 0x80];
            char utf8[4];
            // PutUtf8 returns the end of what it wrote; four bytes hold any code point up to
            // 0x10FFFF.
            TextBytes(std::string_view(utf8, static_cast<std::size_t>(codepage::PutUtf8(c, utf8) - utf8)), text);
            // A numeric reference takes its ';' where one follows; without one it still counts.
            consumed = hasNext && next == ';';
        }
    } else if (reference_.empty()) {
        TextByte('&', text);
    } else {
        const NamedReference* found = nullptr;
        // With a ';' only the whole name plus ';' is looked up; if that fails, the shorter names
        // without ';' are tried below.
        if (hasNext && next == ';') {
            found = FindNamedReference(reference_ + ';');
            consumed = found != nullptr;
        }
        std::size_t length = reference_.size();
        // Without its ';' only the longest of the old names that need none counts, even inside a word.
        for (; !found && length >= 2; --length)
            found = FindNamedReference(std::string_view(reference_).substr(0, length));
        // Example: a match at length 3 is followed by the loop's decrement to 2, so length goes
        // back to 3.
        if (found && !consumed) ++length;  // the loop stepped past the name found
        if (found) {
            TextBytes(found->text, text);
            // The letters after the name found stay as text.
            if (!consumed) TextBytes(std::string_view(reference_).substr(length), text);
        } else {
            TextByte('&', text);
            TextBytes(reference_, text);
        }
    }
    reference_.clear();
    referenceTooLong_ = false;
    // The ending byte is fed again, so a '<' or '&' right after a reference starts markup or a new
    // reference.
    if (hasNext && !consumed) Char(next, text);
}

void HtmlToTextConverter::Char(char c, std::string& text) {
    switch (state_) {
        case State::Text:
            if (c == '<')
                state_ = State::TagOpen;
            else if (c == '&')
                state_ = State::CharRef;
            else
                TextByte(c, text);
            return;
        case State::CharRef:
            // '#' starts a numeric reference only as the first byte after '&'.
            if (reference_.empty() && c == '#') {
                reference_ += c;
            } else if (!reference_.empty() && reference_[0] == '#') {
                const bool hex = reference_.size() >= 2 && (reference_[1] == 'x' || reference_[1] == 'X');
                // 'x' or 'X' makes the reference hex only when it comes straight after '#'.
                if (reference_.size() == 1 && (c == 'x' || c == 'X')) {
                    reference_ += c;
                } else if (hex ? (IsAsciiDigit(c) || (Lower(c) >= 'a' && Lower(c) <= 'f')) : IsAsciiDigit(c)) {
                    // Leading zeros count for nothing; past eight digits the value is too large anyway.
                    if (reference_.size() - (hex ? 2 : 1) < kMaxNumericDigits)
                        reference_ += c;
                    else
                        referenceTooLong_ = true;
                } else {
                    EndCharRef(c, true, text);
                }
            } else if (IsAsciiAlnum(c) && reference_.size() < kMaxNamedReference) {
                reference_ += c;
            } else {
                EndCharRef(c, true, text);
            }
            return;
        case State::TagOpen:
            if (IsAsciiLetter(c)) {
                name_.assign(1, Lower(c));
                endTag_ = false;
                state_ = State::TagName;
            } else if (c == '/') {
                state_ = State::EndTagOpen;
            } else if (c == '!') {
                state_ = State::MarkupDeclaration;
            } else if (c == '?') {
                state_ = State::BogusComment;
            } else {
                // A '<' followed by anything else is text, and that byte is fed again: "a < b"
                // stays as it is.
                state_ = State::Text;
                TextByte('<', text);
                Char(c, text);
            }
            return;
        case State::EndTagOpen:
            if (IsAsciiLetter(c)) {
                name_.assign(1, Lower(c));
                endTag_ = true;
                state_ = State::TagName;
            } else {
                // "</>" is dropped; "</" before a non-letter starts a bogus comment that runs to
                // the next '>'.
                state_ = c == '>' ? State::Text : State::BogusComment;
            }
            return;
        case State::TagName:
            if (c == '>')
                EmitTag(text);
            else if (IsHtmlSpace(c) || c == '/')
                state_ = State::InTag;
            else if (name_.size() < kMaxTagName)
                name_ += Lower(c);
            return;
        case State::InTag:
            // Attributes are skipped: only '>' ends the tag and '=' starts a value, so a quote
            // counts only straight after '='.
            if (c == '>')
                EmitTag(text);
            else if (c == '=')
                state_ = State::AfterEquals;
            return;
        case State::AfterEquals:
            if (c == '"')
                state_ = State::DoubleQuoted;
            else if (c == '\'')
                state_ = State::SingleQuoted;
            else if (c == '>')
                EmitTag(text);
            else if (!IsHtmlSpace(c))
                state_ = State::UnquotedValue;
            return;
        case State::UnquotedValue:
            if (c == '>')
                EmitTag(text);
            else if (IsHtmlSpace(c))
                state_ = State::InTag;
            return;
        case State::DoubleQuoted:
            if (c == '"') state_ = State::InTag;
            return;
        case State::SingleQuoted:
            if (c == '\'') state_ = State::InTag;
            return;
        case State::MarkupDeclaration:
            // A "<!" not followed by "--" is a bogus comment up to the next '>', and "<!>" is
            // dropped.
            state_ = c == '-' ? State::MarkupDeclarationDash : c == '>' ? State::Text : State::BogusComment;
            return;
        case State::MarkupDeclarationDash:
            state_ = c == '-' ? State::CommentStart : c == '>' ? State::Text : State::BogusComment;
            return;
        case State::CommentStart:
            // "<!-->" and "<!--->" are whole (empty) comments.
            if (c == '>') {
                state_ = State::Text;
            } else {
                commentDashes_ = c == '-' ? 2 : 0;
                state_ = State::Comment;
            }
            return;
        case State::Comment:
            if (c == '-') {
                // The count stops at 2, so "--->" still closes the comment; any other byte resets
                // it.
                commentDashes_ = std::min(commentDashes_ + 1, 2);
            } else if (c == '>' && commentDashes_ == 2) {
                state_ = State::Text;
            } else {
                commentDashes_ = 0;
            }
            return;
        case State::BogusComment:
            if (c == '>') state_ = State::Text;
            return;
        case State::RawText:
            if (c == '<') state_ = State::RawTextLess;
            return;
        case State::RawTextLess:
            if (c == '/') {
                rawMatched_ = 0;
                state_ = State::RawTextEndName;
            } else if (c != '<') {
                state_ = State::RawText;
            }
            return;
        case State::RawTextEndName:
            // The end tag's name is matched letter by letter, ignoring case. On a mismatch raw
            // text resumes, and a '<' may start a new attempt.
            if (rawMatched_ < rawEnd_.size()) {
                if (Lower(c) == rawEnd_[rawMatched_]) {
                    ++rawMatched_;
                } else {
                    state_ = c == '<' ? State::RawTextLess : State::RawText;
                }
            } else if (IsHtmlSpace(c) || c == '/' || c == '>') {
                name_ = rawEnd_;
                endTag_ = true;
                state_ = State::InTag;
                if (c == '>') EmitTag(text);
            } else {
                state_ = c == '<' ? State::RawTextLess : State::RawText;
            }
            return;
    }
}

void HtmlToTextConverter::Feed(std::string_view html, std::string& text) {
    for (std::size_t i = 0; i < html.size(); ++i) {
        // The fast path applies only in plain text outside a head and pre. There, bytes up to
        // markup or a blank go straight out, and every other byte passes through Char.
        if (state_ == State::Text && !inHead_ && preDepth_ == 0) {
            // Plain text up to the next markup byte or blank, in one piece.
            std::size_t end = i;
            while (end < html.size()) {
                const char c = html[end];
                if (c == '<' || c == '&' || IsHtmlSpace(c)) break;
                ++end;
            }
            if (end > i) {
                if (pendingBlank_) {
                    text += ' ';
                    pendingBlank_ = false;
                }
                text.append(html.substr(i, end - i));
                lineHasText_ = true;
                i = end;
                // i now points at the markup or blank byte that stopped the scan, and Char below
                // handles it before the loop steps on.
                if (i == html.size()) break;
            }
        }
        Char(html[i], text);
    }
}

// An unfinished reference is resolved with no next byte and a lone '<' becomes text. An open tag
// or comment is dropped.
void HtmlToTextConverter::Finish(std::string& text) {
    if (state_ == State::CharRef)
        EndCharRef('\0', false, text);
    else if (state_ == State::TagOpen)
        TextByte('<', text);
    state_ = State::Text;
}

// The one-shot form: one Feed of the whole input, then Finish.
std::string HtmlToText(std::string_view html) {
    HtmlToTextConverter converter;
    std::string text;
    converter.Feed(html, text);
    converter.Finish(text);
    return text;
}

// ---- BodyTextDecoder ----

namespace {
// Long lines go through the decoders in slices of this size, so that no step holds more.
constexpr std::size_t kSlice = 64 * 1024;
}  // namespace

// A known encoding gets a fixed decoder; without one the detecting decoder is used. Every sub-part
// starts afresh.
void BodyTextDecoder::Reset(const BodyFormat& format) {
    format_ = format;
    firstLine_ = true;
    atTextStart_ = true;
    lineBreakDue_ = false;
    base64_.Reset();
    textDecoder_.reset();
    detectingDecoder_.reset();
    if (format.encoding)
        textDecoder_.emplace(*format.encoding);
    else
        detectingDecoder_.emplace();
    html_.Reset();
    writer_.Reset();
}

// last goes to the decoder, so Finish can flush bytes it still holds.
void BodyTextDecoder::Bytes(std::string_view bytes, bool last, std::string& out) {
    text_.clear();
    if (textDecoder_)
        textDecoder_->Decode(bytes, last, text_);
    else
        detectingDecoder_->Decode(bytes, last, text_);
    // The mark is looked for only in the first non-empty decoded text; while the decoder gives
    // nothing, atTextStart_ stays set.
    if (atTextStart_ && !text_.empty()) {
        // A byte-order mark is no text, and in HTML it would make the first line seem non-empty.
        if (text_.starts_with("\xef\xbb\xbf")) text_.erase(0, 3);
        atTextStart_ = false;
    }
    if (!format_.html) {
        writer_.Write(text_, out);
        return;
    }
    plain_.clear();
    html_.Feed(text_, plain_);
    writer_.Write(plain_, out);
}

void BodyTextDecoder::Line(std::string_view line, std::string& out) { LinePiece(line, true, true, out); }

// first marks a line's first piece and last its final one; Line passes both as true for a whole
// line.
void BodyTextDecoder::LinePiece(std::string_view piece, bool first, bool last, std::string& out) {
    switch (format_.transferEncoding) {
        case TransferEncoding::Identity:
            // A '\n' goes before each line but the first, so no break follows the last line; the
            // writer turns it into CRLF.
            if (first && !firstLine_) {
                // The line break before the line goes with the line's first bytes: one pass of
                // the decoder and the writer instead of two.
                bytes_.assign("\n");
                // The first slice plus the '\n' is at most kSlice + 1 bytes.
                bytes_.append(piece.substr(0, kSlice));
                Bytes(bytes_, false, out);
                for (std::size_t at = kSlice; at < piece.size(); at += kSlice)
                    Bytes(piece.substr(at, kSlice), false, out);
                break;
            }
            for (std::size_t at = 0; at < piece.size(); at += kSlice) Bytes(piece.substr(at, kSlice), false, out);
            break;
        case TransferEncoding::QuotedPrintable: {
            // A soft line break and trailing blanks are known only at the line's end: such a
            // line is decoded whole (they are 76 characters long).
            if (first) qpLine_.clear();
            qpLine_.append(piece);
            if (!last) return;
            bytes_.clear();
            // A line's break is written only before the next decoded line, and only when
            // DecodeQuotedPrintableLine returned false for it; so no break follows the final line.
            if (lineBreakDue_) bytes_ += '\n';
            lineBreakDue_ = !DecodeQuotedPrintableLine(qpLine_, bytes_);
            Bytes(bytes_, false, out);
            break;
        }
        case TransferEncoding::Base64:
            // base64_ is flushed only in Finish, so its state carries across slices, pieces and
            // lines, and line breaks add no bytes.
            for (std::size_t at = 0; at < piece.size(); at += kSlice) {
                bytes_.clear();
                base64_.Decode(piece.substr(at, kSlice), bytes_);
                Bytes(bytes_, false, out);
            }
            break;
    }
    // firstLine_ is cleared only after a line's last piece, so later pieces of the first line get
    // no '\n'.
    if (last) firstLine_ = false;
}

// The order matters: the base64 remainder and the decoder's held bytes go out first, then the HTML
// converter's leftovers, then the writer closes its line.
void BodyTextDecoder::Finish(std::string& out) {
    bytes_.clear();
    if (format_.transferEncoding == TransferEncoding::Base64) base64_.Finish(bytes_);
    Bytes(bytes_, true, out);
    if (format_.html) {
        plain_.clear();
        html_.Finish(plain_);
        writer_.Write(plain_, out);
    }
    writer_.Finish(out);
}

}  // namespace vellum
