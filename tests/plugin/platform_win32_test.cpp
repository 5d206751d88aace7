// The platform layer on the real Windows API (under Wine in code page 932): code pages, the
// Shift_JIS-aware path rules, files, settings and the message box.
#include <shlobj.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "../host/test_support.h"
#include "../host/window_driver.h"

// <windows.h> maps this name to the win.ini function WriteProfileStringA.
#undef WriteProfileString
#include "platform/platform.h"
#include "settings/settings_file.h"

namespace vellum::testhost {
namespace {

namespace platform = vellum::platform;

// Shift_JIS characters whose second byte is 0x5C, the byte of "\".
const std::string kSo = "\x83\x5C";    // ソ
const std::string kHyou = "\x95\x5C";  // 表
const std::string kYo = "\x97\x5C";    // 予

// Lengths are passed explicitly, so embedded NULs survive each conversion and an empty input gives
// an empty output.
TEST(CodePages, ConvertWithExplicitLengths) {
    EXPECT_EQ(platform::Utf8ToWide(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
    EXPECT_EQ(platform::Utf8ToWide("日本"), u"日本");
    EXPECT_EQ(platform::Utf8ToWide(""), u"");
    EXPECT_EQ(platform::AnsiToWide(kSo + kHyou), u"ソ表");
    EXPECT_EQ(platform::AnsiToWide(std::string("x\0y", 3)), std::u16string(u"x\0y", 3));
    EXPECT_EQ(platform::AnsiToWide(""), u"");
    // ① is a Windows-only cell of code page 932.
    EXPECT_EQ(platform::WideToThreadAnsi(u"ソ表①"), kSo + kHyou + "\x87\x40");
    // The NUL in the middle is kept rather than ending the string.
    EXPECT_EQ(platform::WideToThreadAnsi(std::u16string(u"a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(platform::WideToThreadAnsi(u""), "");
}

// The program's own memcpy, memmove and memchr, called through pointers that the compiler cannot
// see through, so that no call is inlined.
using CopyFunction = void* (*)(void*, const void*, std::size_t);
using SearchFunction = void* (*)(const void*, int, std::size_t);
// Calling through volatile pointers stops the compiler from swapping the calls for builtins or
// inline code, so the functions linked into the program are what runs.
CopyFunction volatile ownMemcpy = &memcpy;
CopyFunction volatile ownMemmove = &memmove;
SearchFunction volatile ownMemchr = &memchr;

// Where a call to `function` lands: an import library's stub in the program is a jump through
// the import table (FF 25 and the slot's address) into the DLL.
const void* CallTarget(const void* function) {
    // Reads the first code bytes at the function's address.
    const auto* code = static_cast<const unsigned char*>(function);
    // Anything not starting with the indirect jump is already the function's own code and is its
    // own target.
    if (code[0] != 0xFF || code[1] != 0x25) return function;
    const void* const* slot = nullptr;
    // The slot's address follows the two opcode bytes. It is copied byte by byte because code
    // bytes need not be aligned for a pointer read.
    std::copy(code + 2, code + 2 + sizeof slot, reinterpret_cast<unsigned char*>(&slot));
    // Reading the slot gives the address the loader stored in the import table.
    return *slot;
}

// Each call target must lie in the executable's module, not in a runtime DLL. FROM_ADDRESS finds
// the module holding the address; UNCHANGED_REFCOUNT leaves that module's load count as it was.
TEST(ByteFunctions, AreTheProgramsOwnNotTheRuntimes) {
    for (const void* function : {reinterpret_cast<const void*>(ownMemcpy), reinterpret_cast<const void*>(ownMemmove),
                                 reinterpret_cast<const void*>(ownMemchr)}) {
        HMODULE module = nullptr;
        ASSERT_TRUE(GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<const char*>(CallTarget(function)), &module));
        EXPECT_EQ(module, GetModuleHandleA(nullptr));
    }
}

// Every start alignment and length up to a few blocks, and overlaps either way, against byte
// loops; around the blocks of sixteen the SSE2 search works in.
TEST(ByteFunctions, CopyMoveAndSearchAsByteLoopsDo) {
    // 128 bytes leave room for every start below 32 with up to 96 bytes, plus the shifts.
    constexpr std::size_t kRoom = 128;
    alignas(16) unsigned char source[kRoom];
    // i * 7 + 1 gives neighbouring bytes different values (1, 8, 15, …), so a copy off by one
    // place shows.
    for (std::size_t i = 0; i < kRoom; ++i) source[i] = static_cast<unsigned char>(i * 7 + 1);
    // Starts 0 to 31 cover every alignment across two 16-byte blocks. Lengths run from 0 until the
    // end reaches byte 96.
    for (std::size_t from = 0; from < 32; ++from) {
        for (std::size_t count = 0; from + count <= 96; ++count) {
            SCOPED_TRACE(testing::Message() << "from " << from << " count " << count);
            // The destination starts at offset 3 of a 16-byte-aligned buffer, so it is misaligned.
            // The buffer is zeroed so any write outside the range shows.
            alignas(16) unsigned char copy[kRoom] = {};
            EXPECT_EQ(ownMemcpy(copy + 3, source + from, count), copy + 3);
            for (std::size_t i = 0; i < kRoom; ++i) {
                const bool inside = i >= 3 && i < 3 + count;
                // Bytes inside [3, 3 + count) must be the source's; all others must still be zero.
                ASSERT_EQ(copy[i], inside ? source[from + i - 3] : 0) << i;
            }
            // Negative shifts overlap one way and positive shifts the other. 16 and 17 move by a
            // whole block and by a block plus one.
            for (const std::ptrdiff_t shift : {-5, -1, 1, 5, 16, 17}) {
                // Skips moves that would leave the buffer. From 2 with shift -5 would start before
                // byte 0.
                if (static_cast<std::ptrdiff_t>(from) + shift < 0 || from + shift + count > kRoom) continue;
                unsigned char moved[kRoom];
                unsigned char expected[kRoom];
                for (std::size_t i = 0; i < kRoom; ++i) moved[i] = expected[i] = source[i];
                // The expected bytes come from untouched source, because a move must deliver the
                // original bytes even where source and destination overlap.
                for (std::size_t i = 0; i < count; ++i) expected[from + shift + i] = source[from + i];
                EXPECT_EQ(ownMemmove(moved + from + shift, moved + from, count), moved + from + shift);
                ASSERT_TRUE(std::equal(moved, moved + kRoom, expected)) << "shift " << shift;
            }
            // Z is placed at the start, the middle, the last byte, just past the range and two
            // past it. The last two must give nullptr. With count 0, count - 1 wraps to SIZE_MAX,
            // and the guard below keeps that write out.
            for (const std::size_t at : {std::size_t{0}, count / 2, count - 1, count, count + 1}) {
                unsigned char text[kRoom];
                std::fill(text, text + kRoom, 'a');
                if (from + at < kRoom) text[from + at] = 'Z';
                const void* found = ownMemchr(text + from, 'Z', count);
                EXPECT_EQ(found, at < count ? text + from + at : nullptr) << "Z at " << at;
            }
        }
    }
    // Bytes above 0x7F are found as the unsigned char of the value; a count past the address
    // space searches until found.
    const unsigned char high[] = {'x', 0x83, 0x5C};
    EXPECT_EQ(ownMemchr(high, 0x83, 3), high + 1);
    // -125 converts to unsigned char 0x83 (256 - 125 = 131), the same byte as the line above.
    EXPECT_EQ(ownMemchr(high, -125, 3), high + 1);
    // The search stops at the match, so the huge count never reads past high + 2.
    EXPECT_EQ(ownMemchr(high, 0x5C, SIZE_MAX), high + 2);
}

// kSo ends in byte 0x5C, but as the second byte of a double-byte character it is no separator.
// kHyou followed by "/" does end in one. A bare "C:" does not.
TEST(Paths, EndsWithSeparatorLooksAtTheLastCharacter) {
    const struct {
        std::string path;
        bool ends;
    } cases[] = {
        {"", false},  {"a\\", true},         {"a/", true},       {"a", false}, {"C:", false},
        {kSo, false}, {"D:\\" + kSo, false}, {kSo + "\\", true}, {"\\", true}, {kHyou + "/", true},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::EndsWithSeparator(c.path), c.ends) << c.path;
}

// A backslash is added only when the folder is non-empty and does not already end in a real
// separator. A folder ending in kSo gets one, because its 0x5C is a trail byte. An empty name
// returns the folder unchanged.
TEST(Paths, JoinPathInsertsOneSeparatorWhereNeeded) {
    const struct {
        std::string folder, name, joined;
    } cases[] = {
        {"D:\\Mail\\", "box1\\inbox\\", "D:\\Mail\\box1\\inbox\\"},
        {"D:\\Mail", "box1\\inbox\\", "D:\\Mail\\box1\\inbox\\"},
        {"D:/Mail/", "box1\\", "D:/Mail/box1\\"},
        {"", "box1\\", "box1\\"},
        {"D:\\" + kSo, "x", "D:\\" + kSo + "\\x"},
        {"D:\\" + kSo + "\\", "x", "D:\\" + kSo + "\\x"},
        {"D:\\Mail\\", "", "D:\\Mail\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::JoinPath(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
}

// The result is everything after the last real separator before any trailing one, and the trailing
// separator is kept: "D:\Mail\" gives "Mail\". The colon of "C:name" also ends a component. In
// "a\\" both separators trail, so the whole path comes back. 0x5C trail bytes never split a name.
TEST(Paths, LastPathComponentKeepsATrailingSeparator) {
    const struct {
        std::string path, component;
    } cases[] = {
        {"D:\\Mail\\box1\\inbox\\", "inbox\\"},
        {"D:\\Mail\\", "Mail\\"},
        {"box1\\inbox", "inbox"},
        {"D:\\x/y", "y"},
        {"C:name", "name"},
        {"a\\\\b", "b"},
        {"a\\\\", "a\\\\"},
        {"\\", "\\"},
        {"", ""},
        {"abc", "abc"},
        {"D:\\Mail\\box1\\" + kSo + "\x83\x74\x83\x67\\", kSo + "\x83\x74\x83\x67\\"},
        {"D:\\" + kYo + "\x92\xE8" + kHyou + "\\", kYo + "\x92\xE8" + kHyou + "\\"},
        {"a" + kSo + "b", "a" + kSo + "b"},
        {"D:\\" + kSo + kSo, kSo + kSo},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::LastPathComponent(c.path), c.component) << c.path;
}

// Each test gets its own scratch folder. Path appends a name straight onto that folder's path.
class Files : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return scratch_.Path() + name; }
    ScratchFolder scratch_;
};

// A folder whose name ends in byte 0x5C is still found, with or without a real separator after it.
// A path with an embedded NUL does not exist, rather than being cut at the NUL to name file.txt.
TEST_F(Files, TheStatusQueryAcceptsAPathEndingInByte5C) {
    const std::string so = Path(kSo);
    ASSERT_TRUE(CreateDirectoryA(so.c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(Path("file.txt"), "x"));
    const struct {
        std::string path;
        bool exists, directory;
    } cases[] = {
        {so, true, true},  // its last byte is 0x5C
        {so + "\\", true, true},
        {scratch_.Path(), true, true},
        {Path("file.txt"), true, false},
        {Path("missing"), false, false},
        {"", false, false},
        {Path("file.txt") + std::string("\0", 1), false, false},
        {Path("file.txt") + std::string("\0.zip", 5), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::PathExists(c.path), c.exists) << c.path;
        EXPECT_EQ(platform::IsDirectory(c.path), c.directory) << c.path;
    }
}

// CreateFolders makes every missing parent, including one named kSo, and succeeds when the folder
// is already there. It fails under a file or for an empty path. ListSubfolders names folders only,
// and gives no value at all for a missing folder.
TEST_F(Files, CreateFoldersMakesTheParentsAndListSubfoldersFindsThem) {
    const std::string deep = Path("a\\" + kSo + "\\b");
    EXPECT_TRUE(platform::CreateFolders(deep));
    EXPECT_TRUE(platform::IsDirectory(deep));
    EXPECT_TRUE(platform::CreateFolders(deep + "\\"));  // already there
    ASSERT_TRUE(WriteFileBytes(Path("a\\file.txt"), "x"));
    EXPECT_EQ(platform::ListSubfolders(scratch_.Path()), std::vector<std::string>{"a"});
    EXPECT_EQ(platform::ListSubfolders(Path("a")), std::vector<std::string>{kSo});
    EXPECT_EQ(platform::ListSubfolders(Path("a\\") + kSo), std::vector<std::string>{"b"});
    EXPECT_FALSE(platform::ListSubfolders(Path("missing")).has_value());  // not an empty folder
    EXPECT_FALSE(platform::CreateFolders(Path("a\\file.txt\\sub")));
    EXPECT_FALSE(platform::CreateFolders(""));
}

// The extension matches without regard to case and also matches folders, which come flagged as
// directories. "a.bmf.bak" does not match. The names are sorted first, so the order the system
// returns them in does not matter.
TEST_F(Files, FindFilesListsThePatternsMatches) {
    for (const char* name : {"a.bmf", "B.BMF", "c.idx", "x.txt", "a.bmf.bak"})
        ASSERT_TRUE(WriteFileBytes(Path(name), ""));
    ASSERT_TRUE(CreateDirectoryA(Path("sub.bmf").c_str(), nullptr));
    std::vector<std::pair<std::string, bool>> found;
    for (const platform::FoundFile& file : platform::FindFiles(scratch_.Path(), "bmf"))
        found.emplace_back(file.name, file.isDirectory);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found,
              (std::vector<std::pair<std::string, bool>>{{"B.BMF", false}, {"a.bmf", false}, {"sub.bmf", true}}));

    ASSERT_EQ(platform::FindFiles(scratch_.Path(), "idx").size(), 1u);
    EXPECT_EQ(platform::FindFiles(scratch_.Path(), "idx")[0].name, "c.idx");
    // The prefix is part of the pattern: no separator is added.
    EXPECT_EQ(platform::FindFiles(scratch_.Path() + "a", "bmf").size(), 1u);
    // A missing folder gives an empty list, not a failure.
    EXPECT_TRUE(platform::FindFiles(Path("missing\\"), "bmf").empty());
}

TEST_F(Files, AnInputFileReadsRawBytesShared) {
    // The content holds CR LF, a NUL and a trailing 0x5C byte, so any text-mode or string handling
    // would change it.
    const std::string content("line\r\nnext\0zero\x83\x5C", 18);
    ASSERT_TRUE(WriteFileBytes(Path("in.bmf"), content));
    auto file = platform::SystemFiles().OpenInput(Path("in.bmf"));
    ASSERT_NE(file, nullptr);

    // The host may go on writing and even deleting its file while it is read.
    const HANDLE writer =
        CreateFileA(Path("in.bmf").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Opening a writer that allows write and delete sharing succeeds only if the input handle
    // shares reading, writing and deleting.
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);
    CloseHandle(writer);

    std::string read;
    char buffer[5];
    // Each read starts at the bytes read so far. Zero ends the loop, and so does a failed read (no
    // value). A 5-byte buffer reads the 18 bytes as 5 + 5 + 5 + 3.
    for (std::optional<std::size_t> n; (n = file->ReadAt(read.size(), buffer, sizeof buffer)).value_or(0) > 0;) {
        read.append(buffer, *n);
    }
    EXPECT_EQ(read, content);
    // Reading at or past the end gives 0 bytes, not a failure.
    EXPECT_EQ(file->ReadAt(content.size(), buffer, sizeof buffer), std::optional<std::size_t>(0));
    EXPECT_EQ(file->ReadAt(content.size() + 100, buffer, sizeof buffer), std::optional<std::size_t>(0));
    // Offset 6 is just past "line\r\n".
    EXPECT_EQ(file->ReadAt(6, buffer, 4), std::optional<std::size_t>(4));  // by offset, in any order
    EXPECT_EQ(std::string(buffer, 4), "next");
    const std::optional<platform::FileStatus> status = file->Status();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->size, content.size());
    // Deleting succeeds while the input handle is still open.
    EXPECT_TRUE(DeleteFileA(Path("in.bmf").c_str()));
}

// A file written anew under the name of one that was open is another file.
TEST_F(Files, AFileRenamedOverAnotherHasAnotherIdentity) {
    ASSERT_TRUE(WriteFileBytes(Path("a.bmf"), "first"));
    ASSERT_TRUE(WriteFileBytes(Path("b.bmf"), "second"));
    // Opens and closes the file, and gives a default identity if opening or the status query
    // fails.
    const auto identityOf = [&](const char* name) {
        auto file = platform::SystemFiles().OpenInput(Path(name));
        EXPECT_NE(file, nullptr) << name;
        return file ? file->Status().value_or(platform::FileStatus{}).identity : platform::FileIdentity{};
    };
    const platform::FileIdentity before = identityOf("a.bmf");
    // Opening the same file again gives the same identity.
    EXPECT_EQ(identityOf("a.bmf"), before);
    EXPECT_NE(identityOf("b.bmf"), before);
    ASSERT_TRUE(MoveFileExA(Path("b.bmf").c_str(), Path("a.bmf").c_str(), MOVEFILE_REPLACE_EXISTING));
    // b.bmf renamed over a.bmf keeps the name a.bmf but not the old identity.
    EXPECT_NE(identityOf("a.bmf"), before);
}

TEST_F(Files, AnInputFileDoesNotOpenWhatIsNoFile) {
    ASSERT_TRUE(WriteFileBytes(Path("in.bmf"), "x"));
    ASSERT_TRUE(CreateDirectoryA(Path("dir").c_str(), nullptr));
    // Devices are no files either: reading one could wait or go on for ever.
    for (const std::string& path :
         {Path("dir"), Path("dir\\"), Path("missing.bmf"), std::string(), Path("in.bmf") + std::string("\0", 1),
          Path("in.bmf") + std::string("\0x", 2), std::string("NUL"), std::string("CON")}) {
        // Folders, missing files, an empty path, paths with a NUL, and the devices NUL and CON all
        // give no input file.
        EXPECT_EQ(platform::SystemFiles().OpenInput(path), nullptr) << path;
    }
}

TEST_F(Files, AnOutputFileReplacesItsTargetOnlyWhenCommitted) {
    const std::string target = Path(kSo + "doc.REN");  // a name whose first character ends in 0x5C
    ASSERT_TRUE(WriteFileBytes(target, "old"));
    {
        auto output = platform::SystemFiles().CreateOutput(target);
        ASSERT_NE(output, nullptr);
        EXPECT_TRUE(output->Write("new ", 4));
        EXPECT_TRUE(output->Write("text", 4));
        // Until Commit, the writes do not reach the target.
        EXPECT_EQ(ReadFileBytes(target), "old");
        EXPECT_TRUE(output->Flush());
        EXPECT_TRUE(output->Commit());
    }
    EXPECT_EQ(ReadFileBytes(target), "new text");
    {
        auto output = platform::SystemFiles().CreateOutput(target);
        ASSERT_NE(output, nullptr);
        // Dropped without Commit, the output leaves the target as it was.
        EXPECT_TRUE(output->Write("discarded", 9));
    }
    EXPECT_EQ(ReadFileBytes(target), "new text");
    // Nothing left behind but the target.
    int entries = 0;
    WIN32_FIND_DATAA entry{};
    const HANDLE search = FindFirstFileA((scratch_.Path() + "*").c_str(), &entry);
    do {
        // Counts every entry except "." and "..". Only the target may remain.
        if (std::string(entry.cFileName) != "." && std::string(entry.cFileName) != "..") ++entries;
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    EXPECT_EQ(entries, 1);
}

TEST_F(Files, AScratchFileReadsBackWhatWasWrittenAndLeavesNothing) {
    {
        auto scratch = platform::SystemFiles().CreateScratch(scratch_.Path());
        ASSERT_NE(scratch, nullptr);
        EXPECT_TRUE(scratch->Write("first ", 6));
        EXPECT_TRUE(scratch->Write(std::string("\0second", 7).data(), 7));
        // Rewind goes back to the start, so Read returns every byte written, the NUL included.
        EXPECT_TRUE(scratch->Rewind());
        std::string read;
        char buffer[4];
        for (std::optional<std::size_t> n; (n = scratch->Read(buffer, sizeof buffer)).value_or(0) > 0;)
            read.append(buffer, *n);
        EXPECT_EQ(read, std::string("first \0second", 13));
    }
    WIN32_FIND_DATAA entry{};
    const HANDLE search = FindFirstFileA((scratch_.Path() + "*.tmp").c_str(), &entry);
    // Once the scratch object is gone, no .tmp file may remain in its folder.
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << entry.cFileName;
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
    // A scratch file needs an existing folder.
    EXPECT_EQ(platform::SystemFiles().CreateScratch(Path("missing")), nullptr);
}

// A read-only document is not replaced; an uncommitted document leaves nothing behind.
TEST_F(Files, AReadOnlyDocumentIsKept) {
    const std::string target = Path("doc.REN");
    ASSERT_TRUE(WriteFileBytes(target, "old"));
    ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY));
    // CreateOutput refuses a read-only target at once. The attribute is then cleared so the
    // scratch folder can be removed.
    EXPECT_EQ(platform::SystemFiles().CreateOutput(target), nullptr);
    EXPECT_EQ(ReadFileBytes(target), "old");
    ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL));
}

TEST_F(Files, AnOutputFileNeedsItsFolder) {
    // The folder must exist. An empty path and a path with a NUL are refused too.
    EXPECT_EQ(platform::SystemFiles().CreateOutput(Path("missing\\doc.REN")), nullptr);
    EXPECT_EQ(platform::SystemFiles().CreateOutput(""), nullptr);
    EXPECT_EQ(platform::SystemFiles().CreateOutput(Path("doc.REN") + std::string("\0", 1)), nullptr);
}

TEST_F(Files, ProfileStringsGoThroughTheSystemsIniFiles) {
    const std::string ini = Path("VellumText.ini");
    // A missing key reads as empty.
    EXPECT_EQ(ReadProfileString(ini, "OutputPath", "Default"), "");
    ASSERT_TRUE(WriteProfileString(ini, "OutputPath", "Default", "D:\\" + kSo));
    EXPECT_EQ(ReadProfileString(ini, "OutputPath", "Default"), "D:\\" + kSo);
    char raw[64] = {};
    GetPrivateProfileStringA("OutputPath", "Default", "", raw, sizeof raw, ini.c_str());
    // The raw system call reads the same bytes, so the value goes through the ini file unchanged.
    EXPECT_EQ(std::string(raw), "D:\\" + kSo);
    ASSERT_TRUE(WriteProfileString(ini, "OutputPath", "Default", std::string(300, 'v')));
    // A 300-character value reads back as its first 259 characters.
    EXPECT_EQ(ReadProfileString(ini, "OutputPath", "Default"), std::string(259, 'v'));
    // Writing under a missing folder fails.
    EXPECT_FALSE(WriteProfileString(Path("missing\\x.ini"), "OutputPath", "Default", "x"));
}

// The tests' own scratch folders must go too, Shift_JIS names and all.
TEST(ScratchFolders, GoWithEverythingInThem) {
    std::string path;
    {
        ScratchFolder scratch;
        path = scratch.Path();
        ASSERT_TRUE(CreateDirectoryA((path + kSo).c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA((path + kSo + "\\" + kHyou).c_str(), nullptr));
        ASSERT_TRUE(WriteFileBytes(path + kSo + "\\" + kHyou + "\\file", "x"));
        ASSERT_TRUE(WriteFileBytes(path + kSo + "x", "x"));
    }
    // The destructor removes the whole tree, names with 0x5C bytes included.
    EXPECT_FALSE(FileExists(path));
}

TEST(Settings, WithoutTheLibraryTheFileLiesBesideTheExecutable) {
    // Outside the library, the settings file is VellumText.ini in the executable's folder.
    EXPECT_EQ(SettingsFilePath(), ExeFolder() + "VellumText.ini");
}

TEST(Settings, TheDesktopIsTheShells) {
    char desktop[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, desktop, CSIDL_DESKTOP, FALSE));
    // DesktopFolder must give the same path as the shell's desktop query.
    EXPECT_EQ(DesktopFolder(), desktop);
}

TEST(Messages, ShowMessageUsesARealMessageBox) {
    std::vector<MessageBoxSeen> seen;
    LONG style = 0;
    {
        WindowDriver driver([&](HWND box) {
            seen.push_back(ReadMessageBox(box));
            style = GetWindowLongA(box, GWL_STYLE);
            // The box has no owner window and only an OK button.
            EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
            EXPECT_NE(GetDlgItem(box, IDOK), nullptr);
            EXPECT_EQ(GetDlgItem(box, IDCANCEL), nullptr);
            Press(box, IDOK);
        });
        // The text and caption are UTF-8; the path is in the ANSI code page and is appended to the
        // text unchanged.
        platform::ShowMessage("出力しました。\n", "C:\\out\\" + kSo + ".REN", "ベラムテキスト変換(UTF-8)");
    }
    ASSERT_EQ(seen.size(), 1u);
    // Text and caption reach the box in code page 932.
    EXPECT_EQ(seen[0].text, Cp932("出力しました。\n") + "C:\\out\\" + kSo + ".REN");
    EXPECT_EQ(seen[0].caption, Cp932("ベラムテキスト変換(UTF-8)"));
}

TEST(Terminal, PathsComeOutAsUtf8) {
    // PathToUtf8 converts a code page 932 path, trail bytes 0x5C included, into UTF-8.
    EXPECT_EQ(platform::PathToUtf8("C:\\" + kSo + kHyou), "C:\\ソ表");
    const std::string full = platform::FullPath(".");
    ASSERT_GE(full.size(), 3u);
    // FullPath of "." gives an absolute path beginning with a drive letter, colon and backslash.
    EXPECT_EQ(full.substr(1, 2), ":\\");
}

}  // namespace
}  // namespace vellum::testhost
