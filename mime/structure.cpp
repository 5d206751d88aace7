/*
 * Builds the MIME part tree of one message from its lines as they arrive. Line takes each line
 * with the byte offset where it starts, End closes whatever is still open, and BodyPart then picks
 * the part to show as the text. Parts sit in parts_ in the order they begin, linked by parent,
 * first-child and next-sibling indices. A stack of entries, root first, holds the open parts and
 * what each one expects next. Header fields go into shared buffers and are parsed when the header
 * ends.
 */
#include "mime/structure.h"

namespace vellum {
namespace {

bool AllBlanks(std::string_view text) {
    for (const char c : text) {
        if (c != ' ' && c != '\t') return false;
    }
    return true;
}

// Caps a field value at kMaxFieldBytes: with 3 bytes of room left, 10 more bytes add only 3, and
// any later folded lines add nothing.
void AppendCapped(std::string& value, std::string_view text) {
    if (value.size() < MimeStructure::kMaxFieldBytes)
        value.append(text.substr(0, MimeStructure::kMaxFieldBytes - value.size()));
}

}  // namespace

MimeStructure::MimeStructure() { Reset(); }

// Reuses the storage of parts_ and opens part 0, the message itself, in Header state, so the first
// line is read as a header line. The Date buffer is cleared only here and not for each part.
void MimeStructure::Reset() {
    partCount_ = 0;
    stack_.clear();
    frames_ = 0;
    awaitingBodyBegin_ = -1;
    date_.clear();
    hasDate_ = false;
    const int root = NewPart(-1, 0);
    stack_.push_back({root, State::Header});
    BeginHeader(root);
}

// With boundary "b1": "--b1" is a Separator, "--b1-- " is a Close, and "--b1x" or "--b1--x" is
// neither. Trailing SP and TAB are allowed after both forms.
MimeStructure::Delimiter MimeStructure::MatchDelimiter(std::string_view line, std::string_view boundary) {
    if (line.size() < 2 + boundary.size() || line[0] != '-' || line[1] != '-' ||
        line.compare(2, boundary.size(), boundary) != 0) {
        return Delimiter::None;
    }
    const std::string_view rest = line.substr(2 + boundary.size());
    if (rest.starts_with("--") && AllBlanks(rest.substr(2))) return Delimiter::Close;
    return AllBlanks(rest) ? Delimiter::Separator : Delimiter::None;
}

// frames_ counts the stack entries in these states. EndHeader adds one when it sets Preamble, and
// CloseTop removes one when it pops such an entry.
bool MimeStructure::IsFrame(const Entry& entry) {
    return entry.state == State::Preamble || entry.state == State::SkipDelimiters || entry.state == State::InChild ||
           entry.state == State::Epilogue;
}

// Every field is reset, because a slot may still hold a part of an earlier message. At kMaxParts
// nothing is created or linked, and -1 is returned.
int MimeStructure::NewPart(int parent, std::uint64_t offset) {
    if (partCount_ >= kMaxParts) return -1;
    if (partCount_ == parts_.size()) parts_.emplace_back();
    const int index = static_cast<int>(partCount_++);
    MimePart& part = parts_[partCount_ - 1];
    // This is the type of a part that has no Content-Type; EndHeader overwrites it only when that
    // field is present.
    const bool inDigest = parent >= 0 && parts_[parent].Is("multipart", "digest");
    part.mediaType.type.assign(inDigest ? "message" : "text");
    part.mediaType.subtype.assign(inDigest ? "rfc822" : "plain");
    part.charset.clear();
    part.boundary.clear();
    part.hasBoundary = false;
    part.start.clear();
    part.contentId.clear();
    part.hasContentId = false;
    part.attachment = false;
    part.transferEncoding = TransferEncoding::Identity;
    part.parent = parent;
    part.firstChild = part.lastChild = part.nextSibling = -1;
    part.bodyBegin = part.bodyEnd = offset;
    if (parent >= 0) {
        MimePart& up = parts_[parent];
        if (up.firstChild < 0)
            up.firstChild = index;
        else
            parts_[up.lastChild].nextSibling = index;
        up.lastChild = index;
    }
    return index;
}

void MimeStructure::BeginHeader(int part) {
    (void)part;
    field_ = Field::None;
    contentType_.clear();
    contentDisposition_.clear();
    transferEncoding_.clear();
    contentId_.clear();
    for (bool& seen : seen_) seen = false;
}

void MimeStructure::HeaderLine(std::string_view line) {
    std::string* value = nullptr;
    // A folded line, leading blank included, extends the field begun last. After an ignored or
    // repeated field, field_ is None and the line is dropped.
    if (IsContinuationLine(line)) {
        switch (field_) {
            case Field::None: return;
            case Field::ContentType: value = &contentType_; break;
            case Field::ContentDisposition: value = &contentDisposition_; break;
            case Field::TransferEncoding: value = &transferEncoding_; break;
            case Field::ContentId: value = &contentId_; break;
            case Field::Date: value = &date_; break;
        }
        AppendCapped(*value, line);
        return;
    }
    field_ = Field::None;
    if (line.starts_with("From ")) return;  // an mbox separator, no field
    const std::string_view name = HeaderFieldName(line);
    // Only the Content-* fields and the message's own Date matter; most names fail on one byte.
    Field which = Field::None;
    // OR 0x20 lowercases an ASCII letter. "Content-ID", the shortest name wanted, has 10 bytes, so
    // shorter names starting with c are rejected without any comparison.
    const char first = name.empty() ? '\0' : static_cast<char>(name[0] | 0x20);
    if (first == 'c' && name.size() >= 10) {
        if (EqualsIgnoreCase(name, "Content-Type"))
            which = Field::ContentType, value = &contentType_;
        else if (EqualsIgnoreCase(name, "Content-Disposition"))
            which = Field::ContentDisposition, value = &contentDisposition_;
        else if (EqualsIgnoreCase(name, "Content-Transfer-Encoding"))
            which = Field::TransferEncoding, value = &transferEncoding_;
        else if (EqualsIgnoreCase(name, "Content-ID"))
            which = Field::ContentId, value = &contentId_;
    } else if (first == 'd' && stack_.size() == 1 && EqualsIgnoreCase(name, "Date")) {
        which = Field::Date, value = &date_;
    }
    // Only the first occurrence of each field counts. A repeat leaves field_ at None, so its
    // folded lines are dropped as well.
    if (which == Field::None || seen_[static_cast<int>(which)]) return;
    seen_[static_cast<int>(which)] = true;
    if (which == Field::Date) hasDate_ = true;
    field_ = which;
    std::string_view text = line.substr(name.size() + 1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    value->clear();
    AppendCapped(*value, text);
}

// bodyBeginKnown is false when the header ended at an empty line. The body then begins at the next
// line, whose offset Line or End fills in through awaitingBodyBegin_.
void MimeStructure::EndHeader(std::uint64_t bodyBegin, bool bodyBeginKnown) {
    Entry& top = stack_.back();
    MimePart& part = parts_[top.part];
    if (seen_[static_cast<int>(Field::ContentType)]) {
        const MimeFieldValue value = ParseMimeFieldValue(contentType_);
        if (std::optional<MediaType> type = SplitMediaType(value.token)) {
            part.mediaType = std::move(*type);
        } else {
            part.mediaType.type.assign("text");  // a type that cannot be read is text/plain
            part.mediaType.subtype.assign("plain");
        }
        if (const std::string* charset = value.Parameter("charset")) part.charset = *charset;
        if (const std::string* start = value.Parameter("start")) part.start = *start;
        if (const std::string* boundary = value.Parameter("boundary")) {
            part.boundary = *boundary;
            while (!part.boundary.empty() && (part.boundary.back() == ' ' || part.boundary.back() == '\t')) {
                part.boundary.pop_back();
            }
            part.hasBoundary = true;
        }
    }
    if (seen_[static_cast<int>(Field::ContentDisposition)]) {
        // ParseMimeFieldValue lowercases the token, so "Attachment" counts; "inline" or any other
        // token sets attachment to false.
        part.attachment = ParseMimeFieldValue(contentDisposition_).token == "attachment";
    }
    if (seen_[static_cast<int>(Field::TransferEncoding)])
        part.transferEncoding = ParseTransferEncoding(transferEncoding_);
    if (seen_[static_cast<int>(Field::ContentId)]) {
        part.contentId = TrimBlanks(contentId_);
        part.hasContentId = true;
    }
    field_ = Field::None;
    // A multipart without a boundary, or one nested deeper than kMaxDepth frames, becomes a Leaf:
    // its lines are not parsed, and its body is one range.
    if (part.mediaType.type == "multipart" && part.hasBoundary && frames_ < kMaxDepth) {
        top.state = State::Preamble;
        ++frames_;
    } else {
        top.state = State::Leaf;
    }
    if (bodyBeginKnown)
        part.bodyBegin = part.bodyEnd = bodyBegin;
    else
        awaitingBodyBegin_ = top.part;
}

// Closes the innermost open entry at offset. A part still in its header ends that header there and
// gets an empty body.
void MimeStructure::CloseTop(std::uint64_t offset) {
    if (stack_.back().state == State::Header) EndHeader(offset, true);
    const Entry top = stack_.back();
    switch (top.state) {
        case State::Leaf:
            if (top.part >= 0) parts_[top.part].bodyEnd = offset;
            break;
        case State::SkipDelimiters:
            NewPart(top.part, offset);  // a delimiter right before the end still opens an (empty) part
            break;
        default: break;
    }
    if (IsFrame(top)) --frames_;
    stack_.pop_back();
}

// From Preamble or InChild, a Separator moves to SkipDelimiters, where the next other line opens a
// child. A Close moves to Epilogue, whose lines are ignored.
void MimeStructure::OwnDelimiter(Entry& frame, Delimiter delimiter) {
    if (frame.state == State::SkipDelimiters) return;  // delimiters in a row open no empty parts
    // A close delimiter before any other leaves the multipart without parts.
    frame.state = delimiter == Delimiter::Separator ? State::SkipDelimiters : State::Epilogue;
}

void MimeStructure::Line(std::string_view line, std::uint64_t offset) {
    // The previous header ended at an empty line, so the offset of this line is where that body
    // begins.
    if (awaitingBodyBegin_ >= 0) {
        parts_[awaitingBodyBegin_].bodyBegin = parts_[awaitingBodyBegin_].bodyEnd = offset;
        awaitingBodyBegin_ = -1;
    }
    if (frames_ != 0 && line.size() >= 2 && line[0] == '-' && line[1] == '-') {
        // The outermost multipart that is looking for delimiters takes the line.
        for (std::size_t k = 0; k < stack_.size(); ++k) {
            Entry& entry = stack_[k];
            const bool top = k + 1 == stack_.size();
            // Entries in InChild look at any depth, so a delimiter of an outer multipart closes
            // inner parts that were left unterminated. For example, with outer boundary A and
            // inner boundary B, a "--A" line inside B's part closes that part and the inner
            // multipart. The outer multipart then moves to SkipDelimiters.
            const bool looking = entry.state == State::InChild ||
                                 (top && (entry.state == State::Preamble || entry.state == State::SkipDelimiters));
            if (!looking) continue;
            const Delimiter delimiter = MatchDelimiter(line, parts_[entry.part].boundary);
            if (delimiter == Delimiter::None) continue;
            while (stack_.size() > k + 1) CloseTop(offset);
            OwnDelimiter(stack_[k], delimiter);
            return;
        }
    }
    Dispatch(line, offset);
}

void MimeStructure::Dispatch(std::string_view line, std::uint64_t offset) {
    Entry& top = stack_.back();
    switch (top.state) {
        case State::Header:
            if (IsHeaderLine(line)) {
                HeaderLine(line);
            } else if (line.empty()) {
                // The empty line ends the header; the body starts at the next line, whose offset
                // is not known yet.
                EndHeader(0, false);
            } else {
                // No empty line: this line already belongs to the body, and may be a multipart's
                // first delimiter.
                EndHeader(offset, true);
                Entry& part = stack_.back();
                if (part.state == State::Preamble) {
                    const Delimiter delimiter = MatchDelimiter(line, parts_[part.part].boundary);
                    if (delimiter != Delimiter::None) OwnDelimiter(part, delimiter);
                }
            }
            return;
        case State::SkipDelimiters: {
            const int child = NewPart(top.part, offset);
            // The state is changed before push_back, because push_back may move stack_ and leave
            // top dangling.
            top.state = State::InChild;
            if (child < 0) {
                // At kMaxParts, a placeholder with part -1 swallows the child's lines until the
                // frame's next delimiter. CloseTop gives it no body end.
                stack_.push_back({-1, State::Leaf});
                return;
            }
            stack_.push_back({child, State::Header});
            BeginHeader(child);
            // The line that opened the child is read again as the first line of its header.
            Dispatch(line, offset);
            return;
        }
        default: return;
    }
}

// Every open entry closes at endOffset: leaves end there, and a multipart still in SkipDelimiters
// gets one empty last part.
void MimeStructure::End(std::uint64_t endOffset) {
    if (awaitingBodyBegin_ >= 0) {
        parts_[awaitingBodyBegin_].bodyBegin = parts_[awaitingBodyBegin_].bodyEnd = endOffset;
        awaitingBodyBegin_ = -1;
    }
    while (!stack_.empty()) CloseTop(endOffset);
}

// A depth-first search. Attachments are skipped together with their subtrees. text/plain ranks 0
// and text/html ranks 1, and a lower rank replaces the best. Other text, and types that are not
// multipart, are passed over. In an alternative that holds html and then plain, best moves from
// the html part to the plain one.
void MimeStructure::VisitForBody(int index, int& best, int& bestPriority) const {
    const MimePart& part = parts_[index];
    if (part.attachment) return;
    if (part.mediaType.type == "text") {
        const int priority = part.mediaType.subtype == "plain" ? 0 : part.mediaType.subtype == "html" ? 1 : -1;
        if (priority >= 0 && priority < bestPriority) {
            bestPriority = priority;
            best = index;
        }
        return;
    }
    if (part.mediaType.type != "multipart") return;
    if (part.mediaType.subtype != "related") {
        for (int child = part.firstChild; child >= 0 && bestPriority != 0; child = parts_[child].nextSibling) {
            VisitForBody(child, best, bestPriority);
        }
        return;
    }
    // Of a multipart/related only the root counts: the part its start parameter names, else the first.
    int root = -1;
    if (!part.start.empty()) {
        for (int child = part.firstChild; child >= 0; child = parts_[child].nextSibling) {
            if (parts_[child].hasContentId && parts_[child].contentId == part.start) {
                root = child;
                break;
            }
        }
    }
    if (root < 0) root = part.firstChild;
    if (root >= 0) VisitForBody(root, best, bestPriority);
}

std::optional<std::size_t> MimeStructure::BodyPart() const {
    if (partCount_ == 0) return std::nullopt;
    int best = -1;
    // 2 ranks below both text types, so the first plain or html part found becomes best.
    int bestPriority = 2;
    VisitForBody(0, best, bestPriority);
    if (best >= 0) return static_cast<std::size_t>(best);
    // Parts are numbered in the order they begin, which is depth-first order.
    for (const char* subtype : {"plain", "html"}) {
        for (std::size_t i = 0; i < partCount_; ++i) {
            if (parts_[i].Is("text", subtype)) return i;
        }
    }
    return std::nullopt;
}

}  // namespace vellum
