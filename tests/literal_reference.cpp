/*
 * Builds an output document for a folder by reading Folder.idx and each message file it names one
 * line at a time with ScanMessageLine, with no message store. ConvertFolderLiterally parses each
 * index line into one reused IndexRecord. ParseMessageFileLiterally then scans and finishes that
 * record's file, and AppendRecord adds the record and its fields to the document.
 */
#include "tests/literal_reference.h"

#include "convert/output_document.h"
#include "platform/platform.h"
#include "util/folder_scan.h"
#include "util/line_reader.h"

namespace vellum::test {

std::optional<MessageFields> ParseMessageFileLiterally(IndexRecord& record) {
    std::unique_ptr<platform::InputFile> file = platform::SystemFiles().OpenInput(record.messageFilePath);
    if (!file) return std::nullopt;
    MessageScanState state;
    MessageFields fields;
    ReadBuffer buffer;
    LineReader reader(*file, buffer, 0, file->Status().value_or(platform::FileStatus{}).size);
    std::string line;
    while (reader.ReadLine(line)) {
        // True from ScanMessageLine means the indexed message has ended, so the lines after it go
        // unread.
        if (ScanMessageLine(record, line, state, fields)) break;
    }
    file.reset();
    FinishMessageScan(record, state, fields);
    return fields;
}

LiteralResult ConvertFolderLiterally(const std::string& folderPath) {
    LiteralResult result;
    bool hasIndex = false;
    for (const std::string& name : ListMailFolder(folderPath)) hasIndex = hasIndex || name == "Folder.idx";
    std::unique_ptr<platform::InputFile> index;
    if (hasIndex) index = platform::SystemFiles().OpenInput(folderPath + "Folder.idx");
    if (!index) {
        result.status = RunStatus::IndexUnreadable;
        return result;
    }
    OutputDocument document;
    ReadBuffer buffer;
    LineReader lines(*index, buffer, 0, index->Status().value_or(platform::FileStatus{}).size);
    std::string line;
    IndexRecord record;
    while (lines.ReadLine(line)) {
        // Index lines that ParseIndexLine rejects are skipped without changing the result.
        if (!ParseIndexLine(line, folderPath, record)) continue;
        std::optional<MessageFields> fields = ParseMessageFileLiterally(record);
        // One unopenable message file ends the run, and the records gathered so far never reach
        // result.document.
        if (!fields) {
            result.status = RunStatus::MessageFileUnreadable;
            return result;
        }
        AppendRecord(document, record, *fields);
    }
    result.document = std::move(document);
    return result;
}

}  // namespace vellum::test
