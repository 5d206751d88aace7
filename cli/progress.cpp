/*
 * ProgressLine rewrites one status line on stderr, starting each write with a carriage return so
 * it overwrites itself. Update shows nothing for the first 500 ms, then at most once every 200 ms.
 * Clear blanks the line, and the destructor calls it, so no line is left behind.
 */
#include "cli/progress.h"

#include <algorithm>
#include <cstdio>

#include "cli/messages.h"

namespace vellum::cli {
namespace {
// Short runs finish without a progress line; long ones update it a few times a second.
constexpr auto kQuietStart = std::chrono::milliseconds(500);
constexpr auto kInterval = std::chrono::milliseconds(200);
}  // namespace

ProgressLine::ProgressLine(bool enabled, const char* pattern)
    : enabled_(enabled), pattern_(pattern), start_(std::chrono::steady_clock::now()), lastShown_(start_) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::Update(std::uint64_t records, std::uint64_t totalRecords, std::uint64_t bytesWritten) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // Example: calls at 300, 600, 700 and 800 ms show at 600 and 800 only.
    if (now - start_ < kQuietStart || (shown_ && now - lastShown_ < kInterval)) return;
    lastShown_ = now;
    shown_ = true;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // Example: 50,000,000 bytes after 2 s gives 25.0; the floor keeps the divisor above zero.
    const double mbPerSecond = static_cast<double>(bytesWritten) / 1e6 / std::max(seconds, 1e-3);
    char speed[32];
    char time[32];
    std::snprintf(speed, sizeof speed, "%.1f", mbPerSecond);
    std::snprintf(time, sizeof time, "%.0f", seconds);
    const std::string line = Fill(pattern_, {std::to_string(records), std::to_string(totalRecords), speed, time});
    // The trailing spaces cover the end of a longer earlier line.
    std::fprintf(stderr, "\r%s   ", line.c_str());
    std::fflush(stderr);
}

void ProgressLine::Clear() {
    if (!shown_) return;
    std::fprintf(stderr, "\r%60s\r", "");
    std::fflush(stderr);
    shown_ = false;
}

}  // namespace vellum::cli
