// The first pass over a message: its lines in, the tree of its MIME parts with the byte range of
// each leaf's body out, and the choice of the part a mail reader shows as the message text.
//
// Parts are split the way Python's email.feedparser splits them: a header block ends at the
// first line that is no header line (an empty one is dropped, any other starts the body); a
// delimiter line is "--boundary" with only blanks after it ("--boundary--" closes); every
// enclosing multipart's delimiter ends a part, and a line that matches several belongs to the
// outermost; lines right after a delimiter that are delimiters too are skipped; a multipart
// without its first delimiter has no parts. message/* parts are not looked into: nothing inside
// an attached message is ever shown as the body.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mime/header.h"

namespace vellum {

struct MimePart {
    MediaType mediaType;   // from Content-Type, else the default of where the part stands
    std::string charset;   // the charset parameter as written (unquoted), or empty
    std::string boundary;  // of a multipart, trailing blanks removed
    bool hasBoundary = false;
    std::string start;      // multipart/related's start parameter
    std::string contentId;  // the Content-ID value without surrounding blanks
    bool hasContentId = false;
    bool attachment = false;  // Content-Disposition: attachment
    TransferEncoding transferEncoding = TransferEncoding::Identity;
    int parent = -1;
    int firstChild = -1;
    int lastChild = -1;
    int nextSibling = -1;
    // The body's lines are those that begin in [bodyBegin, bodyEnd).
    std::uint64_t bodyBegin = 0;
    std::uint64_t bodyEnd = 0;

    bool Is(std::string_view type, std::string_view subtype) const {
        return mediaType.type == type && mediaType.subtype == subtype;
    }
};

class MimeStructure {
public:
    // What one message may make the scanner keep. Past them the message is still read to its
    // end: further parts are passed over unrecorded, deeper multiparts are taken as single
    // parts, and a header field keeps its first kMaxFieldBytes bytes.
    static constexpr std::size_t kMaxParts = 4096;
    static constexpr std::size_t kMaxDepth = 64;
    static constexpr std::size_t kMaxFieldBytes = 16 * 1024;

    MimeStructure();
    // Forgets the message read; the memory stays for the next one.
    void Reset();
    // The next line of the message, without its line end, and where it begins in the file.
    void Line(std::string_view line, std::uint64_t offset);
    // The end of the message: the offset just after its last line.
    void End(std::uint64_t endOffset);

    std::size_t PartCount() const { return partCount_; }
    const MimePart& Part(std::size_t index) const { return parts_[index]; }
    // The value of the message's first Date field (unfolded), empty when it has none.
    const std::string& DateField() const { return date_; }
    bool HasDate() const { return hasDate_; }

    // The part a mail reader shows as the text: the one Python's
    // EmailMessage.get_body(preferencelist=('plain', 'html')) returns, else the first text/plain,
    // else the first text/html part in depth-first order; nothing when there is none.
    std::optional<std::size_t> BodyPart() const;

private:
    enum class State : std::uint8_t { Header, Leaf, Preamble, SkipDelimiters, InChild, Epilogue };
    struct Entry {
        int part;  // -1: a part past kMaxParts, read but not recorded
        State state;
    };
    enum class Delimiter : std::uint8_t { None, Separator, Close };
    enum class Field : std::uint8_t { None, ContentType, ContentDisposition, TransferEncoding, ContentId, Date };

    static Delimiter MatchDelimiter(std::string_view line, std::string_view boundary);
    static bool IsFrame(const Entry& entry);
    int NewPart(int parent, std::uint64_t offset);
    void BeginHeader(int part);
    void HeaderLine(std::string_view line);
    void EndHeader(std::uint64_t bodyBegin, bool bodyBeginKnown);
    void CloseTop(std::uint64_t offset);
    static void OwnDelimiter(Entry& frame, Delimiter delimiter);
    void Dispatch(std::string_view line, std::uint64_t offset);
    void VisitForBody(int part, int& best, int& bestPriority) const;

    std::vector<MimePart> parts_;  // the first partCount_ are this message's; the rest are kept for reuse
    std::size_t partCount_ = 0;
    std::vector<Entry> stack_;    // the part being read and the multiparts around it
    std::size_t frames_ = 0;      // entries of stack_ that are multiparts with a boundary
    int awaitingBodyBegin_ = -1;  // a part whose body starts at the next line

    // The header block being read: the fields the structure needs, first occurrence each.
    Field field_ = Field::None;
    std::string contentType_, contentDisposition_, transferEncoding_, contentId_;
    bool seen_[6] = {};
    std::string date_;
    bool hasDate_ = false;
};

}  // namespace vellum
