/*
 * Drives both passes over one message and builds its record's header and body in decoded mode.
 * ScanLine feeds every line to the MIME structure. EndScan then parses the Date field, picks the
 * part to show and sets up the body decoder from that part's transfer encoding, HTML subtype and
 * charset. BodyLine and BodyLinePiece pass that part's lines to the decoder, and EndBody finishes
 * it and adds the end mark, so calls must come in that order. The record helpers decode the index
 * fields on their own and share no state with DecodedMessage.
 */
#include "mime/decoded_message.h"

#include "mime/mail_date.h"
#include "util/mail_address.h"

namespace vellum {

DecodedMessage::DecodedMessage(std::string_view indexBodyCharset) { Reset(indexBodyCharset); }

void DecodedMessage::Reset(std::string_view indexBodyCharset) {
    indexBodyCharset_ = indexBodyCharset;
    structure_.Reset();
    bodyPart_.reset();
    sentDate_.clear();
    sentDateTime_.clear();
    // Until EndScan sets the chosen part's format, the body decoder holds a default format, and
    // nothing from the previous message stays in it.
    body_.Reset(BodyFormat{});
}

void DecodedMessage::ScanLine(std::string_view line, std::uint64_t offset) { structure_.Line(line, offset); }

void DecodedMessage::EndScan(std::uint64_t endOffset) {
    structure_.End(endOffset);
    // Reset cleared both dates, so they stay empty when the Date field is missing or ParseMailDate
    // rejects it.
    if (structure_.HasDate()) {
        if (std::optional<vellum::SentDate> date = ParseMailDate(structure_.DateField())) {
            sentDate_ = std::move(date->sentDate);
            sentDateTime_ = std::move(date->sentDateTime);
        }
    }
    bodyPart_ = structure_.BodyPart();
    BodyFormat format;
    if (bodyPart_) {
        const MimePart& part = structure_.Part(*bodyPart_);
        format.transferEncoding = part.transferEncoding;
        // Only the subtype is compared, so a part whose subtype is "html" goes through the HTML
        // converter whatever its top-level type.
        format.html = part.mediaType.subtype == "html";
        // The part's own charset, else the index's; an unknown label counts as none.
        format.encoding = EncodingForLabel(part.charset);
        // When neither label is known, the encoding stays empty and the body decoder detects it
        // from the text.
        if (!format.encoding) format.encoding = EncodingForLabel(indexBodyCharset_);
    }
    // Without a body part the format is the default, but the decoder is still reset, so EndBody
    // finds it in a known state.
    body_.Reset(format);
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> DecodedMessage::BodyRange() const {
    if (!bodyPart_) return std::nullopt;
    const MimePart& part = structure_.Part(*bodyPart_);
    return std::pair{part.bodyBegin, part.bodyEnd};
}

std::string_view DecodedMessage::BodyCharset() const {
    return bodyPart_ ? std::string_view(structure_.Part(*bodyPart_).charset) : std::string_view();
}

void DecodedMessage::BodyLine(std::string_view line, std::string& out) { body_.Line(line, out); }

void DecodedMessage::BodyLinePiece(std::string_view piece, bool first, bool last, std::string& out) {
    body_.LinePiece(piece, first, last, out);
}

void DecodedMessage::EndBody(std::string& out) {
    // Finish runs only when a part was chosen, so a message with nothing to show gets an empty
    // body before the end mark.
    if (bodyPart_) body_.Finish(out);
    out += "\r\n#E\r\n\r\n";
}

namespace {

// An index field as text: decoded from its charset, detected where the label is unknown or empty.
std::string DecodeField(std::string_view raw, std::string_view charset) {
    const std::optional<Encoding> encoding = EncodingForLabel(charset);
    // An unknown or empty charset label falls back to detection on the raw bytes of this one
    // field.
    return encoding ? DecodeToUtf8(*encoding, raw) : DecodeToUtf8(DetectEncoding(raw), raw);
}

void AppendClean(std::string& document, std::string_view text) {
    for (const char c : text) {
        // Bytes of 0x80 and above pass through, so multi-byte UTF-8 characters stay whole; only C0
        // controls other than TAB are dropped.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') document += c;
    }
}

}  // namespace

void AppendDecodedRecordHeader(std::string& document, const IndexFieldsText& fields, std::string_view sentDate,
                               std::string_view sentDateTime) {
    // The order of the lines written here is fixed: subject, sender address, sender name, one line
    // per recipient, date, date and time, then ID.
    document += "#S\r\n#W80\r\n#T";
    // The charset is applied first and the encoded words second, so a field can mix raw 8-bit text
    // with =?...?= words.
    AppendClean(document, DecodeEncodedWords(DecodeField(fields.subject, fields.charset)));
    const std::string sender = DecodeField(fields.sender, fields.charset);
    document += "\r\n#K";
    AppendClean(document, ExtractMailAddress(sender));
    document += "＠差出人\r\n#K";
    AppendClean(document, DisplayName(sender));
    document += "＠氏名\r\n";
    const std::string recipients = DecodeField(fields.recipients, fields.charset);
    // SplitAddressList skips commas inside quotes, comments and angle brackets, so a display name
    // holding a comma stays one recipient.
    for (const std::string_view recipient : SplitAddressList(recipients)) {
        const std::string address = ExtractMailAddress(recipient);
        // A recipient from which no address can be taken writes no line at all, so there can be
        // fewer #K lines than list entries.
        if (address.empty()) continue;
        document += "#K";
        AppendClean(document, address);
        document += "＠受取人\r\n";
    }
    document += "#K";
    AppendClean(document, sentDate);
    document += "\r\n#K";
    AppendClean(document, sentDateTime);
    document += "＠送信日時\r\n#K";
    std::string messageId = DecodeField(fields.messageId, fields.charset);
    // Every angle bracket is removed, wherever it stands in the ID, before control characters are
    // dropped.
    std::erase_if(messageId, [](char c) { return c == '<' || c == '>'; });
    AppendClean(document, messageId);
    document += "＠ＩＤ\r\n";
}

namespace {

// Calls `line(text, offset)` for each line of `message` as the folder's files are cut.
template <typename LineFunction>
void ForEachLine(std::string_view message, LineFunction line) {
    std::size_t start = 0;
    // Offsets are byte positions in `message`. For "a\r\nb" the calls are ("a", 0) and ("b", 3). A
    // final LF starts no empty line, because the loop stops once `start` reaches the end.
    while (start < message.size()) {
        std::size_t end = message.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? message.size() : end + 1;
        // A last line without an LF runs to the end. Only a CR directly before the LF is removed;
        // a lone CR inside a line is kept.
        if (end == std::string_view::npos)
            end = message.size();
        else if (end > start && message[end - 1] == '\r')
            --end;
        line(message.substr(start, end - start), static_cast<std::uint64_t>(start));
        start = next;
    }
}

void RunBothPasses(DecodedMessage& decoded, std::string_view message, std::string& out) {
    ForEachLine(message, [&](std::string_view text, std::uint64_t offset) { decoded.ScanLine(text, offset); });
    decoded.EndScan(message.size());
    if (const auto range = decoded.BodyRange()) {
        ForEachLine(message, [&](std::string_view text, std::uint64_t offset) {
            // A line belongs to the body when its start offset is in [first, second), the same
            // rule the header gives for BodyRange.
            if (offset >= range->first && offset < range->second) decoded.BodyLine(text, out);
        });
    }
}

}  // namespace

std::string DecodedRecord(const IndexFieldsText& fields, std::string_view bodyCharset, std::string_view message) {
    DecodedMessage decoded(bodyCharset);
    std::string body;
    RunBothPasses(decoded, message, body);
    // The header needs the dates, which are known only after the first pass, so the body goes into
    // a buffer of its own and is appended after the header.
    std::string record;
    AppendDecodedRecordHeader(record, fields, decoded.SentDate(), decoded.SentDateTime());
    record += body;
    decoded.EndBody(record);
    return record;
}

DecodedMessageText DecodeWholeMessage(std::string_view message, std::string_view indexBodyCharset) {
    DecodedMessage decoded(indexBodyCharset);
    DecodedMessageText text;
    RunBothPasses(decoded, message, text.body);
    decoded.EndBody(text.body);
    // EndBody always appends the end mark last, so cutting exactly its length leaves just the
    // body.
    text.body.resize(text.body.size() - std::string_view("\r\n#E\r\n\r\n").size());
    text.sentDate = decoded.SentDate();
    text.sentDateTime = decoded.SentDateTime();
    return text;
}

}  // namespace vellum
