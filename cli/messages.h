// What vellumtext says, in the user's language: help, usage errors, notes, summary and progress
// in English or Japanese. The result messages of a run keep the core's Japanese text (the
// plug-in shows exactly that); the command line adds an English line after it for everyone else.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "convert/conversion_run.h"

namespace vellum::cli {

enum class Language { English, Japanese };

// The language the POSIX locale variables ask for, in their order of precedence: the first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty decides, and a value starting with
// "ja" (ja, ja_JP.UTF-8, ja_JP.eucJP ...) means Japanese. Null stands for an unset variable.
Language LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang);
// A Windows language id (GetUserDefaultUILanguage): Japanese when its primary language is.
Language LanguageOfLanguageId(std::uint16_t languageId);
// This user's language: the locale variables on POSIX systems, the UI language on Windows.
Language UserLanguage();

// Why a command line was refused; the option or argument concerned goes with it.
enum class UsageError {
    None,
    OptionNeedsFolder,   // "-o" without its folder
    OptionNeedsThreads,  // "-j" without its number
    ThreadsOutOfRange,   // "-j 0", "-j 65", "-j 2x"
    UnknownOption,
    SetOutputDirAlone,  // --set-output-dir with a FOLDER, -o or --recursive
    NoFolder,
    TooManyFolders,
    EmptyFolder,
    StoredFolderLineBreak,  // --set-output-dir with a CR, LF or NUL in it
    StoredFolderTooLong,    // --set-output-dir longer than a path may be
    UnknownMode,            // --set-mode other than "decoded" or "exact"
    SetModeAlone,           // --set-mode with anything else
};

// Every text but the result messages, in one language. "{}" marks where a value goes, in order.
struct Texts {
    const char* help;
    const char* optionNeedsFolder;   // option
    const char* optionNeedsThreads;  // option
    const char* threadsOutOfRange;   // option, highest number
    const char* unknownOption;       // option
    const char* setOutputDirAlone;
    const char* noFolder;
    const char* tooManyFolders;
    const char* emptyFolder;
    const char* storedFolderLineBreak;
    const char* storedFolderTooLong;  // path, most bytes
    const char* unknownMode;          // the value
    const char* setModeAlone;
    const char* notAFolder;          // path
    const char* folderUnlistable;    // path
    const char* noMailFolder;        // path
    const char* summary;             // folders converted, folders failed
    const char* settingsUnwritable;  // settings file
    const char* outputFolderStored;  // settings file, output folder
    const char* modeStored;          // settings file, "decoded" or "exact"
    const char* progress;            // records done, records in all, MB/s, seconds
    const char* outOfMemory;
};
const Texts& TextsFor(Language language);

// `pattern` with each "{}" replaced by the next of `values`; a "{}" beyond them stays as it is.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> values);

// Why a folder to be stored as the output folder is refused, if it is: a line break (the
// settings file holds it on one line) or more than `maxBytes`.
UsageError CheckStoredFolder(std::string_view folder, std::size_t maxBytes);

// The usage error's line, without the program name in front.
std::string UsageErrorText(const Texts& texts, UsageError error, std::string_view subject, std::size_t maxThreads);

// The English line of a run's result message; it means what the core's Japanese text says.
const char* EnglishLineFor(RunStatus status);

// A run's result message as the command line prints it: the core's Japanese text, the path on
// the next line, and in English the English line after them. Ends with a line end.
std::string ResultMessage(Language language, RunStatus status, std::string_view pathUtf8);

}  // namespace vellum::cli
