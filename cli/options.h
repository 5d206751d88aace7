// Command-line options of vellumtext.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cli/messages.h"

namespace vellum::cli {

struct Options {
    enum class Action { Convert, SetOutputDir, SetMode, Help, Version };
    Action action = Action::Convert;
    std::string folder;                    // the host mail folder to convert
    std::optional<std::string> outputDir;  // -o DIR
    std::string storedOutputDir;           // --set-output-dir DIR
    bool quiet = false;
    bool recursive = false;      // convert every mail folder below `folder`
    std::size_t threads = 0;     // -j N; 0: one per core
    std::optional<bool> decode;  // --decode (true) or --exact (false), the last one given
    bool storedDecode = false;   // --set-mode decoded|exact
};

// Most threads -j takes.
inline constexpr std::size_t kMaxThreads = 64;

// The options, or what makes the command line a usage error.
struct ParseResult {
    Options options;
    UsageError error = UsageError::None;
    std::string errorSubject;  // the option or argument concerned
};

ParseResult ParseOptions(const std::vector<std::string>& args);

}  // namespace vellum::cli
