/*
 * Wraps a real file system so that the k-th call of one chosen kind fails, either once or from
 * then on. FaultyFiles counts calls of the armed kind in Strike. The input, output and scratch
 * wrappers it hands out ask Strike before each call and otherwise pass the call on to the real
 * file. Arm comes before a run and Disarm after it. Opens and read errors that fail record their
 * path, so a run's report can be checked against the files that really failed.
 */
#include "tests/faulty_files.h"

namespace vellum::test {

// Gives the kind's name for test messages, and "?" for a value outside the enum.
std::string_view NameOf(FaultKind kind) {
    switch (kind) {
        case FaultKind::Open: return "open";
        case FaultKind::Create: return "create";
        case FaultKind::ReadError: return "read error";
        case FaultKind::ShortRead: return "short read";
        case FaultKind::Write: return "write";
        case FaultKind::NoSpace: return "no space";
        case FaultKind::Flush: return "flush";
        case FaultKind::Rename: return "rename";
        case FaultKind::Scratch: return "scratch";
    }
    return "?";
}

// Disarms first, so the call count, the met flag and the failed paths all start empty for the new
// run.
void FaultyFiles::Arm(FaultKind kind, std::uint64_t k, FaultMode mode) {
    Disarm();
    k_ = k;
    persistent_ = mode == FaultMode::Persistent;
    kind_ = static_cast<int>(kind);
}

void FaultyFiles::Disarm() {
    kind_ = -1;
    calls_ = 0;
    met_ = false;
    std::lock_guard lock(mutex_);
    failedInputs_.clear();
}

std::set<std::string> FaultyFiles::FailedInputs() const {
    std::lock_guard lock(mutex_);
    return failedInputs_;
}

// Only calls of the armed kind are counted. With k_ = 3, transient mode fails only the third such
// call, while persistent mode fails the third and every later one.
bool FaultyFiles::Strike(FaultKind kind) {
    if (kind_.load() != static_cast<int>(kind)) return false;
    const std::uint64_t call = ++calls_;
    const bool fails = persistent_ ? call >= k_ : call == k_;
    if (fails) met_ = true;
    return fails;
}

void FaultyFiles::NoteFailedInput(const std::string& path) {
    std::lock_guard lock(mutex_);
    failedInputs_.insert(path);
}

namespace {

class FaultyInput final : public platform::InputFile {
public:
    FaultyInput(FaultyFiles& faults, std::unique_ptr<platform::InputFile> real, std::string path)
        : faults_(faults), real_(std::move(real)), path_(std::move(path)) {}

    std::optional<std::size_t> ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
        // Only one kind is armed at a time, so each read advances at most one of the two counts.
        if (faults_.Strike(FaultKind::ReadError)) {
            faults_.NoteFailedInput(path_);
            return std::nullopt;
        }
        // Half of what was asked, which a reader must take as no end of the file.
        if (faults_.Strike(FaultKind::ShortRead) && size >= 2) return real_->ReadAt(offset, buffer, size / 2);
        // A one-byte read struck as short still counts as met, but it reads in full.
        return real_->ReadAt(offset, buffer, size);
    }
    std::optional<platform::FileStatus> Status() override { return real_->Status(); }

private:
    FaultyFiles& faults_;
    std::unique_ptr<platform::InputFile> real_;
    std::string path_;
};

class FaultyOutput final : public platform::OutputFile {
public:
    FaultyOutput(FaultyFiles& faults, std::unique_ptr<platform::OutputFile> real)
        : faults_(faults), real_(std::move(real)) {}

    bool Write(const char* data, std::size_t size) override {
        if (faults_.Strike(FaultKind::Write)) return false;
        // The result of the partial real write is ignored: the call reports failure either way.
        if (faults_.Strike(FaultKind::NoSpace)) {
            // The volume fills up part way: what fitted is in the file, the rest is not.
            if (size >= 2) real_->Write(data, size / 2);
            return false;
        }
        return real_->Write(data, size);
    }
    // When struck, the real flush is never called.
    bool Flush() override { return !faults_.Strike(FaultKind::Flush) && real_->Flush(); }
    // The target is left as it was: the real commit is never called.
    bool Commit() override { return !faults_.Strike(FaultKind::Rename) && real_->Commit(); }

private:
    FaultyFiles& faults_;
    std::unique_ptr<platform::OutputFile> real_;
};

class FaultyScratch final : public platform::ScratchFile {
public:
    FaultyScratch(FaultyFiles& faults, std::unique_ptr<platform::ScratchFile> real)
        : faults_(faults), real_(std::move(real)) {}

    // All scratch calls share one count, so the k-th one may be a create, write, rewind or read.
    bool Write(const char* data, std::size_t size) override {
        return !faults_.Strike(FaultKind::Scratch) && real_->Write(data, size);
    }
    bool Rewind() override { return !faults_.Strike(FaultKind::Scratch) && real_->Rewind(); }
    std::optional<std::size_t> Read(char* buffer, std::size_t size) override {
        if (faults_.Strike(FaultKind::Scratch)) return std::nullopt;
        return real_->Read(buffer, size);
    }

private:
    FaultyFiles& faults_;
    std::unique_ptr<platform::ScratchFile> real_;
};

}  // namespace

std::unique_ptr<platform::InputFile> FaultyFiles::OpenInput(const std::string& path) {
    // The path is noted so the test can check that the run reports a file that truly failed.
    if (Strike(FaultKind::Open)) {
        NoteFailedInput(path);
        return nullptr;
    }
    std::unique_ptr<platform::InputFile> real = real_.OpenInput(path);
    // A real open that fails returns null without being counted as met.
    if (!real) return nullptr;
    return std::make_unique<FaultyInput>(*this, std::move(real), path);
}

std::unique_ptr<platform::OutputFile> FaultyFiles::CreateOutput(const std::string& targetPath) {
    // No path is noted here: output faults are checked against the document path.
    if (Strike(FaultKind::Create)) return nullptr;
    std::unique_ptr<platform::OutputFile> real = real_.CreateOutput(targetPath);
    if (!real) return nullptr;
    return std::make_unique<FaultyOutput>(*this, std::move(real));
}

std::unique_ptr<platform::ScratchFile> FaultyFiles::CreateScratch(const std::string& folder) {
    if (Strike(FaultKind::Scratch)) return nullptr;
    std::unique_ptr<platform::ScratchFile> real = real_.CreateScratch(folder);
    if (!real) return nullptr;
    return std::make_unique<FaultyScratch>(*this, std::move(real));
}

}  // namespace vellum::test
