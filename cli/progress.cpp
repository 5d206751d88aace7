#include "cli/progress.h"

#include <algorithm>
#include <cstdio>


namespace vellum::cli {
namespace {
// Short runs finish without a progress line; long ones update it a few times a second.
constexpr auto kQuietStart = std::chrono::milliseconds(500);
constexpr auto kInterval = std::chrono::milliseconds(200);
}  // namespace

ProgressLine::ProgressLine(bool enabled)
    : enabled_(enabled), start_(std::chrono::steady_clock::now()), lastShown_(start_) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::Update(std::uint64_t records, std::uint64_t totalRecords, std::uint64_t bytesWritten) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < kQuietStart || (shown_ && now - lastShown_ < kInterval)) return;
    lastShown_ = now;
    shown_ = true;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double mbPerSecond = static_cast<double>(bytesWritten) / 1e6 / std::max(seconds, 1e-3);
    std::fprintf(stderr, "\r%llu/%llu records  %.1f MB/s  %.0f s   ", static_cast<unsigned long long>(records),
                 static_cast<unsigned long long>(totalRecords), mbPerSecond, seconds);
    std::fflush(stderr);
}

void ProgressLine::Clear() {
    if (!shown_) return;
    std::fprintf(stderr, "\r%60s\r", "");
    std::fflush(stderr);
    shown_ = false;
}

}  // namespace vellum::cli
