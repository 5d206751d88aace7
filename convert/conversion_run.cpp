#include "convert/conversion_run.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "convert/index_reader.h"
#include "convert/message_store.h"
#include "convert/output_document.h"
#include "platform/platform.h"
#include "util/folder_scan.h"
#include "util/line_reader.h"
#include "util/strings.h"
#include "util/worker_threads.h"

namespace vellum {

std::string currentFolderPath;
std::string outputFolder;
std::string outputFileName;

int RunOutcome::Result() const {
    return status == RunStatus::Written || status == RunStatus::OutputFolderMissing ? 0 : 1;
}

OutcomeMessage MessageFor(RunStatus status) {
    static constexpr const char* kError = "エラー";
    switch (status) {
        case RunStatus::Written: return {"出力しました。\n", "ベラムテキスト変換(UTF-8)"};
        case RunStatus::OutputFolderMissing: return {"出力フォルダが存在しません。\n", kError};
        case RunStatus::IndexUnreadable: return {"インデックスファイルを開けません。\n", kError};
        case RunStatus::MessageFileUnreadable: return {"メールファイルを開けません。\n", kError};
        case RunStatus::OutputUnwritable: return {"出力ファイルを書き込めません。\n", kError};
    }
    return {"", kError};
}

std::string JoinFolderPath(const std::string& dataFolder, const std::string& currentFolder) {
    return platform::JoinPath(dataFolder, currentFolder);
}

std::string OutputFileNameFor(const std::string& folderPath) {
    std::string name = platform::LastPathComponent(folderPath);
    ReplaceAll(name, "\\", "");
    return name + ".REN";
}

namespace {

// Records converted together on one worker thread, and the part of the document they give.
struct RecordBatch {
    std::vector<IndexRecord> records;
    // The batch's bytes in order: each piece is its scratch file's content, if any, then `bytes`.
    struct Piece {
        std::unique_ptr<platform::ScratchFile> file;
        std::string bytes;
    };
    std::vector<Piece> pieces;
    std::size_t converted = 0;  // fewer than all when a record's message file cannot be read
    bool outputFailed = false;  // a scratch file could not be written
    bool outOfMemory = false;

    void Finish() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        finished_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [this] { return done_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
};

// The memory a batch's records usually need, reserved at once.
constexpr std::size_t kBatchBytes = 1 << 20;

// More than `heldBytes` of a piece go on in its scratch file, so that a batch of long messages
// holds no more memory than one long body.
void HoldAtMost(RecordBatch& batch, std::size_t heldBytes, const std::string& scratchFolder,
                platform::FileSystem& files) {
    RecordBatch::Piece& piece = batch.pieces.back();
    if (piece.bytes.size() < heldBytes) return;
    if (!piece.file) piece.file = files.CreateScratch(scratchFolder);
    if (!piece.file || !piece.file->Write(piece.bytes.data(), piece.bytes.size())) {
        batch.outputFailed = true;
        return;
    }
    piece.bytes.clear();
}

// On a worker thread: the batch's records in order, up to the first whose message file cannot
// be read. `keepOutput` is false when the document could not even be created: the records are
// still read, so that an unreadable message file is reported first, as it would be met first.
void ConvertBatch(RecordBatch& batch, MessageStore& store, bool keepOutput, std::size_t heldBytes,
                  const std::string& scratchFolder, platform::FileSystem& files) {
    try {
        // Room for a batch of messages of common size from the start, not grown to it by copies
        // (unless the batch came with an earlier batch's buffer).
        if (batch.pieces.empty()) batch.pieces.emplace_back().bytes.reserve(std::min(heldBytes, kBatchBytes));
        for (IndexRecord& record : batch.records) {
            std::optional<MessageFields> fields = ParseMessageFile(record, store);
            if (!fields) break;
            ++batch.converted;
            if (!keepOutput || batch.outputFailed) continue;
            if (fields->spillFailed) {
                batch.outputFailed = true;
                continue;
            }
            if (!fields->spilledBody) {
                AppendRecord(batch.pieces.back().bytes, record, *fields);
                store.Recycle(std::move(fields->body));
            } else {
                AppendRecordHeader(batch.pieces.back().bytes, record, *fields);
                batch.pieces.push_back({std::move(fields->spilledBody), std::move(fields->body)});
            }
            HoldAtMost(batch, heldBytes, scratchFolder, files);
        }
    } catch (...) {
        // Out of memory, or a string past its largest size on a 32-bit system: the run ends as
        // the document could not be completed. Nothing may leave a worker thread.
        batch.outOfMemory = true;
    }
    batch.Finish();
}

// On the run's own thread, in record order.
bool WriteBatch(platform::OutputFile& output, RecordBatch& batch, std::uint64_t& written) {
    std::string chunk;
    for (RecordBatch::Piece& piece : batch.pieces) {
        if (piece.file) {
            if (!piece.file->Rewind()) return false;
            chunk.resize(1 << 20);
            for (;;) {
                const std::optional<std::size_t> n = piece.file->Read(chunk.data(), chunk.size());
                if (!n) return false;
                if (*n == 0) break;
                if (!output.Write(chunk.data(), *n)) return false;
                written += *n;
            }
        }
        if (!output.Write(piece.bytes.data(), piece.bytes.size())) return false;
        written += piece.bytes.size();
        // Scratch files and long bodies go as soon as they are written; the first piece's buffer
        // may serve a later batch.
        piece.file.reset();
        if (&piece != &batch.pieces.front()) piece.bytes = std::string();
    }
    return true;
}

// The folder's index, opened, with its size as the run first saw it: the run reads the file as
// it was then, and fails if it becomes shorter.
struct OpenIndex {
    std::unique_ptr<platform::InputFile> file;
    std::uint64_t size = 0;
};

// "Folder.idx", exactly so spelled (the host writes it so), among the folder's files.
std::optional<OpenIndex> OpenFolderIndex(const std::string& folderPath, platform::FileSystem& files) {
    const std::vector<std::string> names = ListMailFolder(folderPath);
    if (std::find(names.begin(), names.end(), "Folder.idx") == names.end()) return std::nullopt;
    OpenIndex index;
    index.file = files.OpenInput(folderPath + "Folder.idx");
    if (!index.file) return std::nullopt;
    const std::optional<platform::FileStatus> status = index.file->Status();
    if (!status) return std::nullopt;
    index.size = status->size;
    return index;
}

// What a first pass over the index tells: the message files in the order the index first names
// them (so that each file's index can be built ahead of its records), and how many records
// there are (for progress). Nothing when the index cannot be read to its end.
struct IndexPlan {
    std::vector<std::string> messageFiles;
    std::uint64_t records = 0;
};

std::optional<IndexPlan> PlanRun(OpenIndex& index, const std::string& folderPath, ReadBuffer& buffer) {
    IndexPlan plan;
    LineReader lines(*index.file, buffer, 0, index.size);
    std::unordered_set<std::string> named;
    // Records of one file mostly follow one another: a file like the last one is known already.
    std::string lastFile;
    std::string_view line;
    while (lines.ReadLine(line)) {
        std::optional<std::string> path = MessageFilePathOf(line, folderPath);
        if (!path) continue;
        ++plan.records;
        if (*path == lastFile) continue;
        lastFile = *path;
        if (named.insert(*path).second) plan.messageFiles.push_back(std::move(*path));
    }
    if (lines.Failed()) return std::nullopt;
    return plan;
}

// The records of one run through worker threads: this thread reads the index and hands out
// batches of records; each worker converts its batches with a store of its own (the files'
// indexes are shared); the batches' bytes go into the document in record order.
class RecordPipeline {
public:
    RecordPipeline(const RunPaths& paths, const RunLimits& limits, platform::FileSystem& files,
                   platform::OutputFile* output, const RunProgress& progress, RunOutcome& outcome)
        : paths_(paths),
          limits_(limits),
          files_(&files),
          output_(output),
          progress_(progress),
          outcome_(outcome),
          workers_(WorkerCount(limits.threads),
                   [locale = platform::CurrentThreadLocale()] { platform::UseThreadLocale(locale); }),
          batchRecords_(std::max<std::size_t>(1, limits.batchRecords)),
          maxInFlight_(3 * workers_.Slots()) {
        const auto indexes = std::make_shared<FileIndexes>();
        for (std::size_t i = 0; i < workers_.Slots(); ++i) {
            stores_.emplace_back(paths.outputFolder, limits.bodyBytes, limits.readBufferBytes, indexes, files,
                                 limits.decoded, limits.lineBytes);
        }
        batch_ = NewBatch();
    }

    // Builds the indexes of the first `count` message files of the plan on the workers, ahead
    // of their records.
    void PrepareUpTo(const std::vector<std::string>& messageFiles, std::size_t count) {
        for (; prepared_ < std::min(count, messageFiles.size()); ++prepared_) {
            // The path goes with the task: a task may still run while the run returns early.
            workers_.Post([stores = &stores_, path = messageFiles[prepared_]](std::size_t worker) {
                try {
                    (*stores)[worker].Prepare(path);
                } catch (...) {
                    // The record that needs the index tries again and reports it.
                }
            });
        }
    }

    // One record, in index order. False when the run has ended on an unreadable message file.
    bool Add(IndexRecord& record) {
        batch_->records.push_back(std::move(record));
        if (!spareRecords_.empty()) {
            record = std::move(spareRecords_.back());
            spareRecords_.pop_back();
        }
        if (batch_->records.size() >= batchRecords_) Post();
        while (inFlight_.size() > maxInFlight_) {
            if (!WriteOldest()) return false;
        }
        return true;
    }

    // Every record handed in, converted and written. False as for Add.
    bool Finish() {
        if (!batch_->records.empty()) Post();
        while (!inFlight_.empty()) {
            if (!WriteOldest()) return false;
        }
        return true;
    }

    bool OutputGood() const { return outputGood_; }

private:
    std::shared_ptr<RecordBatch> NewBatch() {
        auto made = std::make_shared<RecordBatch>();
        made->records.reserve(batchRecords_);
        if (spareBytes_) {
            made->pieces.emplace_back().bytes = std::move(*spareBytes_);
            spareBytes_.reset();
        }
        return made;
    }

    // A written batch's first buffer, emptied, for the next batch: on Windows a block of a
    // megabyte comes fresh from the system at every allocation, and the first writes into fresh
    // pages cost more than the conversion's own writes (a third of the run under Wine).
    void KeepBuffer(RecordBatch& written) {
        if (spareBytes_ || written.pieces.empty()) return;
        std::string& bytes = written.pieces.front().bytes;
        if (bytes.capacity() > 4 * kBatchBytes) return;  // an outsized one goes back
        bytes.clear();
        spareBytes_ = std::move(bytes);
    }

    void Post() {
        workers_.Post([stores = &stores_, files = files_, keep = output_ != nullptr, held = limits_.bodyBytes,
                       folder = paths_.outputFolder, posted = batch_](std::size_t worker) {
            ConvertBatch(*posted, (*stores)[worker], keep, held, folder, *files);
        });
        inFlight_.push_back(std::move(batch_));
        batch_ = NewBatch();
    }

    // The oldest batch into the document. False when the run ends on an unreadable message file.
    bool WriteOldest() {
        RecordBatch& oldest = *inFlight_.front();
        oldest.Wait();
        if (oldest.outOfMemory) throw std::bad_alloc();
        if (outputGood_) {
            outputGood_ = !oldest.outputFailed && WriteBatch(*output_, oldest, outcome_.bytesWritten);
        }
        for (std::size_t i = 0; i < oldest.converted; ++i) {
            ++outcome_.records;
            if (progress_) progress_(outcome_);
        }
        if (oldest.converted < oldest.records.size()) {
            outcome_.status = RunStatus::MessageFileUnreadable;
            outcome_.path = oldest.records[oldest.converted].messageFilePath;
            return false;
        }
        // Records of batches written go back to the reading of the index, which fills their
        // strings again: a record's dozen strings are then not allocated and freed for every line.
        for (IndexRecord& done : oldest.records) spareRecords_.push_back(std::move(done));
        KeepBuffer(oldest);
        inFlight_.pop_front();
        return true;
    }

    const RunPaths& paths_;
    const RunLimits& limits_;
    platform::FileSystem* files_;
    platform::OutputFile* output_;  // null when the document could not even be created
    const RunProgress& progress_;
    RunOutcome& outcome_;
    bool outputGood_ = output_ != nullptr;
    // The stores outlive the threads that use them: declared before the workers.
    std::vector<MessageStore> stores_;
    WorkerThreads workers_;
    const std::size_t batchRecords_;
    const std::size_t maxInFlight_;
    std::shared_ptr<RecordBatch> batch_;
    std::deque<std::shared_ptr<RecordBatch>> inFlight_;
    std::vector<IndexRecord> spareRecords_;
    std::optional<std::string> spareBytes_;
    std::size_t prepared_ = 0;
};

RunOutcome ConvertFolderOrThrow(const RunPaths& paths, const RunProgress& progress, const RunLimits& limits,
                                platform::FileSystem& files) {
    RunOutcome outcome;
    const auto ended = [&outcome](RunStatus status, std::string path) {
        outcome.status = status;
        outcome.path = std::move(path);
        return outcome;
    };
    if (!platform::PathExists(paths.outputFolder)) return ended(RunStatus::OutputFolderMissing, paths.outputFolder);

    const std::string indexPath = paths.currentFolderPath + "Folder.idx";
    std::optional<OpenIndex> index = OpenFolderIndex(paths.currentFolderPath, files);
    if (!index) return ended(RunStatus::IndexUnreadable, indexPath);
    ReadBuffer indexBuffer(limits.readBufferBytes);
    std::optional<IndexPlan> plan = PlanRun(*index, paths.currentFolderPath, indexBuffer);
    if (!plan) return ended(RunStatus::IndexUnreadable, indexPath);
    outcome.totalRecords = plan->records;

    // The document goes to a temporary file as it grows and replaces the target only once it is
    // complete. One that cannot be created still lets the records be read, so that an
    // unreadable message file is reported first, as it would be met first.
    const std::string outputFilePath = platform::JoinPath(paths.outputFolder, paths.outputFileName);
    std::unique_ptr<platform::OutputFile> output;
    if (outputFilePath.size() <= platform::kMaxPath) output = files.CreateOutput(outputFilePath);

    RecordPipeline pipeline(paths, limits, files, output.get(), progress, outcome);
    LineReader lines(*index->file, indexBuffer, 0, index->size);
    std::unordered_set<std::string> named;
    std::string lastFile;
    std::string_view line;
    IndexRecord record;
    while (lines.ReadLine(line)) {
        if (!ParseIndexLine(line, paths.currentFolderPath, record)) continue;
        // When the records of a file begin, the next file's index is built on another thread.
        if (record.messageFilePath != lastFile) {
            lastFile = record.messageFilePath;
            if (named.insert(record.messageFilePath).second) pipeline.PrepareUpTo(plan->messageFiles, named.size() + 1);
        }
        if (!pipeline.Add(record)) return outcome;
    }
    if (lines.Failed()) return ended(RunStatus::IndexUnreadable, indexPath);
    index.reset();
    if (!pipeline.Finish()) return outcome;

    if (!pipeline.OutputGood() || !output->Flush()) return ended(RunStatus::OutputUnwritable, outputFilePath);
    // Made before the commit: once the document has replaced the old one, nothing may fail (an
    // allocation would report a document not written that is in place).
    RunOutcome written = outcome;
    written.status = RunStatus::Written;
    written.path = outputFilePath;
    if (!output->Commit()) return ended(RunStatus::OutputUnwritable, outputFilePath);
    return written;
}

}  // namespace

RunOutcome ConvertFolder(const RunPaths& paths, const RunProgress& progress, const RunLimits& limits,
                         platform::FileSystem& files) {
    try {
        return ConvertFolderOrThrow(paths, progress, limits, files);
    } catch (const std::bad_alloc&) {
        // Out of memory (a huge line in a 32-bit process): the document cannot be completed.
        // Everything the run held is released by now, the temporary file included.
        RunOutcome outcome;
        outcome.status = RunStatus::OutputUnwritable;
        try {
            outcome.path = platform::JoinPath(paths.outputFolder, paths.outputFileName);
        } catch (const std::bad_alloc&) {
            outcome.path.clear();
        }
        return outcome;
    }
}

int ConversionRun(const RunLimits& limits) {
    const RunOutcome outcome = ConvertFolder({currentFolderPath, outputFolder, outputFileName}, {}, limits);
    const OutcomeMessage message = MessageFor(outcome.status);
    platform::ShowMessage(message.textUtf8, outcome.path, message.captionUtf8);
    return outcome.Result();
}

}  // namespace vellum
