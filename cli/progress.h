// The progress line on a terminal: records done of total, speed, time taken.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace vellum::cli {

class ProgressLine {
public:
    // Shows nothing when disabled (not a terminal, or quiet). The line is `pattern` filled with
    // the records done, the records in all, MB/s and seconds.
    ProgressLine(bool enabled, const char* pattern);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // `totalRecords`: as the run has counted them.
    void Update(std::uint64_t records, std::uint64_t totalRecords, std::uint64_t bytesWritten);
    // Clears the line so that the result message stands alone.
    void Clear();

private:
    bool enabled_;
    const char* pattern_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastShown_;
    bool shown_ = false;
};

}  // namespace vellum::cli
