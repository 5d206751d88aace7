// Every call a run makes to its files, failing in turn: for each kind of fault, the first call of
// that kind fails, then the second, and so on until a run completes without meeting the failing
// call; once failing that call only, once failing every call from it on. Each run must write the
// whole document exactly as a run without faults does, or report the fault as the user is told
// it (the unreadable index or message file and its path, or the document that cannot be
// written), leaving an older document as it was and nothing else in the output folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

#include "convert/conversion_run.h"
#include "platform/platform.h"
#include "tests/fault_folders.h"
#include "tests/faulty_files.h"
#include "tests/test_folder.h"

namespace vellum {
namespace {

using test::FaultKind;
using test::FaultMode;
using test::FaultyFiles;
using test::kDocumentName;
using test::kOldDocument;
using test::ScratchDir;

// No folder here needs nearly so many calls: a run that never stops meeting its fault is a fault.
constexpr std::uint64_t kMostRuns = 20000;

RunLimits Limits(std::size_t bodyBytes, std::size_t readBufferBytes, std::size_t threads, std::size_t batchRecords) {
    RunLimits limits;
    limits.bodyBytes = bodyBytes;
    limits.readBufferBytes = readBufferBytes;
    limits.threads = threads;
    limits.batchRecords = batchRecords;
    return limits;
}

struct FolderCase {
    const char* name;
    void (*write)(const ScratchDir& mail);
    RunLimits limits;
    bool spills;  // bodies or batches go to scratch files
};

constexpr std::size_t kWholeBodies = 8 << 20;
// A few bytes read at a time, so that every part of every file takes reads of its own. Under
// Wine every call costs far more: there the buffers are larger and the cases fewer.
#ifdef _WIN32
const FolderCase kFolderCases[] = {
    {"OneRecord", test::WriteOneRecordFolder, Limits(kWholeBodies, 48, 1, 64), false},
    {"ManyRecordsTwoThreads", test::WriteManyRecordsFolder, Limits(kWholeBodies, 160, 2, 3), false},
    {"LongBodiesInScratchFiles", test::WriteLongBodiesFolder, Limits(24, 160, 2, 2), true},
    {"BatchesInScratchFiles", test::WriteManyRecordsFolder, Limits(100, 160, 2, 3), true},
};
#else
const FolderCase kFolderCases[] = {
    {"OneRecord", test::WriteOneRecordFolder, Limits(kWholeBodies, 16, 1, 64), false},
    {"ManyRecordsOneThreadBatchesOfOne", test::WriteManyRecordsFolder, Limits(kWholeBodies, 24, 1, 1), false},
    {"ManyRecordsTwoThreadsBatchesOfThree", test::WriteManyRecordsFolder, Limits(kWholeBodies, 16, 2, 3), false},
    {"ManyRecordsTwoThreadsBatchesOfTwo", test::WriteManyRecordsFolder, Limits(kWholeBodies, 7, 2, 2), false},
    {"LongBodiesInScratchFiles", test::WriteLongBodiesFolder, Limits(24, 32, 2, 2), true},
    {"LongBodiesOneThread", test::WriteLongBodiesFolder, Limits(10, 64, 1, 1), true},
    // Short bodies, but more than a batch may hold in memory: the batch's bytes wait in a scratch file.
    {"BatchesInScratchFiles", test::WriteManyRecordsFolder, Limits(100, 32, 2, 3), true},
};
#endif

void PrintTo(const FolderCase& folder, std::ostream* os) { *os << folder.name; }

class FaultInjectionTest : public ::testing::TestWithParam<FolderCase>, protected test::RunFolders {
protected:
    std::string IndexPath() const { return mail.Folder() + "Folder.idx"; }

    // What is wrong with a run's outcome and what it left; "" when nothing is.
    std::string Problem(FaultKind kind, const RunOutcome& outcome, bool met, const std::set<std::string>& failedInputs,
                        const std::string& expected) const {
        const std::string listing = out.Listing();
        if (listing != std::string(kDocumentName) + "\n") return "the output folder holds:\n" + listing;
        const std::string document = out.Read(kDocumentName);
        if (outcome.status == RunStatus::Written) {
            if (outcome.path != DocumentPath()) return "written, but to " + outcome.path;
            if (document != expected) return "written, but another document:\n" + document;
            return "";
        }
        if (document != kOldDocument) return "not written, but the old document changed to:\n" + document;
        if (!met)
            return "no fault met, but not written (status " + std::to_string(static_cast<int>(outcome.status)) + ")";
        switch (kind) {
            case FaultKind::ShortRead: return "a short read stopped the run";
            case FaultKind::Open:
            case FaultKind::ReadError:
                if (failedInputs.count(outcome.path) == 0) return "reported " + outcome.path + ", which did not fail";
                if (outcome.status == RunStatus::IndexUnreadable && outcome.path == IndexPath()) return "";
                if (outcome.status == RunStatus::MessageFileUnreadable && outcome.path != IndexPath()) return "";
                return "status " + std::to_string(static_cast<int>(outcome.status)) + " for " + outcome.path;
            default:
                if (outcome.status != RunStatus::OutputUnwritable) {
                    return "status " + std::to_string(static_cast<int>(outcome.status)) + " for a fault of the output";
                }
                if (outcome.path != DocumentPath()) return "the output reported as " + outcome.path;
                return "";
        }
    }
};

TEST_P(FaultInjectionTest, EachFailingCallEndsInTheWholeDocumentOrItsReport) {
    const FolderCase& folder = GetParam();
    folder.write(mail);
    // The document as the usual run writes it, through the system's files.
    const RunOutcome clean = ConvertFolder(Paths());
    ASSERT_EQ(clean.status, RunStatus::Written);
    ASSERT_GT(clean.records, 0u);
    const std::string expected = out.Read(kDocumentName);

    FaultyFiles files;
    for (const FaultKind kind : test::kAllFaultKinds) {
        for (const FaultMode mode : {FaultMode::Transient, FaultMode::Persistent}) {
            const char* modeName = mode == FaultMode::Transient ? "transient" : "persistent";
            std::uint64_t runs = 0, written = 0;
            for (std::uint64_t k = 1;; ++k) {
                ASSERT_LT(k, kMostRuns) << test::NameOf(kind) << " " << modeName
                                        << ": the run never gets past its fault";
                out.Write(kDocumentName, kOldDocument);
                files.Arm(kind, k, mode);
                const RunOutcome outcome = ConvertFolder(Paths(), {}, folder.limits, files);
                const bool met = files.Met();
                const std::string problem = Problem(kind, outcome, met, files.FailedInputs(), expected);
                files.Disarm();
                ++runs;
                if (outcome.status == RunStatus::Written) ++written;
                if (!problem.empty()) {
                    ADD_FAILURE() << test::NameOf(kind) << " " << modeName << ", call " << k << " failing: " << problem;
                    break;
                }
                if (!met) break;
            }
            // The last run met no fault and wrote the document: each call of the kind was tried. A
            // kind the folder's run must meet but never did would leave its faults untried.
            if (kind != FaultKind::Scratch || folder.spills) {
                EXPECT_GE(runs, 2u) << test::NameOf(kind) << " " << modeName << ": no call of this kind was made";
            }
            std::printf("%-38s %-10s %-10s %5llu runs, %5llu written\n", folder.name,
                        std::string(test::NameOf(kind)).c_str(), modeName, static_cast<unsigned long long>(runs),
                        static_cast<unsigned long long>(written));
        }
    }
    std::fflush(stdout);
}

INSTANTIATE_TEST_SUITE_P(Folders, FaultInjectionTest, ::testing::ValuesIn(kFolderCases),
                         [](const ::testing::TestParamInfo<FolderCase>& param) {
                             return std::string(param.param.name);
                         });

// ---- files that change between the first pass over them and the reading of their records ----

enum class Change {
    Cut,      // cut to a third of its size, as a program compacting the folder leaves it
    Grow,     // its bytes appended once more, as the mail client adds records and messages
    Replace,  // another file renamed over it
};

// Changes one file on disk when a run begins to read it a second time (the first pass over it,
// which the run plans from, is done): the next read goes to the changed file.
class ChangingFiles final : public platform::FileSystem {
public:
    ChangingFiles(std::string path, Change change) : path_(std::move(path)), change_(change) {}

    std::unique_ptr<platform::InputFile> OpenInput(const std::string& path) override {
        std::unique_ptr<platform::InputFile> real = platform::SystemFiles().OpenInput(path);
        if (!real || path != path_) return real;
        return std::make_unique<Input>(*this, std::move(real));
    }
    std::unique_ptr<platform::OutputFile> CreateOutput(const std::string& targetPath) override {
        return platform::SystemFiles().CreateOutput(targetPath);
    }
    std::unique_ptr<platform::ScratchFile> CreateScratch(const std::string& folder) override {
        return platform::SystemFiles().CreateScratch(folder);
    }
    // True once the file has been changed as asked.
    bool Changed() const { return changed_ && !failed_; }

private:
    class Input final : public platform::InputFile {
    public:
        Input(ChangingFiles& files, std::unique_ptr<platform::InputFile> real)
            : files_(files), real_(std::move(real)) {}
        std::optional<std::size_t> ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
            files_.BeforeRead(offset);
            const std::optional<std::size_t> n = real_->ReadAt(offset, buffer, size);
            if (n) files_.AfterRead(offset + *n);
            return n;
        }
        std::optional<platform::FileStatus> Status() override { return real_->Status(); }

    private:
        ChangingFiles& files_;
        std::unique_ptr<platform::InputFile> real_;
    };

    void BeforeRead(std::uint64_t offset) {
        std::lock_guard lock(mutex_);
        if (changed_ || offset >= furthest_) return;
        changed_ = true;
        // Errors as values: an exception thrown here would pass through the run as its own.
        std::error_code error;
        const auto size = std::filesystem::file_size(path_, error);
        switch (change_) {
            case Change::Cut: std::filesystem::resize_file(path_, size / 3, error); break;
            case Change::Grow: {
                // The file once more: read on, it would give more records, or a longer last message.
                const std::string bytes = test::ReadFileBytes(path_);
                std::ofstream(path_, std::ios::binary | std::ios::app) << bytes;
                break;
            }
            case Change::Replace: {
                const std::string other = path_ + ".new";
                std::ofstream(other, std::ios::binary) << std::string(static_cast<std::size_t>(size), 'x');
                std::filesystem::rename(other, path_, error);
                break;
            }
        }
        failed_ = static_cast<bool>(error);
    }
    void AfterRead(std::uint64_t end) {
        std::lock_guard lock(mutex_);
        furthest_ = std::max(furthest_, end);
    }

    const std::string path_;
    const Change change_;
    std::mutex mutex_;
    std::uint64_t furthest_ = 0;
    bool changed_ = false;
    bool failed_ = false;
};

struct ChangeCase {
    const char* name;
    const char* file;  // in the mail folder
    Change change;
    std::size_t threads;
};

void PrintTo(const ChangeCase& change, std::ostream* os) { *os << change.name; }

const ChangeCase kChangeCases[] = {
    {"IndexCut", "Folder.idx", Change::Cut, 1},
    {"IndexCutTwoThreads", "Folder.idx", Change::Cut, 2},
    {"IndexGrown", "Folder.idx", Change::Grow, 2},
    {"MessageFileCut", "00002.bmf", Change::Cut, 1},
    {"MessageFileCutTwoThreads", "00002.bmf", Change::Cut, 2},
    {"MessageFileGrown", "00002.bmf", Change::Grow, 1},
    {"MessageFileGrownTwoThreads", "00002.bmf", Change::Grow, 2},
#ifndef _WIN32  // Windows lets no file be renamed over one that is open
    {"MessageFileReplaced", "00002.bmf", Change::Replace, 1},
    {"MessageFileReplacedTwoThreads", "00002.bmf", Change::Replace, 2},
#endif
};

class ChangingFileTest : public ::testing::TestWithParam<ChangeCase>, protected test::RunFolders {};

// A run reads each file as it first saw it: a file grown since gives the same document, one
// that has become shorter or another file is reported as unreadable, and nothing is written.
TEST_P(ChangingFileTest, AFileChangedAfterItsFirstPassIsReadAsItWasOrReported) {
    const ChangeCase& c = GetParam();
    test::WriteManyRecordsFolder(mail);
    ASSERT_EQ(ConvertFolder(Paths()).status, RunStatus::Written);
    const std::string expected = out.Read(kDocumentName);
    out.Write(kDocumentName, kOldDocument);

    const std::string path = mail.Folder() + c.file;
    ChangingFiles files(path, c.change);
    RunLimits limits = Limits(kWholeBodies, 16, c.threads, 2);
    const RunOutcome outcome = ConvertFolder(Paths(), {}, limits, files);
    ASSERT_TRUE(files.Changed()) << "the run never read the file a second time, or it could not be changed";
    EXPECT_EQ(out.Listing(), std::string(kDocumentName) + "\n");
    const std::string document = out.Read(kDocumentName);
    const bool isIndex = std::string_view(c.file) == "Folder.idx";
    switch (c.change) {
        case Change::Grow:
            EXPECT_EQ(outcome.status, RunStatus::Written) << outcome.path;
            EXPECT_EQ(document, expected);
            break;
        case Change::Cut:
            EXPECT_EQ(outcome.status, isIndex ? RunStatus::IndexUnreadable : RunStatus::MessageFileUnreadable);
            EXPECT_EQ(outcome.path, path);
            EXPECT_EQ(document, kOldDocument);
            break;
        case Change::Replace:
            // The store that keeps the file open reads it on as it was; one that opens it anew
            // meets another file.
            if (outcome.status == RunStatus::Written) {
                EXPECT_EQ(document, expected);
            } else {
                EXPECT_EQ(outcome.status, RunStatus::MessageFileUnreadable);
                EXPECT_EQ(outcome.path, path);
                EXPECT_EQ(document, kOldDocument);
            }
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangingFileTest, ::testing::ValuesIn(kChangeCases),
                         [](const ::testing::TestParamInfo<ChangeCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace vellum
