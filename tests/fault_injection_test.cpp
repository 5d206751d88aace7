// Every call a run makes to its files, failing in turn: for each kind of fault, the first call of
// that kind fails, then the second, and so on until a run completes without meeting the failing
// call; once failing that call only, once failing every call from it on. Each run must write the
// whole document exactly as a run without faults does, or report the fault as the user is told
// it (the unreadable index or message file and its path, or the document that cannot be
// written), leaving an older document as it was and nothing else in the output folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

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
using test::ScratchDir;

constexpr const char* kDocumentName = "inbox.REN";
constexpr const char* kOldDocument = "the document of an earlier run\r\n";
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

class FaultInjectionTest : public ::testing::TestWithParam<FolderCase> {
protected:
    ScratchDir mail;
    ScratchDir out;

    RunPaths Paths() const { return {mail.Folder(), out.Path().string(), kDocumentName}; }
    std::string DocumentPath() const { return platform::JoinPath(out.Path().string(), kDocumentName); }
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
        if (!met) return "no fault met, but not written (status " + std::to_string(static_cast<int>(outcome.status)) + ")";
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
                ASSERT_LT(k, kMostRuns) << test::NameOf(kind) << " " << modeName << ": the run never gets past its fault";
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
            std::printf("%-38s %-10s %-10s %5llu runs, %5llu written\n", folder.name, std::string(test::NameOf(kind)).c_str(),
                        modeName, static_cast<unsigned long long>(runs), static_cast<unsigned long long>(written));
        }
    }
    std::fflush(stdout);
}

INSTANTIATE_TEST_SUITE_P(Folders, FaultInjectionTest, ::testing::ValuesIn(kFolderCases),
                         [](const ::testing::TestParamInfo<FolderCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vellum
