// A record of the document in decoded mode: the message shown as a standards-conforming mail
// reader shows it. The caller reads the message's lines twice: first all of them (ScanLine), then
// only those of the body part that the first pass chose (BodyLine).
//
//   DecodedMessage message(record.bodyCharset);
//   for each line of the message:       message.ScanLine(line, offsetOfLine);
//   message.EndScan(offsetAfterLastLine);
//   AppendDecodedRecordHeader(document, fields, message.SentDate(), message.SentDateTime());
//   if (auto range = message.BodyRange())
//       for each line beginning in [range->first, range->second): message.BodyLine(line, document);
//   message.EndBody(document);
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "mime/body_text.h"
#include "mime/structure.h"

namespace vellum {

class DecodedMessage {
public:
    // `indexBodyCharset`: the body charset the folder index names, the charset of parts that
    // name none (an unknown or empty one: detected from the text).
    explicit DecodedMessage(std::string_view indexBodyCharset = {});
    // Starts over for another message, keeping the memory.
    void Reset(std::string_view indexBodyCharset);

    // Pass 1: every line of the message in order, without its line end (LF, and a CR before
    // it), with the file offset at which it begins.
    void ScanLine(std::string_view line, std::uint64_t offset);
    // The offset just after the message's last line.
    void EndScan(std::uint64_t endOffset);

    // The offsets [begin, end) between which the lines of the body part begin; nothing when the
    // message has no part to show (its body is then empty).
    std::optional<std::pair<std::uint64_t, std::uint64_t>> BodyRange() const;
    // Pass 2: each line in BodyRange() in order; the body text is appended to `out`.
    void BodyLine(std::string_view line, std::string& out);
    // The same for a line given in pieces (one too long to hold).
    void BodyLinePiece(std::string_view piece, bool first, bool last, std::string& out);
    // After the last body line (or at once, when there are none): the rest of the body and the
    // record's end ("\r\n#E\r\n\r\n"). The body ends in CR LF unless it is empty.
    void EndBody(std::string& out);

    // The Date field's day (yyyy/mm/dd) and time (yyyy/mm/dd hh:mm:ss), known after EndScan;
    // both empty when the message has no readable Date.
    const std::string& SentDate() const { return sentDate_; }
    const std::string& SentDateTime() const { return sentDateTime_; }

    // The charset label of the part shown, as the message names it; "" when it names none.
    std::string_view BodyCharset() const;

    // The first pass's findings, for tests and tools.
    const MimeStructure& Structure() const { return structure_; }
    std::optional<std::size_t> BodyPart() const { return bodyPart_; }

private:
    std::string indexBodyCharset_;
    MimeStructure structure_;
    std::optional<std::size_t> bodyPart_;
    BodyTextDecoder body_;
    std::string sentDate_;
    std::string sentDateTime_;
};

// The raw index fields a record shows, as the folder index holds them.
struct IndexFieldsText {
    std::string_view subject;
    std::string_view sender;      // the From field: display name and address
    std::string_view recipients;  // the address list
    std::string_view messageId;
    std::string_view charset;  // the label of the fields' charset
};

// Appends "#S", "#W80", "#T" subject and the "#K" lines (sender address, sender name, one per
// recipient, the two dates, ID) in decoded mode: each field decoded from `fields.charset` (an
// unknown or empty label: detected), then its encoded words decoded; the sender name is the
// display name; control characters other than TAB are dropped.
void AppendDecodedRecordHeader(std::string& document, const IndexFieldsText& fields, std::string_view sentDate,
                               std::string_view sentDateTime);

// Both passes over a message held whole (lines cut at LF, a CR before it dropped): its record's
// header and body as AppendDecodedRecordHeader and DecodedMessage write them. For tests, tools
// and fuzzing.
std::string DecodedRecord(const IndexFieldsText& fields, std::string_view bodyCharset, std::string_view message);

// The body alone (up to EndBody's end mark, which is left out) and the dates, for a message held
// whole.
struct DecodedMessageText {
    std::string body;
    std::string sentDate;
    std::string sentDateTime;
};
DecodedMessageText DecodeWholeMessage(std::string_view message, std::string_view indexBodyCharset);

}  // namespace vellum
