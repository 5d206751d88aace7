/*
 * Parses MIME header text: it classifies header lines, splits Content-Type-like values into a
 * token and parameters (joining RFC 2231 pieces and applying their charset), reads the transfer
 * encoding, decodes encoded words, and takes display names and address lists apart.
 * QuotedStringEnd and CommentEnd are shared by every parser, so that ';', ',', '<' or '(' inside
 * quotes or comments never end a piece. Charset decoding always goes through EncodingForLabel and
 * DecodeToUtf8. No state is kept between calls.
 */
#include "mime/header.h"

#include <algorithm>

#include "decode/encoding.h"
#include "mime/transfer_decoding.h"

namespace vellum {
namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// CR and LF count as blanks, so unfolded header text trims cleanly.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The end of the quoted string that opens at `text[open]` ('"'): the index after its closing
// quote, or text.size(). The unescaped content is appended to `content` when given.
std::size_t QuotedStringEnd(std::string_view text, std::size_t open, std::string* content) {
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        // A backslash skips one character and adds the escaped character itself to `content`; an
        // unclosed string runs to the end of the text.
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
        if (content) *content += text[i];
    }
    return text.size();
}

std::string LowerCopy(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = LowerAscii(c);
    return lower;
}

// %XX sequences to their bytes; any other '%' stays.
std::string PercentDecode(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // For "%41" at the end of a three-byte text, i + 2 < 3 holds, so the last complete %XX is
        // decoded; "%4" at the end stays as written.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexDigitValue(text[i + 1]);
            const int low = HexDigitValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        bytes += text[i];
    }
    return bytes;
}

// Bytes in a charset named by a label, as UTF-8; unknown labels keep the bytes.
std::string DecodeLabelled(std::string_view label, std::string_view bytes) {
    const std::optional<Encoding> encoding = EncodingForLabel(label);
    // Unlike the body, an unknown label is not detected: the raw bytes come back unchanged.
    return encoding ? DecodeToUtf8(*encoding, bytes) : std::string(bytes);
}

// A piece of an RFC 2231 parameter: "name*", "name*N" or "name*N*".
struct Rfc2231Piece {
    std::string name;
    unsigned number = 0;
    bool encoded = false;
    std::string value;
};

std::optional<Rfc2231Piece> AsRfc2231Piece(std::string_view name, std::string_view value) {
    const std::size_t star = name.find('*');
    // A leading star, or no star at all, makes this a plain parameter.
    if (star == std::string_view::npos || star == 0) return std::nullopt;
    Rfc2231Piece piece;
    piece.name = name.substr(0, star);
    std::string_view rest = name.substr(star + 1);
    if (rest.empty()) {
        // A bare "name*" is one encoded piece with number 0.
        piece.encoded = true;
    } else {
        std::size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
        // A missing count or one longer than six digits is not a piece, so the caller keeps the
        // parameter under its full starred name.
        if (digits == 0 || digits > 6) return std::nullopt;
        for (std::size_t i = 0; i < digits; ++i)
            piece.number = piece.number * 10 + static_cast<unsigned>(rest[i] - '0');
        rest.remove_prefix(digits);
        // "filename*1*" gives name "filename", number 1, encoded; "filename*1" is the same without
        // encoding; anything after the count other than "*" rejects it.
        if (rest == "*")
            piece.encoded = true;
        else if (!rest.empty())
            return std::nullopt;
    }
    piece.value = value;
    return piece;
}

// The pieces of one RFC 2231 parameter joined in number order: %-encoded pieces decoded, and
// when any was encoded, the charset'language' prefix of the whole taken off and applied.
std::string JoinRfc2231(std::vector<Rfc2231Piece>& pieces) {
    // The sort is stable, so pieces sharing a number keep the order in which they appeared.
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Rfc2231Piece& a, const Rfc2231Piece& b) { return a.number < b.number; });
    std::string joined;
    bool encoded = false;
    for (const Rfc2231Piece& piece : pieces) {
        if (piece.encoded) {
            // Each encoded piece is percent-decoded on its own before joining.
            joined += PercentDecode(piece.value);
            encoded = true;
        } else {
            joined += piece.value;
        }
    }
    if (!encoded) return joined;
    // The prefix is taken from the joined text: "us-ascii'en'a%20b" becomes "a b", decoded as
    // us-ascii. With fewer than two quotes the joined bytes are returned as they are.
    const std::size_t tick1 = joined.find('\'');
    const std::size_t tick2 = tick1 == std::string::npos ? tick1 : joined.find('\'', tick1 + 1);
    if (tick2 == std::string::npos) return joined;
    return DecodeLabelled(std::string_view(joined).substr(0, tick1), std::string_view(joined).substr(tick2 + 1));
}

}  // namespace

// `open` must point at '('; nested parentheses raise the depth, a backslash skips the next
// character, and an unclosed comment runs to the end.
std::size_t CommentEnd(std::string_view text, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '(') {
            ++depth;
        } else if (text[i] == ')' && --depth == 0) {
            return i + 1;
        }
    }
    return text.size();
}

// ASCII case only; other bytes must match exactly.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Outside continuation lines and "From " lines, a line counts as a header only if printable ASCII
// other than space runs up to its first ':'; "Subject : x" does not.
bool IsHeaderLine(std::string_view line) {
    if (line.empty()) return false;
    if (IsContinuationLine(line) || line.starts_with("From ")) return true;
    for (const char c : line) {
        if (c == ':') return true;
        if (c < '\x21' || c > '\x7e') return false;
    }
    return false;
}

// With no ':' the whole line is returned.
std::string_view HeaderFieldName(std::string_view line) { return line.substr(0, line.find(':')); }

const std::string* MimeFieldValue::Parameter(std::string_view name) const {
    // Names are stored lowercased by ParseMimeFieldValue, so only a lowercase name can match, and
    // the first parameter of a name is found.
    for (const MimeParameter& parameter : parameters) {
        if (parameter.name == name) return &parameter.value;
    }
    return nullptr;
}

MimeFieldValue ParseMimeFieldValue(std::string_view value) {
    MimeFieldValue result;
    // The token: up to the first ';', without comments and blanks.
    std::size_t i = 0;
    // The token is lowercased with blanks and comments removed, so "Text/HTML (x)" gives
    // "text/html".
    while (i < value.size() && value[i] != ';') {
        if (value[i] == '(') {
            i = CommentEnd(value, i);
            continue;
        }
        if (!IsBlank(value[i])) result.token += LowerAscii(value[i]);
        ++i;
    }
    // The parameters: items between the ';' that stand outside quoted strings.
    std::vector<Rfc2231Piece> pieces;
    while (i < value.size()) {
        // Each pass skips the ';' that ended the previous item; quoted strings are jumped over
        // whole so that a ';' in them does not split the item.
        ++i;  // the ';'
        const std::size_t itemStart = i;
        while (i < value.size() && value[i] != ';') {
            i = value[i] == '"' ? QuotedStringEnd(value, i, nullptr) : i + 1;
        }
        const std::string_view item = value.substr(itemStart, i - itemStart);
        const std::size_t equals = item.find('=');
        // An item without '=' is dropped.
        if (equals == std::string_view::npos) continue;
        const std::string name = LowerCopy(TrimBlanks(item.substr(0, equals)));
        std::string_view raw = TrimBlanks(item.substr(equals + 1));
        std::string text;
        // The quoted content is unescaped and anything after the closing quote is ignored.
        if (!raw.empty() && raw.front() == '"') {
            QuotedStringEnd(raw, 0, &text);
        } else {
            // An unquoted value is a token: it ends at a blank or a special character, as a
            // reader's parser ends it (boundary=----=_Part gives "----"; what follows is junk).
            text = raw.substr(0, raw.find_first_of(" \t()<>@,;:\\\"/[]?="));
        }
        // A parameter without a name is dropped.
        if (name.empty()) continue;
        if (std::optional<Rfc2231Piece> piece = AsRfc2231Piece(name, text)) {
            pieces.push_back(std::move(*piece));
        } else if (!result.Parameter(name)) {
            result.parameters.push_back({name, std::move(text)});
        }
    }
    // RFC 2231 parameters, each from all its pieces, after the plain ones.
    while (!pieces.empty()) {
        // Each round moves every piece of one name into `same` and out of `pieces`, so the loop
        // ends once every name has been joined.
        const std::string name = pieces.front().name;
        std::vector<Rfc2231Piece> same;
        std::erase_if(pieces, [&](Rfc2231Piece& piece) {
            if (piece.name != name) return false;
            same.push_back(std::move(piece));
            return true;
        });
        // A plain parameter of the same name was added first, so it wins over the RFC 2231 form.
        if (!result.Parameter(name)) result.parameters.push_back({name, JoinRfc2231(same)});
    }
    return result;
}

std::optional<MediaType> SplitMediaType(std::string_view token) {
    const std::size_t slash = token.find('/');
    // Exactly one slash is needed; either half may be empty, and both are lowercased.
    if (slash == std::string_view::npos || token.find('/', slash + 1) != std::string_view::npos) return std::nullopt;
    return MediaType{LowerCopy(token.substr(0, slash)), LowerCopy(token.substr(slash + 1))};
}

TransferEncoding ParseTransferEncoding(std::string_view value) {
    const std::string token = ParseMimeFieldValue(value).token;
    if (token == "base64") return TransferEncoding::Base64;
    if (token == "quoted-printable") return TransferEncoding::QuotedPrintable;
    // Any token other than these two, 7bit and 8bit included, reads as identity.
    return TransferEncoding::Identity;
}

namespace {

// One encoded word found in text: where it stands and what it holds.
struct EncodedWord {
    std::size_t begin = 0, end = 0;
    std::string_view charset;  // without a "*language" suffix
    std::string bytes;         // the decoded octets
};

// Reads the encoded word that starts at text[begin] ("=?"); nothing when it is malformed.
std::optional<EncodedWord> ReadEncodedWord(std::string_view text, std::size_t begin) {
    // The form is "=?charset?m?text?=": q1 is the '?' that ends the charset, and the method letter
    // must be followed by a '?'.
    const std::size_t q1 = text.find('?', begin + 2);
    if (q1 == std::string_view::npos || q1 + 2 >= text.size() || text[q1 + 2] != '?') return std::nullopt;
    const std::string_view charset = text.substr(begin + 2, q1 - begin - 2);
    // The charset must be non-empty, with no controls, blanks, '?', '=' or bytes of 0x7F and
    // above.
    if (charset.empty() || std::any_of(charset.begin(), charset.end(), [](char c) {
            return static_cast<unsigned char>(c) <= ' ' || c == '?' || c == '=' ||
                   static_cast<unsigned char>(c) >= 0x7f;
        })) {
        return std::nullopt;
    }
    const char method = LowerAscii(text[q1 + 1]);
    const std::size_t textStart = q1 + 3;
    const std::size_t close = text.find("?=", textStart);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view encoded = text.substr(textStart, close - textStart);
    // A blank inside the encoded text makes the word malformed, so it stays literal.
    if (std::any_of(encoded.begin(), encoded.end(), [](char c) { return IsBlank(c); })) return std::nullopt;
    EncodedWord word;
    word.begin = begin;
    word.end = close + 2;
    // The "*language" suffix is dropped before the label is looked up.
    word.charset = charset.substr(0, charset.find('*'));
    if (method == 'b') {
        Base64Decoder decoder;
        decoder.Decode(encoded, word.bytes);
        decoder.Finish(word.bytes);
        // Base64 that needed junk skipped is refused rather than half-decoded.
        if (decoder.SkippedJunk()) return std::nullopt;
    } else if (method == 'q') {
        for (std::size_t i = 0; i < encoded.size(); ++i) {
            const char c = encoded[i];
            // In Q encoding '_' is a space; '=' decodes only when two hex digits follow, and
            // otherwise it stays as it is.
            if (c == '_') {
                word.bytes += ' ';
            } else if (c == '=' && i + 2 < encoded.size() && HexDigitValue(encoded[i + 1]) >= 0 &&
                       HexDigitValue(encoded[i + 2]) >= 0) {
                word.bytes += static_cast<char>(HexDigitValue(encoded[i + 1]) * 16 + HexDigitValue(encoded[i + 2]));
                i += 2;
            } else {
                word.bytes += c;
            }
        }
    } else {
        return std::nullopt;
    }
    // A word in a charset EncodingForLabel does not know stays literal text.
    if (!EncodingForLabel(word.charset)) return std::nullopt;
    return word;
}

}  // namespace

std::string DecodeEncodedWords(std::string_view text) {
    std::string out;
    // A run of words of one charset waits here until something else follows.
    std::string runBytes;
    std::optional<Encoding> runEncoding;
    const auto flushRun = [&] {
        if (runEncoding) out += DecodeToUtf8(*runEncoding, runBytes);
        runBytes.clear();
        runEncoding.reset();
    };
    std::size_t copied = 0;                          // text before this is in `out` or in the run
    std::size_t afterWord = std::string_view::npos;  // the end of the last word read, if only blanks follow
    for (std::size_t at = text.find("=?"); at != std::string_view::npos; at = text.find("=?", at + 1)) {
        std::optional<EncodedWord> word = ReadEncodedWord(text, at);
        if (!word) continue;
        // A word joins the run only when the text since the previous word is all blanks; afterWord
        // is unset before the first word.
        const bool joinsPrevious = afterWord != std::string_view::npos && afterWord == copied &&
                                   TrimBlanks(text.substr(copied, at - copied)).empty();
        const Encoding encoding = *EncodingForLabel(word->charset);
        // A different charset ends the run. ISO-2022-JP words are also decoded one by one, so each
        // starts from ASCII state.
        if (!joinsPrevious || encoding != runEncoding || encoding == Encoding::Iso2022Jp) {
            flushRun();
            // The blanks between joined words are dropped; otherwise the literal text before the
            // word is copied. "=?utf-8?Q?a?= =?utf-8?Q?b?=" gives "ab".
            if (!joinsPrevious) out.append(text.substr(copied, at - copied));
        }
        runEncoding = encoding;
        runBytes += word->bytes;
        copied = afterWord = word->end;
        // The next search starts at the word's end, so "=?" inside a decoded word is not read
        // again.
        at = word->end - 1;
    }
    flushRun();
    // The run is flushed before the remaining text, so output stays in the text's order.
    out.append(text.substr(copied));
    return out;
}

std::string DisplayName(std::string_view address) {
    // The first '<' outside quoted strings and comments ends the display name.
    std::string name;
    for (std::size_t i = 0; i < address.size();) {
        const char c = address[i];
        if (c == '"') {
            // Quoted content is unescaped into the name, while comments are kept with their
            // parentheses.
            i = QuotedStringEnd(address, i, &name);
        } else if (c == '(') {
            const std::size_t end = CommentEnd(address, i);
            name.append(address.substr(i, end - i));
            i = end;
        } else if (c == '<') {
            // Only text before the first '<' outside quotes and comments is the name; "\"Ann\"
            // <a@b>" gives "Ann".
            return DecodeEncodedWords(TrimBlanks(name));
        } else {
            name += c;
            ++i;
        }
    }
    // No angle brackets: the old form "address (Name)" names in a comment.
    for (std::size_t i = 0; i < address.size();) {
        // Reached only without '<'; the first comment outside quotes is the name: "a@b (Ann)"
        // gives "Ann".
        if (address[i] == '"') {
            i = QuotedStringEnd(address, i, nullptr);
        } else if (address[i] == '(') {
            const std::size_t end = CommentEnd(address, i);
            // A closed comment loses both parentheses and an unclosed one only its opening '('.
            const std::size_t inner = end - i >= 2 && address[end - 1] == ')' ? end - i - 2 : end - i - 1;
            return DecodeEncodedWords(TrimBlanks(address.substr(i + 1, inner)));
        } else {
            ++i;
        }
    }
    // Without '<' and without a comment there is no name.
    return {};
}

std::vector<std::string_view> SplitAddressList(std::string_view list) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    bool inAngle = false;
    for (std::size_t i = 0; i <= list.size();) {
        // The loop goes one past the end so the last piece is cut like the others; empty pieces
        // are dropped.
        if (i == list.size() || (list[i] == ',' && !inAngle)) {
            const std::string_view piece = TrimBlanks(list.substr(start, i - start));
            if (!piece.empty()) pieces.push_back(piece);
            start = ++i;
            continue;
        }
        if (list[i] == '"') {
            i = QuotedStringEnd(list, i, nullptr);
        } else if (list[i] == '(') {
            i = CommentEnd(list, i);
        } else {
            // Commas between '<' and '>' do not split, and nothing counts the depth, so the first
            // '>' ends the bracket.
            if (list[i] == '<') inAngle = true;
            if (list[i] == '>') inAngle = false;
            ++i;
        }
    }
    return pieces;
}

}  // namespace vellum
