/*
 * Holds vellumtext's user-facing texts in English and Japanese, with the functions that pick and
 * fill them. UserLanguage asks the system for the language and TextsFor maps it to one of two
 * constant tables. Fill puts values into a table's "{}" marks in order, and UsageErrorText uses it
 * to build the line for each refused command line. CheckStoredFolder decides whether an output
 * folder may be stored. ResultMessage builds a run's result from the core's text, the path and,
 * for English users, the line EnglishLineFor gives. Nothing here keeps state between calls.
 */
#include "cli/messages.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vellum::cli {
namespace {

// What the program takes from its system differs: the help says it for the one it runs on.
#ifdef _WIN32
#define VELLUM_SYSTEM_NOTE_EN \
    "Messages are in Japanese when the Windows display language is Japanese, else\n" \
    "in English; a result message always keeps its Japanese line, with the path\n" \
    "concerned after it. The stored output folder is kept in VellumText.ini beside\n" \
    "vellumtext.exe.\n"
// The note is joined to the end of each help text by string-literal concatenation, so each
// language's help names the files and settings of the system it was built for.
#define VELLUM_SYSTEM_NOTE_JA \
    "Windows の表示言語が日本語のときは日本語で、それ以外のときは英語で表示\n" \
    "します。結果のメッセージは常に日本語の行と、その次の行の対象のパスで\n" \
    "始まります。保存した出力先は vellumtext.exe と同じフォルダの\n" \
    "VellumText.ini に記録します。\n"
#else
// On POSIX systems the note lists the variables UserLanguage reads, in the same order
// LanguageOfLocale checks them.
#define VELLUM_SYSTEM_NOTE_EN \
    "Environment:\n" \
    "  LC_ALL, LC_MESSAGES, LANG\n" \
    "                          the first of them that is set and not empty picks\n" \
    "                          the language: Japanese when it starts with \"ja\",\n" \
    "                          else English; a result message always keeps its\n" \
    "                          Japanese line, with the path concerned after it\n" \
    "  XDG_CONFIG_HOME         the stored output folder is kept in\n" \
    "                          $XDG_CONFIG_HOME/vellumtext/VellumText.ini\n" \
    "                          (default: ~/.config/vellumtext/VellumText.ini)\n" \
    "  XDG_DESKTOP_DIR         the desktop folder (default: the one in\n" \
    "                          ~/.config/user-dirs.dirs, else ~/Desktop)\n"
// This must say the same as the English note above, since a user sees only one of the two.
#define VELLUM_SYSTEM_NOTE_JA \
    "環境変数:\n" \
    "  LC_ALL, LC_MESSAGES, LANG\n" \
    "                          設定されている最初の変数で表示の言語を決めます。\n" \
    "                          「ja」で始まるときは日本語、それ以外は英語です。\n" \
    "                          結果のメッセージは常に日本語の行と、その次の行\n" \
    "                          の対象のパスで始まります\n" \
    "  XDG_CONFIG_HOME         保存した出力先を\n" \
    "                          $XDG_CONFIG_HOME/vellumtext/VellumText.ini に\n" \
    "                          記録します (既定: ~/.config/vellumtext/\n" \
    "                          VellumText.ini)\n" \
    "  XDG_DESKTOP_DIR         デスクトップフォルダ (既定: ~/.config/user-dirs.dirs\n" \
    "                          に記録されたフォルダ、なければ ~/Desktop)\n"
#endif

// The English help is also the source of the man page (help2man reads it): the "Usage:" and
// "or:" lines become its synopsis, "Options:" and "Environment:" its sections.
constexpr Texts kEnglish = {
    "Usage: vellumtext [-o DIR] [--decode|--exact] [-q] [-j N] FOLDER\n"
    "  or:  vellumtext -r [-o DIR] [--decode|--exact] [-q] [-j N] DATAFOLDER\n"
    "  or:  vellumtext --set-output-dir DIR\n"
    "  or:  vellumtext --set-mode decoded|exact\n"
    "\n"
    "Converts every message of one mail folder (a directory holding \"Folder.idx\"\n"
    "and its \".bmf\" message files) into one tagged UTF-8 text document named after\n"
    "the folder, FOLDER-NAME.REN. Input files are only read, never changed.\n"
    "\n"
    "Options:\n"
    "  -o, --output-dir DIR    write the document into DIR (default: the stored\n"
    "                          output folder, else the desktop folder)\n"
    "      --set-output-dir DIR\n"
    "                          store DIR as the default output folder and exit\n"
    "      --decode            decoded mode: show every message as a mail reader\n"
    "                          does (its text part, transfer encodings and charsets\n"
    "                          decoded to Unicode, its own date, nothing of other\n"
    "                          messages)\n"
    "      --exact             exact mode (the default): the line rules of the mail\n"
    "                          client's own conversion, byte for byte\n"
    "      --set-mode decoded|exact\n"
    "                          store the mode used without --decode or --exact and\n"
    "                          exit\n"
    "  -r, --recursive         convert every mail folder below DATAFOLDER (each\n"
    "                          folder that holds a \"Folder.idx\") into DIR/<path\n"
    "                          below DATAFOLDER>/<folder name>.REN; a failed folder\n"
    "                          is reported and the others go on\n"
    "  -q, --quiet             print nothing on success (no progress line either)\n"
    "  -j, --threads N         convert on N threads (default: one per processor core,\n"
    "                          at most 8); the document is the same for every N\n"
    "  -h, --help              show this help and exit\n"
    "      --version           show the version and exit\n"
    "\n"
    "On a terminal, a progress line on standard error shows the records done, the\n"
    "speed and the time taken for runs longer than a moment.\n"
    "\n"
    "Exit status:\n"
    "  0 when the document was written, 1 when the conversion failed (the reason\n"
    "  and the path concerned go to standard error; no document is written or\n"
    "  changed) or, with --recursive, when any folder failed; 2 for a usage error.\n"
    "\n" VELLUM_SYSTEM_NOTE_EN,
    "option {} needs a folder",
    "option {} needs a number of threads",
    "option {} needs a number of threads from 1 to {}",
    "unknown option {}",
    "--set-output-dir takes no FOLDER, -o or --recursive",
    "no FOLDER given",
    "only one FOLDER at a time",
    "FOLDER is empty",
    "the output folder may not hold a line break",
    "the output folder's path is longer than 259 bytes: {}",
    "--set-mode needs \"decoded\" or \"exact\", not \"{}\"",
    "--set-mode takes no FOLDER and no other option",
    "not a folder: {}",
    "cannot list the folder {}",
    "no mail folder (no \"Folder.idx\") in or below {}",
    "{} folder(s) converted, {} failed",
    "cannot store the setting: the settings file cannot be read or written (it is left as it was): {}",
    "Output folder stored in {}: {}",
    "Mode stored in {}: {}",
    "{}/{} records  {} MB/s  {} s",
    "out of memory",
};

// Lines of at most 78 columns, a Japanese character taking two.
constexpr Texts kJapanese = {
    "使い方: vellumtext [-o DIR] [--decode|--exact] [-q] [-j N] FOLDER\n"
    "        vellumtext -r [-o DIR] [--decode|--exact] [-q] [-j N] DATAFOLDER\n"
    "        vellumtext --set-output-dir DIR\n"
    "        vellumtext --set-mode decoded|exact\n"
    "\n"
    "メールフォルダ (「Folder.idx」とメールファイル「.bmf」のあるフォルダ) の\n"
    "メールをすべて、タグ付きの UTF-8 テキスト文書 1 つに変換します。文書の名前は\n"
    "フォルダ名に「.REN」を付けたものです。読み込むファイルは変更しません。\n"
    "\n"
    "オプション:\n"
    "  -o, --output-dir DIR    文書を DIR に書き込みます (既定: 保存した出力先、\n"
    "                          なければデスクトップフォルダ)\n"
    "      --set-output-dir DIR\n"
    "                          DIR を既定の出力先として保存して終了します\n"
    "      --decode            デコードモード: メールソフトと同じように、本文の\n"
    "                          パート、転送エンコーディング、文字コードを\n"
    "                          Unicode に変換し、そのメール自身の日付で、ほかの\n"
    "                          メールを含めずに出力します\n"
    "      --exact             厳密モード (既定): メールソフト自身の変換と同じ\n"
    "                          行の規則で、1 バイトも違わずに出力します\n"
    "      --set-mode decoded|exact\n"
    "                          --decode も --exact も指定しないときのモードを\n"
    "                          保存して終了します\n"
    "  -r, --recursive         DATAFOLDER 以下のメールフォルダ (「Folder.idx」の\n"
    "                          あるフォルダ) をすべて DIR/<DATAFOLDER からの\n"
    "                          パス>/<フォルダ名>.REN に変換します。失敗した\n"
    "                          フォルダを報告して、ほかのフォルダの変換を続けます\n"
    "  -q, --quiet             成功したときは何も表示しません (進行状況も表示し\n"
    "                          ません)\n"
    "  -j, --threads N         N 個のスレッドで変換します (既定: プロセッサの\n"
    "                          コア数、最大 8)。文書は N によらず同じです\n"
    "  -h, --help              このヘルプを表示して終了します\n"
    "      --version           バージョンを表示して終了します\n"
    "\n"
    "端末では、時間のかかる変換の間、標準エラー出力に進行状況 (処理した件数、\n"
    "速度、経過時間) を表示します。\n"
    "\n"
    "終了ステータス:\n"
    "  文書を書き込んだときは 0、変換に失敗したとき (理由と対象のパスを標準エラー\n"
    "  出力に表示します。文書は書き込まず、既存の文書も変更しません) と、\n"
    "  --recursive で失敗したフォルダがあったときは 1、使い方の誤りは 2 です。\n"
    "\n" VELLUM_SYSTEM_NOTE_JA,
    "オプション {} にはフォルダを指定してください",
    "オプション {} にはスレッド数を指定してください",
    "オプション {} のスレッド数は 1 から {} までで指定してください",
    "{} というオプションはありません",
    "--set-output-dir には FOLDER、-o、--recursive を指定できません",
    "FOLDER を指定してください",
    "FOLDER は 1 つだけ指定してください",
    "FOLDER が空です",
    "出力先に改行は使えません",
    "出力先のパスが 259 バイトを超えています: {}",
    "--set-mode には「decoded」か「exact」を指定してください (「{}」は使えません)",
    "--set-mode には FOLDER もほかのオプションも指定できません",
    "フォルダではありません: {}",
    "フォルダの一覧を読めません: {}",
    "メールフォルダ (「Folder.idx」のあるフォルダ) が見つかりません: {}",
    "{} 個のフォルダを変換しました (失敗: {} 個)",
    "設定を保存できません。設定ファイルを読み書きできないため、変更していません: {}",
    "出力先を {} に保存しました: {}",
    "モードを {} に保存しました: {}",
    "{}/{} 件  {} MB/秒  {} 秒",
    "メモリが足りません",
};

// Only called on a non-empty string. When value[0] is 'j', value[1] is at worst the terminating
// NUL, so a one-letter "j" reads no further than its own end and gives false.
bool StartsWithJa(const char* value) { return value[0] == 'j' && value[1] == 'a'; }

}  // namespace

// Unset (null) and empty values are both skipped, and the first remaining one decides even when it
// is not Japanese. For example, LC_ALL unset, LC_MESSAGES "C" and LANG "ja_JP.UTF-8" give English,
// because LC_MESSAGES is checked before LANG.
Language LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* value : {lcAll, lcMessages, lang}) {
        if (value != nullptr && value[0] != '\0') return StartsWithJa(value) ? Language::Japanese : Language::English;
    }
    // No variable set and non-empty, English.
    return Language::English;
}

// The low ten bits of a Windows language id are its primary language, the part PRIMARYLANGID
// takes, so sublanguage bits do not matter. An id of 0x0411 masks to 0x11 and gives Japanese. An
// id of 0x0409 masks to 0x009 and gives English.
Language LanguageOfLanguageId(std::uint16_t languageId) {
    constexpr std::uint16_t kPrimaryLanguageMask = 0x3FF;
    constexpr std::uint16_t kLangJapanese = 0x11;  // LANG_JAPANESE
    return (languageId & kPrimaryLanguageMask) == kLangJapanese ? Language::Japanese : Language::English;
}

Language UserLanguage() {
#ifdef _WIN32
    // The UI language is used, not the locale for formats, so the messages follow the language
    // Windows itself is shown in.
    return LanguageOfLanguageId(GetUserDefaultUILanguage());
#else
    // getenv returns null for an unset variable, which is exactly what LanguageOfLocale takes to
    // mean "unset".
    return LanguageOfLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
#endif
}

// Any language other than Japanese gets the English table; the returned reference is to a static
// constant and stays valid for the whole run.
const Texts& TextsFor(Language language) { return language == Language::Japanese ? kJapanese : kEnglish; }

// The text is built by copying the pattern between marks and inserting the next value in place of
// each mark. A value is never searched for marks, so a value holding "{}" is inserted as it is.
// For example, "{}/{} records" with {"3", "10"} gives "3/10 records". With only {"3"}, the loop
// stops once the values run out and the rest, "/{} records", is appended unchanged. Extra values
// are ignored.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
    std::string text;
    const std::string_view* next = values.begin();
    std::size_t start = 0;
    for (std::size_t mark = pattern.find("{}"); mark != std::string_view::npos && next != values.end();
         mark = pattern.find("{}", start)) {
        text.append(pattern.substr(start, mark - start)).append(*next++);
        // Searching on from just past the mark keeps a mark from being found twice.
        start = mark + 2;
    }
    return text.append(pattern.substr(start));
}

// Errors with a subject fill it into their pattern; the others return their fixed line.
// ThreadsOutOfRange is the only error that also takes maxThreads, as the second value.
std::string UsageErrorText(const Texts& texts, UsageError error, std::string_view subject, std::size_t maxThreads) {
    switch (error) {
        // None has no text, so an accidental call with it prints nothing.
        case UsageError::None: return {};
        case UsageError::OptionNeedsFolder: return Fill(texts.optionNeedsFolder, {subject});
        case UsageError::OptionNeedsThreads: return Fill(texts.optionNeedsThreads, {subject});
        case UsageError::ThreadsOutOfRange: return Fill(texts.threadsOutOfRange, {subject, std::to_string(maxThreads)});
        case UsageError::UnknownOption: return Fill(texts.unknownOption, {subject});
        case UsageError::SetOutputDirAlone: return texts.setOutputDirAlone;
        case UsageError::NoFolder: return texts.noFolder;
        case UsageError::TooManyFolders: return texts.tooManyFolders;
        case UsageError::EmptyFolder: return texts.emptyFolder;
        case UsageError::StoredFolderLineBreak: return texts.storedFolderLineBreak;
        case UsageError::StoredFolderTooLong: return Fill(texts.storedFolderTooLong, {subject});
        case UsageError::UnknownMode: return Fill(texts.unknownMode, {subject});
        case UsageError::SetModeAlone: return texts.setModeAlone;
    }
    // Reached only for a value outside the enumerators, which then gives an empty line.
    return {};
}

// The line-break check comes first, so a folder both too long and holding a line break is reported
// as StoredFolderLineBreak. The length check is strict: exactly maxBytes bytes is accepted.
UsageError CheckStoredFolder(std::string_view folder, std::size_t maxBytes) {
    // The explicit length of 3 puts the NUL into the set; the literal alone would end at it and
    // only CR and LF would be looked for.
    if (folder.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        return UsageError::StoredFolderLineBreak;
    }
    return folder.size() > maxBytes ? UsageError::StoredFolderTooLong : UsageError::None;
}

// One line per result; the compiler's switch warning asks for the line of a new one.
const char* EnglishLineFor(RunStatus status) {
    // There is no default branch, so the compiler's switch warning points out a RunStatus added
    // without a line here.
    switch (status) {
        case RunStatus::Written: return "The document has been written.";
        case RunStatus::OutputFolderMissing: return "The output folder does not exist.";
        case RunStatus::IndexUnreadable: return "Cannot open the index file.";
        case RunStatus::MessageFileUnreadable: return "Cannot open a mail file.";
        case RunStatus::OutputUnwritable: return "Cannot write the output file.";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

// The core's Japanese text always comes first, then the path directly after it with a line end, so
// output from either language starts the same way. Only English users get a third part. For
// English, Written and "/out/inbox.REN", the result is the core's text, then "/out/inbox.REN\n",
// then "The document has been written.\n".
std::string ResultMessage(Language language, RunStatus status, std::string_view pathUtf8) {
    std::string text = MessageFor(status).textUtf8;
    text.append(pathUtf8).append("\n");
    if (language == Language::English) text.append(EnglishLineFor(status)).append("\n");
    return text;
}

}  // namespace vellum::cli
