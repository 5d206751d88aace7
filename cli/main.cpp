// vellumtext: converts a host mail folder to one tagged UTF-8 document, without the host.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cli/messages.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "convert/conversion_run.h"
#include "platform/platform.h"
#include "settings/settings_file.h"
#include "settings/settings_store.h"
#include "util/folder_scan.h"

namespace {

using namespace vellum;

// FOLDER without trailing separators, so that "inbox/" and "inbox" name the same document; a
// name of "." or ".." is resolved, so that the document is named after the real folder.
std::string NormaliseFolderArgument(std::string folder) {
    while (folder.size() > 1 && platform::EndsWithSeparator(folder)) folder.pop_back();
    const std::string last = platform::LastPathComponent(folder);
    if (last == "." || last == "..") folder = platform::FullPath(folder);
    return folder;
}

// The user's language, read once: every text but the document follows it.
cli::Language UsersLanguage() {
    static const cli::Language language = cli::UserLanguage();
    return language;
}
const cli::Texts& Say() { return cli::TextsFor(UsersLanguage()); }

// Converts one folder and reports the outcome; true when the document was written.
// How the runs read: the thread count, and the mode given on the command line, else the stored one.
RunLimits LimitsFor(const cli::Options& options) {
    RunLimits limits;
    limits.threads = options.threads;
    limits.decoded = options.decode ? *options.decode : LoadDecodeMode();
    return limits;
}

bool ConvertOne(const std::string& folder, const std::string& outputFolder, bool quiet, const RunLimits& limits) {
    RunPaths paths;
    paths.currentFolderPath = platform::EndsWithSeparator(folder) ? folder : folder + platform::kPathSeparator;
    paths.outputFileName = OutputFileNameFor(folder);
    paths.outputFolder = outputFolder;

    const bool showProgress = !quiet && platform::StderrIsTerminal();
    cli::ProgressLine progress(showProgress, Say().progress);
    const RunOutcome outcome = ConvertFolder(
        paths,
        [&progress](const RunOutcome& soFar) {
            progress.Update(soFar.records, soFar.totalRecords, soFar.bytesWritten);
        },
        limits);
    progress.Clear();

    const std::string text = cli::ResultMessage(UsersLanguage(), outcome.status, platform::PathToUtf8(outcome.path));
    if (outcome.status == RunStatus::Written) {
        if (!quiet) std::cout << text << std::flush;
        return true;
    }
    std::cerr << text << std::flush;
    return false;
}

std::string OutputFolderFor(const cli::Options& options) {
    return options.outputDir ? *options.outputDir : LoadOutputFolder();
}

int Convert(const cli::Options& options) {
    return ConvertOne(NormaliseFolderArgument(options.folder), OutputFolderFor(options), options.quiet,
                      LimitsFor(options))
               ? 0
               : 1;
}

bool HoldsIndex(const std::string& folder) {
    const std::vector<std::string> names = ListMailFolder(folder + platform::kPathSeparator);
    return std::find(names.begin(), names.end(), "Folder.idx") != names.end();
}

// Every folder below the data folder that holds an index, into the same path below the output
// folder, so that folders of the same name never overwrite each other.
int ConvertTree(const cli::Options& options) {
    const std::string root = NormaliseFolderArgument(options.folder);
    const std::string outputRoot = OutputFolderFor(options);
    const RunLimits limits = LimitsFor(options);
    if (!platform::IsDirectory(root)) {
        std::cerr << "vellumtext: " << cli::Fill(Say().notAFolder, {platform::PathToUtf8(root)}) << "\n";
        return 1;
    }
    if (!platform::PathExists(outputRoot)) {
        std::cerr << cli::ResultMessage(UsersLanguage(), RunStatus::OutputFolderMissing,
                                        platform::PathToUtf8(outputRoot));
        return 1;
    }
    int converted = 0, failed = 0;
    std::vector<std::string> pending = {""};  // paths relative to the root, depth first
    while (!pending.empty()) {
        const std::string relative = pending.back();
        pending.pop_back();
        const std::string folder = relative.empty() ? root : platform::JoinPath(root, relative);
        if (HoldsIndex(folder)) {
            const std::string outputFolder = relative.empty() ? outputRoot : platform::JoinPath(outputRoot, relative);
            if (!platform::CreateFolders(outputFolder)) {
                std::cerr << cli::ResultMessage(UsersLanguage(), RunStatus::OutputUnwritable,
                                                platform::PathToUtf8(outputFolder));
                ++failed;
            } else {
                ++(ConvertOne(folder, outputFolder, options.quiet, limits) ? converted : failed);
            }
        }
        std::optional<std::vector<std::string>> subfolders = platform::ListSubfolders(folder);
        if (!subfolders) {
            // A folder we cannot look into may hold mail folders: that is a failure, not nothing.
            std::cerr << "vellumtext: " << cli::Fill(Say().folderUnlistable, {platform::PathToUtf8(folder)}) << "\n";
            ++failed;
            continue;
        }
        std::sort(subfolders->rbegin(), subfolders->rend());  // popped in name order
        for (const std::string& name : *subfolders)
            pending.push_back(relative.empty() ? name : platform::JoinPath(relative, name));
    }
    if (converted + failed == 0) {
        std::cerr << "vellumtext: " << cli::Fill(Say().noMailFolder, {platform::PathToUtf8(root)}) << "\n";
        return 1;
    }
    if (!options.quiet || failed > 0) {
        (failed > 0 ? std::cerr : std::cout)
            << cli::Fill(Say().summary, {std::to_string(converted), std::to_string(failed)}) << "\n";
    }
    return failed > 0 ? 1 : 0;
}

int Run(const std::vector<std::string>& args) {
    const cli::ParseResult parsed = cli::ParseOptions(args);
    if (parsed.error != cli::UsageError::None) {
        std::cerr << "vellumtext: " << cli::UsageErrorText(Say(), parsed.error, parsed.errorSubject, cli::kMaxThreads)
                  << "\n\n"
                  << Say().help;
        return 2;
    }
    const cli::Options& options = parsed.options;
    switch (options.action) {
        case cli::Options::Action::Help: std::cout << Say().help; return 0;
        case cli::Options::Action::Version: std::cout << "vellumtext " << VELLUM_VERSION << "\n"; return 0;
        case cli::Options::Action::SetOutputDir: {
            // Stored as an absolute path, so that it names the same folder from anywhere; one
            // value on one line of at most the length a path may have.
            const std::string folder = platform::FullPath(options.storedOutputDir);
            const cli::UsageError refused = cli::CheckStoredFolder(folder, platform::kMaxPath);
            if (refused != cli::UsageError::None) {
                std::cerr << "vellumtext: "
                          << cli::UsageErrorText(Say(), refused, platform::PathToUtf8(folder), cli::kMaxThreads)
                          << "\n\n"
                          << Say().help;
                return 2;
            }
            const std::string file = SettingsFilePath();
            if (!SaveOutputFolder(folder)) {
                // A settings file that cannot be read is left as it is: its other settings stay.
                std::cerr << "vellumtext: " << cli::Fill(Say().settingsUnwritable, {platform::PathToUtf8(file)})
                          << "\n";
                return 1;
            }
            if (!options.quiet) {
                std::cout << cli::Fill(Say().outputFolderStored,
                                       {platform::PathToUtf8(file), platform::PathToUtf8(folder)})
                          << "\n";
            }
            return 0;
        }
        case cli::Options::Action::SetMode: {
            const std::string file = SettingsFilePath();
            if (!SaveDecodeMode(options.storedDecode)) {
                std::cerr << "vellumtext: " << cli::Fill(Say().settingsUnwritable, {platform::PathToUtf8(file)})
                          << "\n";
                return 1;
            }
            if (!options.quiet) {
                std::cout << cli::Fill(Say().modeStored,
                                       {platform::PathToUtf8(file), options.storedDecode ? "decoded" : "exact"})
                          << "\n";
            }
            return 0;
        }
        case cli::Options::Action::Convert: return options.recursive ? ConvertTree(options) : Convert(options);
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    platform::UseUtf8Console();
    platform::HandleInterruptions();
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::bad_alloc&) {
        // Out of memory is the one failure that arrives as an exception.
        std::cerr << "vellumtext: " << Say().outOfMemory << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "vellumtext: " << e.what() << "\n";
        return 1;
    }
}
