// The command line's language choice, its texts in both languages and its usage errors.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/messages.h"
#include "cli/options.h"
#include "cli/progress.h"

namespace vellum::cli {
namespace {

// Short names for the two languages the tests compare.
constexpr Language kEn = Language::English;
constexpr Language kJa = Language::Japanese;

TEST(LanguageOfLocale, FirstSetVariableOfLcAllLcMessagesLangDecides) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        Language expected;
    };
    // Order decides: the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty is read.
    // Only a value such as "ja" or one starting "ja_" gives Japanese; "j", "C", an empty value or
    // none at all give English.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, kEn},
        {nullptr, nullptr, "ja_JP.UTF-8", kJa},
        {nullptr, nullptr, "ja", kJa},
        {nullptr, nullptr, "ja_JP.eucJP", kJa},
        {nullptr, nullptr, "C", kEn},
        {nullptr, nullptr, "en_US.UTF-8", kEn},
        {nullptr, nullptr, "j", kEn},
        {nullptr, nullptr, "", kEn},
        {"C", nullptr, "ja_JP.UTF-8", kEn},        // LC_ALL overrides LANG
        {"C", "ja_JP.UTF-8", "ja_JP.UTF-8", kEn},  // ... and LC_MESSAGES
        {"ja_JP.UTF-8", "C", "C", kJa},
        {nullptr, "ja_JP.UTF-8", "C", kJa},  // LC_MESSAGES overrides LANG
        {nullptr, "en_GB.UTF-8", "ja_JP.UTF-8", kEn},
        {"", "", "ja_JP.UTF-8", kJa},  // an empty variable counts as unset
        {"", "C", "ja_JP.UTF-8", kEn},
        {"", "ja_JP.UTF-8", nullptr, kJa},
    };
    for (const Case& c : cases) {
        // A null variable prints as (unset), so a failure names the whole environment of its case.
        EXPECT_EQ(LanguageOfLocale(c.lcAll, c.lcMessages, c.lang), c.expected)
            << "LC_ALL=" << (c.lcAll ? c.lcAll : "(unset)")
            << " LC_MESSAGES=" << (c.lcMessages ? c.lcMessages : "(unset)")
            << " LANG=" << (c.lang ? c.lang : "(unset)");
    }
}

// Only the primary language, the low bits of the identifier, counts: 0x0411 and 0x0011 both carry
// primary language 0x11, while Korean 0x0412 and Chinese 0x0804 differ there.
TEST(LanguageOfLanguageId, JapaneseByPrimaryLanguage) {
    EXPECT_EQ(LanguageOfLanguageId(0x0411), kJa);  // ja-JP
    EXPECT_EQ(LanguageOfLanguageId(0x0011), kJa);  // Japanese, no region
    EXPECT_EQ(LanguageOfLanguageId(0x0409), kEn);  // en-US
    EXPECT_EQ(LanguageOfLanguageId(0x0412), kEn);  // ko-KR
    EXPECT_EQ(LanguageOfLanguageId(0x0804), kEn);  // zh-CN
    EXPECT_EQ(LanguageOfLanguageId(0x0000), kEn);
}

// Marks are filled left to right from the values in one pass. A value's own "{}" is not filled
// again, a mark with no value left stays, and a lone "{" is no mark.
TEST(Fill, ReplacesEachMarkInOrder) {
    EXPECT_EQ(Fill("{}/{} records", {"3", "10"}), "3/10 records");
    EXPECT_EQ(Fill("{}{}", {"a", "b"}), "ab");
    EXPECT_EQ(Fill("no marks", {"x"}), "no marks");
    EXPECT_EQ(Fill("{} and {}", {"one"}), "one and {}");  // a mark beyond the values stays
    EXPECT_EQ(Fill("{}", {"a{}b", "never"}), "a{}b");     // a value is not filled in turn
    EXPECT_EQ(Fill("{", {"x"}), "{");
    EXPECT_EQ(Fill("", {"x"}), "");
}

// The five statuses looped over below; a status left out here escapes both message checks.
const RunStatus kAllStatuses[] = {RunStatus::Written, RunStatus::OutputFolderMissing, RunStatus::IndexUnreadable,
                                  RunStatus::MessageFileUnreadable, RunStatus::OutputUnwritable};

// The Japanese line, then the path and a newline, come in both languages. English adds its own
// line and newline after them, as the two literal cases spell out.
TEST(ResultMessage, JapaneseLineThenPathThenEnglishLineOutsideJapanese) {
    for (const RunStatus status : kAllStatuses) {
        const std::string japanese = MessageFor(status).textUtf8;
        ASSERT_FALSE(japanese.empty());
        EXPECT_EQ(ResultMessage(kJa, status, "/o/Inbox.REN"), japanese + "/o/Inbox.REN\n");
        EXPECT_EQ(ResultMessage(kEn, status, "/o/Inbox.REN"),
                  japanese + "/o/Inbox.REN\n" + EnglishLineFor(status) + "\n");
    }
    EXPECT_EQ(ResultMessage(kEn, RunStatus::Written, "/o/Inbox.REN"),
              "出力しました。\n/o/Inbox.REN\nThe document has been written.\n");
    EXPECT_EQ(ResultMessage(kEn, RunStatus::MessageFileUnreadable, "Z:\\box\\00002.bmf"),
              "メールファイルを開けません。\nZ:\\box\\00002.bmf\nCannot open a mail file.\n");
}

// Each English line must be printable ASCII between 0x20 and 0x7E, end with a full stop, hold no
// newline and differ from every other status's line.
TEST(ResultMessage, EachEnglishLineIsOneSentenceOfItsOwn) {
    std::vector<std::string> seen;
    for (const RunStatus status : kAllStatuses) {
        const std::string line = EnglishLineFor(status);
        ASSERT_GT(line.size(), 1u);
        EXPECT_EQ(line.back(), '.') << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        for (const char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << line;
        for (const std::string& other : seen) EXPECT_NE(line, other);
        seen.push_back(line);
    }
}

// Every text of a language, with its name, for checks over all of them.
std::vector<std::pair<const char*, std::string_view>> AllTexts(const Texts& t) {
    // A text left out of this list escapes every check in the Texts tests below.
    return {{"help", t.help},
            {"optionNeedsFolder", t.optionNeedsFolder},
            {"optionNeedsThreads", t.optionNeedsThreads},
            {"threadsOutOfRange", t.threadsOutOfRange},
            {"unknownOption", t.unknownOption},
            {"setOutputDirAlone", t.setOutputDirAlone},
            {"noFolder", t.noFolder},
            {"tooManyFolders", t.tooManyFolders},
            {"emptyFolder", t.emptyFolder},
            {"notAFolder", t.notAFolder},
            {"noMailFolder", t.noMailFolder},
            {"summary", t.summary},
            {"settingsUnwritable", t.settingsUnwritable},
            {"outputFolderStored", t.outputFolderStored},
            {"progress", t.progress},
            {"outOfMemory", t.outOfMemory}};
}

std::size_t Marks(std::string_view text) {
    // Searching on from two past each match counts non-overlapping marks: "{}{}" gives 2.
    std::size_t count = 0;
    for (std::size_t at = text.find("{}"); at != std::string_view::npos; at = text.find("{}", at + 2)) ++count;
    return count;
}

bool HasNonAscii(std::string_view text) {
    // Every byte of a UTF-8 multibyte sequence is 0x80 or above, so any Japanese character shows
    // here.
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    }
    return false;
}

TEST(Texts, BothLanguagesHaveEveryTextWithTheSameValues) {
    const auto english = AllTexts(TextsFor(kEn));
    const auto japanese = AllTexts(TextsFor(kJa));
    // The lists must be equally long before the loop pairs their entries index by index.
    ASSERT_EQ(english.size(), japanese.size());
    for (std::size_t i = 0; i < english.size(); ++i) {
        SCOPED_TRACE(english[i].first);
        EXPECT_FALSE(english[i].second.empty());
        EXPECT_FALSE(HasNonAscii(english[i].second)) << english[i].second;
        // Translated, not copied: each Japanese text holds Japanese.
        EXPECT_TRUE(HasNonAscii(japanese[i].second)) << japanese[i].second;
        // Equal mark counts let one Fill call with the same values serve either language.
        EXPECT_EQ(Marks(english[i].second), Marks(japanese[i].second));
    }
    // Pins the mark counts of the texts that are filled with several values.
    EXPECT_EQ(Marks(TextsFor(kEn).progress), 4u);
    EXPECT_EQ(Marks(TextsFor(kEn).summary), 2u);
    EXPECT_EQ(Marks(TextsFor(kEn).outputFolderStored), 2u);
}

// The display width of UTF-8 text on a terminal: CJK characters and full-width forms take two
// columns.
std::size_t Columns(std::string_view line) {
    // Decodes each character from its lead byte: below 0x80 one byte, below 0xE0 two, below 0xF0
    // three, else four. The mask keeps the lead's payload bits (0x0F for three bytes), and each
    // following byte adds six bits. Any code point from U+1100 up counts two columns, so "出力しました。"
    // is 7 characters and 14 columns.
    std::size_t columns = 0;
    for (std::size_t i = 0; i < line.size();) {
        const auto lead = static_cast<unsigned char>(line[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t cp = length == 1 ? lead : lead & (0x3F >> (length - 1));
        // i + k < line.size() stops a sequence cut off by the end of the line from reading past
        // it.
        for (std::size_t k = 1; k < length && i + k < line.size(); ++k) cp = cp << 6 | (line[i + k] & 0x3F);
        columns += cp >= 0x1100 ? 2 : 1;
        i += length;
    }
    return columns;
}

TEST(Texts, HelpFitsAnEightyColumnTerminal) {
    for (const Language language : {kEn, kJa}) {
        std::string_view help = TextsFor(language).help;
        // The loop below finds each line's end with find('\n'). Without a final newline the last
        // find gives npos and end + 1 wraps to 0, so this assert must pass first.
        ASSERT_EQ(help.back(), '\n');
        while (!help.empty()) {
            const std::size_t end = help.find('\n');
            const std::string_view line = help.substr(0, end);
            // Counted in display columns, not bytes, since a Japanese character takes three bytes
            // but two columns.
            EXPECT_LE(Columns(line), 80u) << line;
            help.remove_prefix(end + 1);
        }
    }
    EXPECT_EQ(Columns("出力しました。"), 14u);
    EXPECT_EQ(Columns("-o DIR"), 6u);
}

// The options the parser takes; each must be in both helps.
const char* const kOptions[] = {"-o",      "--output-dir", "--set-output-dir", "-r", "--recursive", "-q",
                                "--quiet", "-j",           "--threads",        "-h", "--help",      "--version"};

TEST(Texts, HelpNamesEveryOptionTheParserTakes) {
    for (const char* option : kOptions) {
        // The "1" and "FOLDER" give an option that takes a value something to take, so only an
        // unknown option fails this check.
        const ParseResult parsed = ParseOptions({option, "1", "FOLDER"});
        EXPECT_NE(parsed.error, UsageError::UnknownOption) << option;
        for (const Language language : {kEn, kJa}) {
            const std::string help = TextsFor(language).help;
            // As a word of its own: "-o" must not be found only inside "--output-dir".
            bool found = false;
            // Each occurrence is tried until one stands as a word: preceded by a blank, '[' or the
            // text's start, and followed by a blank, comma, newline, ']' or its end. In
            // "--output-dir" the "-o" is preceded by '-' and fails.
            for (std::size_t at = help.find(option); at != std::string::npos && !found;
                 at = help.find(option, at + 1)) {
                const char before = at == 0 ? ' ' : help[at - 1];
                const std::size_t after = at + std::string_view(option).size();
                const char next = after < help.size() ? help[after] : ' ';
                found = (before == ' ' || before == '[') && (next == ' ' || next == ',' || next == '\n' || next == ']');
            }
            EXPECT_TRUE(found) << option << " missing from the " << (language == kEn ? "English" : "Japanese")
                               << " help";
        }
    }
    // The control case: an option the parser does not take is reported as unknown.
    EXPECT_EQ(ParseOptions({"--frobnicate", "FOLDER"}).error, UsageError::UnknownOption);
}

TEST(ParseOptions, UsageErrorsNameWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        UsageError error;
        std::string subject;
    };
    // The cases fix the thread range at 1 to 64 (0 and 65 fail, 64 passes). They report
    // --threads=2x and --threads= under the bare option name, let "--" end the options so that
    // "-x" is a folder, and reject --set-output-dir with any other argument.
    const Case cases[] = {
        {{}, UsageError::NoFolder, ""},
        {{"-q"}, UsageError::NoFolder, ""},
        {{"a", "b"}, UsageError::TooManyFolders, ""},
        {{""}, UsageError::EmptyFolder, ""},
        {{"--bogus"}, UsageError::UnknownOption, "--bogus"},
        {{"x", "-x"}, UsageError::UnknownOption, "-x"},
        {{"-o"}, UsageError::OptionNeedsFolder, "-o"},
        {{"x", "--output-dir"}, UsageError::OptionNeedsFolder, "--output-dir"},
        {{"--set-output-dir"}, UsageError::OptionNeedsFolder, "--set-output-dir"},
        {{"-j"}, UsageError::OptionNeedsThreads, "-j"},
        {{"x", "--threads"}, UsageError::OptionNeedsThreads, "--threads"},
        {{"-j", "0", "x"}, UsageError::ThreadsOutOfRange, "-j"},
        {{"-j", "65", "x"}, UsageError::ThreadsOutOfRange, "-j"},
        {{"--threads=2x", "x"}, UsageError::ThreadsOutOfRange, "--threads"},
        {{"--threads=", "x"}, UsageError::ThreadsOutOfRange, "--threads"},
        {{"--set-output-dir", "d", "x"}, UsageError::SetOutputDirAlone, ""},
        {{"--set-output-dir=d", "-o", "o"}, UsageError::SetOutputDirAlone, ""},
        {{"--set-output-dir", "d", "-r"}, UsageError::SetOutputDirAlone, ""},
        {{"x", "-j", "64", "-o", "o"}, UsageError::None, ""},
        {{"--set-output-dir", "d"}, UsageError::None, ""},
        {{"--", "-x"}, UsageError::None, ""},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& arg : c.args) line += "'" + arg + "' ";
        const ParseResult parsed = ParseOptions(c.args);
        EXPECT_EQ(parsed.error, c.error) << line;
        // The subject is checked only for errors that name one; an empty expected subject leaves
        // it unchecked.
        if (c.error != UsageError::None && !c.subject.empty()) {
            EXPECT_EQ(parsed.errorSubject, c.subject) << line;
        }
    }
}

TEST(UsageErrorText, SaysTheOptionAndTheRangeInEitherLanguage) {
    // The range in the text comes from the kMaxThreads argument, 64 here, and the option from the
    // subject.
    EXPECT_EQ(UsageErrorText(TextsFor(kEn), UsageError::ThreadsOutOfRange, "-j", kMaxThreads),
              "option -j needs a number of threads from 1 to 64");
    EXPECT_EQ(UsageErrorText(TextsFor(kJa), UsageError::ThreadsOutOfRange, "-j", kMaxThreads),
              "オプション -j のスレッド数は 1 から 64 までで指定してください");
    EXPECT_EQ(UsageErrorText(TextsFor(kEn), UsageError::UnknownOption, "--bogus", kMaxThreads),
              "unknown option --bogus");
    EXPECT_EQ(UsageErrorText(TextsFor(kJa), UsageError::OptionNeedsFolder, "-o", kMaxThreads),
              "オプション -o にはフォルダを指定してください");
    const UsageError errors[] = {UsageError::OptionNeedsFolder, UsageError::OptionNeedsThreads,
                                 UsageError::ThreadsOutOfRange, UsageError::UnknownOption,
                                 UsageError::SetOutputDirAlone, UsageError::NoFolder,
                                 UsageError::TooManyFolders,    UsageError::EmptyFolder};
    // For each language every error must give its own non-empty text with every mark filled, using
    // "--opt" as the subject; None alone gives an empty text.
    for (const Language language : {kEn, kJa}) {
        std::vector<std::string> seen;
        for (const UsageError error : errors) {
            const std::string text = UsageErrorText(TextsFor(language), error, "--opt", kMaxThreads);
            EXPECT_FALSE(text.empty());
            EXPECT_EQ(text.find("{}"), std::string::npos) << text;
            for (const std::string& other : seen) EXPECT_NE(text, other);
            seen.push_back(text);
        }
    }
    EXPECT_EQ(UsageErrorText(TextsFor(kEn), UsageError::None, "x", kMaxThreads), "");
}

// The progress line in the user's language, once a run has taken longer than a moment.
TEST(ProgressLine, ShowsTheLanguagesLineAndClearsIt) {
    for (const Language language : {kEn, kJa}) {
        // The inner scope ends the ProgressLine before the capture is read, so whatever it writes
        // on leaving is in shown too.
        testing::internal::CaptureStderr();
        {
            ProgressLine progress(true, TextsFor(language).progress);
            progress.Update(1, 10, 0);  // at once: nothing yet
            // The first update comes at once and shows nothing. After 600 ms the run has lasted
            // long enough, so the next update draws the line.
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            progress.Update(3, 10, 2'000'000);
            progress.Clear();
        }
        const std::string shown = testing::internal::GetCapturedStderr();
        // rfind with position 0 matches only at the start, so the line must be the first thing
        // written: the earlier update wrote nothing.
        const std::string expected = language == kEn ? "\r3/10 records  " : "\r3/10 件  ";
        EXPECT_EQ(shown.rfind(expected, 0), 0u) << shown;
        EXPECT_NE(shown.find(language == kEn ? " MB/s  " : " MB/秒  "), std::string::npos) << shown;
        EXPECT_EQ(shown.find("{}"), std::string::npos) << shown;
        // Cleared: the line ends with blanks over it and the cursor back at its start.
        EXPECT_EQ(shown.substr(shown.size() - 2), " \r") << shown;
    }
    testing::internal::CaptureStderr();
    {
        // A line created disabled writes nothing at all, even after the delay, an update and its
        // end.
        ProgressLine off(false, TextsFor(kEn).progress);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        off.Update(3, 10, 100);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace vellum::cli
