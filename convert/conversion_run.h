// One conversion run: a host mail folder's index and message files to one UTF-8 document.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"

namespace vellum {

// The three process-wide strings a run reads (ANSI byte strings). The conversion command sets
// the first two before every run; outputFolder also comes from the settings and the dialog.
extern std::string currentFolderPath;  // the folder's directory, ending with a separator
extern std::string outputFolder;       // where the document goes
extern std::string outputFileName;     // "<folder name>.REN"

enum class RunStatus {
    Written,                // the whole document was written
    OutputFolderMissing,    // the output folder does not exist (or is empty)
    IndexUnreadable,        // no "Folder.idx" in the folder, or it cannot be opened
    MessageFileUnreadable,  // a record's message file cannot be opened
    OutputUnwritable,       // the document cannot be created, written or completed
};

struct RunOutcome {
    RunStatus status = RunStatus::Written;
    std::string path;                // the path the message names (ANSI bytes)
    std::uint64_t records = 0;       // records written to the document
    std::uint64_t totalRecords = 0;  // records the index holds, once the run has counted them
    std::uint64_t bytesWritten = 0;
    // 0 when the run ended with one of its messages shown as success or missing folder,
    // 1 when it stopped on an error.
    int Result() const;
};

struct RunPaths {
    std::string currentFolderPath;
    std::string outputFolder;
    std::string outputFileName;
};

// Called after each record with the outcome so far (records of all, and bytes, written).
using RunProgress = std::function<void(const RunOutcome& soFar)>;

// How the run reads a folder, and how much of it it holds in memory at a time.
struct RunLimits {
    std::size_t bodyBytes = 8 << 20;        // a longer body goes on in a scratch file
    std::size_t readBufferBytes = 1 << 20;  // read at a time, into one buffer per thread
    std::size_t lineBytes = 1 << 20;        // a longer line is converted piece by piece, not held
    std::size_t threads = 0;                // worker threads converting records; 0: one per core
    std::size_t batchRecords = 64;          // records handed to a worker thread at a time
    // The decoded mode: every message shown as a mail reader shows it (MIME parts, transfer
    // encodings and charsets decoded straight to Unicode), not by the line rules.
    bool decoded = false;
};

// The run on explicit paths, through `files`; shows nothing. The caller reports the outcome.
RunOutcome ConvertFolder(const RunPaths& paths, const RunProgress& progress = {}, const RunLimits& limits = {},
                         platform::FileSystem& files = platform::SystemFiles());

// The user-visible message of an outcome: text (without the path) and caption, in UTF-8.
struct OutcomeMessage {
    const char* textUtf8;     // e.g. "出力しました。\n"; the path follows it directly
    const char* captionUtf8;  // "エラー" or "ベラムテキスト変換(UTF-8)"
};
OutcomeMessage MessageFor(RunStatus status);

// The run on the three process-wide strings, showing its message in a message box (ANSI texts).
// Returns RunOutcome::Result().
int ConversionRun(const RunLimits& limits = {});

}  // namespace vellum

namespace vellum {

// The conversion command's two path rules. The folder path: dataFolder, a separator unless
// dataFolder is empty or ends with one, then currentFolder unchanged.
std::string JoinFolderPath(const std::string& dataFolder, const std::string& currentFolder);
// The document's name: the folder path's last component (a trailing separator is part of it),
// every "\" byte removed, then ".REN".
std::string OutputFileNameFor(const std::string& folderPath);

}  // namespace vellum
