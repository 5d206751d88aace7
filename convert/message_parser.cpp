/*
 * Reads one message out of its message file, one call per raw line in file order, with a
 * MessageScanState kept across the calls. Until the status line carrying the record's key is seen,
 * only the header steps run. After it, each line is converted to the body charset and then ends
 * the message (a "." line or the multipart rules' End), is skipped, or goes into the body.
 * FinishMessageScan runs after the last line.
 */
#include "convert/message_parser.h"

#include "convert/body_extraction.h"
#include "decode/charset.h"

namespace vellum {

void AppendBodyLine(MessageScanState& state, MessageFields& fields) {
    // An empty line is still written but counted, so that FinishBody can take it away again if no
    // text follows it.
    if (state.converter.AnsiEmpty()) {
        fields.body += "\r\n";
        ++state.trailingBlanks;
        return;
    }
    state.converter.AppendUtf8To(fields.body);
    fields.body += "\r\n";
    state.trailingBlanks = 0;
}

std::size_t SettledBodySize(const MessageScanState& state, const MessageFields& fields) {
    // For example, body "a\r\n\r\n\r\n" (7 bytes) with trailingBlanks 2 gives 3, which keeps
    // "a\r\n".
    return fields.body.size() - 2 * static_cast<std::size_t>(state.trailingBlanks);  // CR LF each
}

void FinishBody(const MessageScanState& state, MessageFields& fields) {
    fields.body.resize(SettledBodySize(state, fields));
    fields.body += "\r\n#E\r\n\r\n";
}

bool ScanMessageLine(const IndexRecord& record, std::string_view line, MessageScanState& state, MessageFields& fields) {
    return ScanMessageLine(record, line, FindLineTexts(line), state, fields);
}

bool ScanMessageLine(const IndexRecord& record, std::string_view line, const LineTexts& texts, MessageScanState& state,
                     MessageFields& fields) {
    // Lines before the marker stay unconverted, since only the header steps read them.
    if (state.found) state.converter.Convert(record.bodyCharset, line);
    return ScanConvertedLine(record, line, texts, state, fields);
}

bool ScanConvertedLine(const IndexRecord& record, std::string_view line, const LineTexts& texts,
                       MessageScanState& state, MessageFields& fields) {
    if (state.found) {
        ++state.lineNo;
        if (state.mimeSeen) ++state.linesSinceMime;
        if (state.header.multipart) {
            switch (ApplyMultipartRules(state, line, texts, fields)) {
                case MultipartVerdict::End: FinishBody(state, fields); return true;
                case MultipartVerdict::Skip: return false;
                case MultipartVerdict::GoOn: break;
            }
        } else if (state.converter.AnsiEquals(".")) {
            FinishBody(state, fields);
            return true;
        } else if (state.lineNo >= 2) {
            AppendBodyLine(state, fields);  // the first line after the marker never enters
        }
    }
    // This runs after the body steps, so the marker line itself never enters the body. After the
    // marker the date and charset steps still run on every line.
    if (ApplyHeaderSteps(line, texts, !state.found, state.header) == record.messageKey) state.found = true;
    return false;
}

void FinishMessageScan(IndexRecord& record, const MessageScanState& state, MessageFields& fields) {
    fields.sentDate = state.header.sentDate;
    fields.sentDateTime = state.header.sentDateTime;
    // The message file's charset counts only where the index names none.
    if (record.bodyCharset.empty()) {
        fields.messageCharset = state.header.charset;
        record.bodyCharset = fields.messageCharset;
    }
    // This comes after the body charset fallback, so the field charset can also inherit the
    // charset the message file gave.
    if (record.fieldCharset.empty()) record.fieldCharset = record.bodyCharset;
}

}  // namespace vellum
