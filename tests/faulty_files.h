// A file system for tests that wraps another (the system's) and makes the k-th call of one kind
// fail: that call only (transient) or every call of the kind from the k-th on (persistent), as
// disks, networks and full volumes do. Calls are counted across all threads of a run.
//
// Reads are positional (ReadAt): there is no mapped view of a file to lose, so there is no fault
// kind for one.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vellum::test {

enum class FaultKind {
    Open,       // OpenInput gives nothing
    Create,     // CreateOutput gives nothing
    ReadError,  // InputFile::ReadAt gives nothing
    ShortRead,  // InputFile::ReadAt gives fewer bytes than asked (at least 1): no failure at all
    Write,      // OutputFile::Write fails, writing nothing
    NoSpace,    // OutputFile::Write writes the first part of its bytes, then fails
    Flush,      // OutputFile::Flush fails
    Rename,     // OutputFile::Commit fails without replacing the target
    Scratch,    // CreateScratch gives nothing, or a scratch file's Write, Rewind or Read fails
};
inline constexpr FaultKind kAllFaultKinds[] = {
    FaultKind::Open,    FaultKind::Create, FaultKind::ReadError, FaultKind::ShortRead, FaultKind::Write,
    FaultKind::NoSpace, FaultKind::Flush,  FaultKind::Rename,    FaultKind::Scratch,
};
std::string_view NameOf(FaultKind kind);

enum class FaultMode { Transient, Persistent };

class FaultyFiles final : public platform::FileSystem {
public:
    explicit FaultyFiles(platform::FileSystem& real = platform::SystemFiles()) : real_(real) {}

    // From now on call `k` (1 for the first) of `kind` fails, in `mode`; the counts start again.
    void Arm(FaultKind kind, std::uint64_t k, FaultMode mode);
    // No call fails; the counts start again.
    void Disarm();
    // True when a call failed (or, for ShortRead, came short) since the last Arm.
    bool Met() const { return met_.load(); }
    // Calls of the armed kind since the last Arm or Disarm.
    std::uint64_t Calls() const { return calls_.load(); }
    // The input files (paths as opened) whose open or read failed since the last Arm: a run may
    // report only these as unreadable.
    std::set<std::string> FailedInputs() const;

    std::unique_ptr<platform::InputFile> OpenInput(const std::string& path) override;
    std::unique_ptr<platform::OutputFile> CreateOutput(const std::string& targetPath) override;
    std::unique_ptr<platform::ScratchFile> CreateScratch(const std::string& folder) override;

    // For the wrapped files: true when this call of `kind` is to fail; the call counts either way.
    bool Strike(FaultKind kind);
    void NoteFailedInput(const std::string& path);

private:
    platform::FileSystem& real_;
    std::atomic<int> kind_{-1};  // the armed kind, -1 when none
    std::atomic<std::uint64_t> k_{0};
    std::atomic<bool> persistent_{false};
    std::atomic<std::uint64_t> calls_{0};
    std::atomic<bool> met_{false};
    mutable std::mutex mutex_;
    std::set<std::string> failedInputs_;
};

}  // namespace vellum::test
