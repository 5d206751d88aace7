// Decoded mode's record of any message bytes. The input's first line gives the index fields
// (subject, sender, recipients, ID, charset, split at 0x01); the rest is the message. Properties:
// the record is valid UTF-8 without control characters but TAB and CR LF, it has the record's
// frame, and the same message read with its output taken away line by line gives the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_checks.h"
#include "mime/decoded_message.h"

namespace {

bool OnlyTabAndCrLfControls(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 || c == '\t') continue;
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (c == '\n' && i > 0 && text[i - 1] == '\r') continue;
        return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = vellum::fuzz::Bytes(data, size);
    const std::size_t lineEnd = input.find('\n');
    const std::string_view first = input.substr(0, lineEnd);
    const std::string_view message = lineEnd == std::string_view::npos ? std::string_view{} : input.substr(lineEnd + 1);
    std::vector<std::string_view> fields(5);
    std::size_t count = 0;
    for (std::size_t start = 0; count < fields.size();) {
        const std::size_t cut = first.find('\x01', start);
        fields[count++] = first.substr(start, cut - start);
        if (cut == std::string_view::npos) break;
        start = cut + 1;
    }
    const vellum::IndexFieldsText index{fields[0], fields[1], fields[2], fields[3], fields[4]};

    const std::string record = vellum::DecodedRecord(index, index.charset, message);
    FUZZ_CHECK(vellum::test::IsValidUtf8(record));
    FUZZ_CHECK(OnlyTabAndCrLfControls(record));
    FUZZ_CHECK(record.starts_with("#S\r\n#W80\r\n#T"));
    FUZZ_CHECK(record.ends_with("#E\r\n\r\n"));

    // Both passes again, the output taken away after every line: the body text is the same.
    vellum::DecodedMessage decoded(index.charset);
    std::vector<std::pair<std::string_view, std::uint64_t>> lines;
    for (std::size_t start = 0; start < message.size();) {
        std::size_t end = message.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? message.size() : end + 1;
        if (end == std::string_view::npos)
            end = message.size();
        else if (end > start && message[end - 1] == '\r')
            --end;
        lines.emplace_back(message.substr(start, end - start), start);
        start = next;
    }
    for (const auto& [line, offset] : lines) decoded.ScanLine(line, offset);
    decoded.EndScan(message.size());
    std::string body, piece;
    if (const auto range = decoded.BodyRange()) {
        FUZZ_CHECK(range->first <= range->second && range->second <= message.size());
        for (const auto& [line, offset] : lines) {
            if (offset < range->first || offset >= range->second) continue;
            decoded.BodyLine(line, piece);
            body += piece;
            piece.clear();
        }
    }
    decoded.EndBody(body);
    FUZZ_CHECK(record.ends_with(body));
    return 0;
}
