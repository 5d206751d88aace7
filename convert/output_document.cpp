/*
 * Writes one index record into the output document as a tagged header followed by the message
 * body. Decoded messages get their header from AppendDecodedRecordHeader; every other record has
 * its index fields converted from the record's field charset to ANSI, then to UTF-8, each on its
 * own CRLF-ended line.
 */
#include "convert/output_document.h"

#include "decode/charset.h"
#include "mime/decoded_message.h"

namespace vellum {

void AppendRecord(OutputDocument& document, const IndexRecord& record, const MessageFields& fields) {
    AppendRecordHeader(document, record, fields);
    document += fields.body;
}

void AppendRecordHeader(OutputDocument& document, const IndexRecord& record, const MessageFields& fields) {
    // Decoded messages return here, so none of the tagged lines below are written for them.
    if (fields.decoded) {
        const IndexFieldsText text{record.subject, record.senderField, record.recipientsField, record.messageId,
                                   record.fieldCharset};
        AppendDecodedRecordHeader(document, text, fields.sentDate, fields.sentDateTime);
        return;
    }
    // One buffer serves every field, because ConvertCharsetToAnsi overwrites `out` on each call.
    std::string ansi;
    const auto field = [&](std::string_view text) {
        ConvertCharsetToAnsi(record.fieldCharset, text, ansi);
        AnsiToUtf8(ansi, document);
    };
    document += "#S\r\n#W80\r\n#T";
    field(record.subject);
    document += "\r\n#K";
    field(record.senderAddress);
    document += "＠差出人\r\n#K";
    field(record.senderName);
    document += "＠氏名\r\n";
    // Each recipient gets its own line, and an empty list writes none.
    for (const std::string& recipient : record.recipients) {
        document += "#K";
        field(recipient);
        document += "＠受取人\r\n";
    }
    document += "#K";
    // The dates come from the message fields and are taken as ANSI already, so the field charset
    // is not applied to them.
    AnsiToUtf8(fields.sentDate, document);
    document += "\r\n#K";
    AnsiToUtf8(fields.sentDateTime, document);
    document += "＠送信日時\r\n#K";
    field(record.messageId);
    document += "＠ＩＤ\r\n";
}

}  // namespace vellum
