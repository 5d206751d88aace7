/*
 * ParseOptions reads the arguments once, filling Options and returning at the first usage error,
 * with the option or argument concerned in errorSubject. Help and version return at once, whatever
 * else is given. Once the loop ends, the collected positional arguments and flags choose the
 * action: --set-mode and --set-output-dir must stand alone, and otherwise exactly one non-empty
 * folder is needed.
 */
#include "cli/options.h"

namespace vellum::cli {

ParseResult ParseOptions(const std::vector<std::string>& args) {
    ParseResult result;
    Options& o = result.options;
    std::vector<std::string> positional;
    bool setOutput = false;
    bool setMode = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the value of an option given as "--name VALUE" or "--name=VALUE".
        const auto value = [&](const std::string& name, std::string& into,
                               UsageError missing = UsageError::OptionNeedsFolder) {
            // The "=" form is matched as a prefix; otherwise the next argument is taken and i
            // moves past it so the loop does not read it again, e.g. "-o" "out" gives "out".
            if (arg.rfind(name + "=", 0) == 0) {
                into = arg.substr(name.size() + 1);
            } else if (i + 1 < args.size()) {
                into = args[++i];
            } else {
                // With no value left, `into` stays empty and the check after the branches returns
                // this error.
                result.error = missing;
                result.errorSubject = name;
            }
        };
        // Returns before later arguments are looked at, so an unknown option after it is never
        // reported.
        if (arg == "-h" || arg == "--help") {
            o.action = Options::Action::Help;
            return result;
        }
        if (arg == "--version") {
            o.action = Options::Action::Version;
            return result;
        }
        if (arg == "-q" || arg == "--quiet") {
            o.quiet = true;
        } else if (arg == "-r" || arg == "--recursive") {
            o.recursive = true;
        } else if (arg == "-o" || arg == "--output-dir" || arg.rfind("--output-dir=", 0) == 0) {
            std::string dir;
            value(arg == "-o" ? "-o" : "--output-dir", dir);
            o.outputDir = dir;
        } else if (arg == "-j" || arg == "--threads" || arg.rfind("--threads=", 0) == 0) {
            const std::string name = arg == "-j" ? "-j" : "--threads";
            std::string count;
            value(name, count, UsageError::OptionNeedsThreads);
            // Digits only; anything else, or too many, counts as over the limit.
            o.threads = count.empty() ? kMaxThreads + 1 : 0;
            for (const char c : count) {
                o.threads =
                    c >= '0' && c <= '9' && o.threads <= kMaxThreads ? o.threads * 10 + (c - '0') : kMaxThreads + 1;
            }
            // A missing-value error already set is kept, not replaced.
            if (result.error == UsageError::None && (o.threads < 1 || o.threads > kMaxThreads)) {
                result.error = UsageError::ThreadsOutOfRange;
                result.errorSubject = name;
            }
        } else if (arg == "--set-output-dir" || arg.rfind("--set-output-dir=", 0) == 0) {
            value("--set-output-dir", o.storedOutputDir);
            setOutput = true;
        } else if (arg == "--decode" || arg == "--exact") {
            // Of --decode and --exact, whichever comes last wins.
            o.decode = arg == "--decode";
        } else if (arg == "--set-mode" || arg.rfind("--set-mode=", 0) == 0) {
            std::string mode;
            value("--set-mode", mode, UsageError::UnknownMode);
            // A missing value already set UnknownMode with the option as subject; only a value
            // given but unknown names the value.
            if (result.error == UsageError::None && mode != "decoded" && mode != "exact") {
                result.error = UsageError::UnknownMode;
                result.errorSubject = mode;
            }
            o.storedDecode = mode == "decoded";
            setMode = true;
        } else if (arg == "--") {
            // After "--", every argument is positional, even one starting with '-'.
            positional.insert(positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            result.error = UsageError::UnknownOption;
            result.errorSubject = arg;
        } else {
            positional.push_back(arg);
        }
        if (result.error != UsageError::None) return result;
    }
    if (setMode) {
        // -q and -j may go with --set-mode, but a folder, -o, -r, --decode or --exact may not.
        if (setOutput || !positional.empty() || o.outputDir || o.recursive || o.decode)
            result.error = UsageError::SetModeAlone;
        o.action = Options::Action::SetMode;
        return result;
    }
    if (setOutput) {
        if (!positional.empty() || o.outputDir || o.recursive) {
            result.error = UsageError::SetOutputDirAlone;
        }
        o.action = Options::Action::SetOutputDir;
        return result;
    }
    // Example: no folder gives NoFolder; "a" "b" gives TooManyFolders.
    if (positional.size() != 1) {
        result.error = positional.empty() ? UsageError::NoFolder : UsageError::TooManyFolders;
        return result;
    }
    o.folder = positional[0];
    if (o.folder.empty()) result.error = UsageError::EmptyFolder;
    return result;
}

}  // namespace vellum::cli
