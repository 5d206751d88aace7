// A file held in memory, read through the same interface as files on disk: for tests and
// benchmarks of line reading without the system's reads.
#pragma once
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace vellum {

class MemoryFile final : public platform::InputFile {
public:
    // `mostPerRead`: the most bytes one read gives (0: all asked for), to make reads come short
    // as the system's may.
    explicit MemoryFile(std::string bytes, std::size_t mostPerRead = 0)
        : bytes_(std::move(bytes)), mostPerRead_(mostPerRead) {}
    std::optional<std::size_t> ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
        if (offset >= bytes_.size()) return 0;
        std::size_t n = std::min<std::size_t>(size, bytes_.size() - static_cast<std::size_t>(offset));
        if (mostPerRead_ != 0) n = std::min(n, mostPerRead_);
        std::memcpy(buffer, bytes_.data() + offset, n);
        return n;
    }
    std::optional<platform::FileStatus> Status() override { return platform::FileStatus{bytes_.size(), {}}; }
    std::size_t Size() const { return bytes_.size(); }
    // Makes the file shorter, as a program compacting it would.
    void Truncate(std::size_t size) { bytes_.resize(std::min(size, bytes_.size())); }

private:
    std::string bytes_;
    std::size_t mostPerRead_;
};

}  // namespace vellum
