// Internet mail header text: which lines belong to a header block, MIME field values with their
// parameters (RFC 2045, RFC 2231), encoded words (RFC 2047) and the display name of an address.
// Everything works on bytes and views; only results that outlive the input are strings.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellum {

// ASCII case-insensitive equality, as header field names and MIME tokens compare.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// `text` without leading and trailing blanks (SP, TAB, CR, LF).
std::string_view TrimBlanks(std::string_view text);
// The end of the comment that opens at `text[open]` ('('), nested comments and quoted pairs
// included: the index after its ')', or text.size() when it is not closed.
std::size_t CommentEnd(std::string_view text, std::size_t open);

// Whether `line` (without its line end) continues a header block: a field ("Name:" where the name
// is printable ASCII without blanks, possibly empty), a folded continuation (leading SP or TAB) or
// an mbox "From " line. Any other line, the empty one included, ends the block.
bool IsHeaderLine(std::string_view line);
inline bool IsContinuationLine(std::string_view line) {
    return !line.empty() && (line.front() == ' ' || line.front() == '\t');
}
// The field name of a header line that is neither a continuation nor a "From " line: the bytes
// before its first ':'.
std::string_view HeaderFieldName(std::string_view line);

// A parameter of a MIME field value after RFC 2231 reassembly: `name` lowercased, `value`
// unquoted and, where it was %-encoded with a known charset, decoded to UTF-8.
struct MimeParameter {
    std::string name;
    std::string value;
};

// "token; name=value; ..." as Content-Type and Content-Disposition carry it: `token` is the value
// before the first ';' with comments and blanks removed, lowercased; `parameters` in the order of
// their first appearance, each name once.
struct MimeFieldValue {
    std::string token;
    std::vector<MimeParameter> parameters;

    // The first parameter of that name (given in lower case), or nothing.
    const std::string* Parameter(std::string_view name) const;
};
MimeFieldValue ParseMimeFieldValue(std::string_view value);

// The type and subtype of a Content-Type value, lowercased; nothing when its token is not
// "type/subtype" (a reader then takes text/plain).
struct MediaType {
    std::string type;
    std::string subtype;
};
std::optional<MediaType> SplitMediaType(std::string_view token);

enum class TransferEncoding : unsigned char { Identity, QuotedPrintable, Base64 };
// The encoding a Content-Transfer-Encoding value names; 7bit, 8bit, binary and unknown ones leave
// the bytes as they are.
TransferEncoding ParseTransferEncoding(std::string_view value);

// Decodes the RFC 2047 encoded words ("=?charset?B|Q?text?=") in UTF-8 `text`: words of a known
// charset become their text, the blanks between two such words go, and a word that cannot be read
// (bad syntax, bad base64, unknown charset) stays as written. Consecutive words of one charset
// are decoded as one byte string, so a character split between them survives (not for stateful
// ISO-2022-JP, whose words each stand alone).
std::string DecodeEncodedWords(std::string_view text);

// The display name of a single address (UTF-8): the text before the angle-bracketed address with
// quotes removed and quoted pairs unescaped, blanks inside kept, encoded words decoded; for an
// address without angle brackets, the text of a trailing comment ("a@b.jp (Name)"), else empty.
std::string DisplayName(std::string_view address);

// Cuts an address list at the commas that stand outside quoted strings, comments and angle
// brackets; pieces are views of `list`, blank ones dropped.
std::vector<std::string_view> SplitAddressList(std::string_view list);

}  // namespace vellum
