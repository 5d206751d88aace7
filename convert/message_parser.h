// Finds an indexed message in its message file (".bmf", many messages one after another) by its
// status line and collects its body, its dates and, where the index names none, its charset.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "convert/header_steps.h"
#include "convert/index_reader.h"
#include "decode/charset.h"
#include "platform/platform.h"

namespace vellum {

struct MessageScanState {
    bool found = false;  // the marker line has been read; never cleared
    int lineNo = 0;      // message lines read after the marker, the first being 1
    HeaderState header;  // what the header steps made of the lines so far
    bool mimeSeen = false;
    int linesSinceMime = 0;
    bool bodyStarted = false;
    bool delimiterSeen = false;
    int trailingBlanks = 0;   // empty lines appended since the last non-empty one
    LineConverter converter;  // the current message line in the record's body charset
};

struct MessageFields {
    // Kept in the document file's own form, UTF-8 with CR LF line ends, so that it is written out
    // as it stands.
    std::string body;
    // A body too big for memory begins here; `body` then holds the rest. A spill that could not
    // be written is a failure of the output.
    std::unique_ptr<platform::ScratchFile> spilledBody;
    bool spillFailed = false;
    std::string sentDate;
    std::string sentDateTime;
    std::string messageCharset;  // the last "charset=" value read while the index named none
    bool decoded = false;        // read in decoded mode: its record's header is decoded alike
};

// The body up to its trailing empty lines, which the end of the message takes away again.
std::size_t SettledBodySize(const MessageScanState& state, const MessageFields& fields);
// The converted line (`state.converter`) into the body: an empty one as a line end counted as
// trailing blank, any other in UTF-8 followed by a line end.
void AppendBodyLine(MessageScanState& state, MessageFields& fields);
// The end of the message: trailing empty lines dropped, then the end mark (a line end, "#E" and
// two line ends).
void FinishBody(const MessageScanState& state, MessageFields& fields);

// One line of the message file, in file order. True when the message has ended (stop reading).
bool ScanMessageLine(const IndexRecord& record, std::string_view line, MessageScanState& state, MessageFields& fields);
// The same for a line whose FindLineTexts are known.
bool ScanMessageLine(const IndexRecord& record, std::string_view line, const LineTexts& texts, MessageScanState& state,
                     MessageFields& fields);
// The same for a line that, once the marker is found, `state.converter` holds converted already
// (UseAnsi, UseLongLine).
bool ScanConvertedLine(const IndexRecord& record, std::string_view line, const LineTexts& texts,
                       MessageScanState& state, MessageFields& fields);
// After the last line read: the dates and charset the header steps found go to `fields`, and the
// record's charsets fall back to what the message file said.
void FinishMessageScan(IndexRecord& record, const MessageScanState& state, MessageFields& fields);

}  // namespace vellum
