// The thin layer between the portable conversion core and the operating system.
// platform/posix.cpp implements it for Linux, platform/win32.cpp on the real Windows API.
// Every path is a byte string in the ANSI code page (UTF-8 on Linux, Shift_JIS on Windows).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellum::platform {

// ---- code pages (explicit lengths everywhere) ----
std::u16string Utf8ToWide(std::string_view bytes);          // code page 65001
std::u16string AnsiToWide(std::string_view bytes);          // code page 0 (CP_ACP)
void AnsiToUtf8(std::string_view bytes, std::string& out);  // code page 0 to UTF-8, appended to out
std::string WideToThreadAnsi(std::u16string_view text);     // code page 3 (CP_THREAD_ACP)
// True when code page 0 and the calling thread's code page 3 are both 932, whose conversions the
// portable tables (codepage/codepage.h) give exactly: then these may stand in for AnsiToUtf8 and
// Utf8ToThreadAnsi (always so on Linux).
bool AnsiCodePagesAre932();
// WideToThreadAnsi(Utf8ToWide(bytes) up to its first U+0000) up to its first zero byte,
// written over `out`: a caller converting line after line keeps one buffer, and no UTF-16 text
// is made on the heap for it.
void Utf8ToThreadAnsi(std::string_view bytes, std::string& out);
// The calling thread's locale, which picks the code page of WideToThreadAnsi, and setting it on
// another thread: worker threads of a run take over the locale of the thread that started it.
// (Linux has one code page for all threads: 0 and nothing to do.)
std::uint32_t CurrentThreadLocale();
void UseThreadLocale(std::uint32_t locale);

// ---- paths ----
// Longest path the system builds: 259 bytes (260-byte buffers with their NUL).
inline constexpr std::size_t kMaxPath = 259;
// The separator this platform inserts: "\" on Windows, "/" elsewhere.
extern const char kPathSeparator;
// True when the last character (not byte: a Shift_JIS trail byte 0x5C is no separator) of
// `path` is a separator: "\" or "/" on Windows, "/" on Linux, where "\" is an ordinary
// file-name byte.
bool EndsWithSeparator(std::string_view path);
// folder, then a separator unless folder is empty or already ends with one, then name.
std::string JoinPath(std::string_view folder, std::string_view name);
// The last component of `path`. On Windows a separator at the very end stays part of it
// ("box\inbox\" gives "inbox\"), as the host's folder strings rely on; on Linux trailing
// slashes are ignored.
std::string LastPathComponent(std::string_view path);

// ---- file system ----
// The status query: true for any existing entry, folder or file. False for "".
bool PathExists(const std::string& path);
bool IsDirectory(const std::string& path);

// Names of the folders directly inside `folder` (not following links), in file-system order;
// nothing when `folder` cannot be listed.
std::optional<std::vector<std::string>> ListSubfolders(const std::string& folder);
// Creates `folder` and its missing parents; true when it exists afterwards.
bool CreateFolders(const std::string& folder);

struct FoundFile {
    std::string name;  // bare name, no directory part
    bool isDirectory = false;
};
// The entries that the wildcard pattern "<dir><prefix>*.<ext>" matches (ext in any letter case),
// in the order the file system gives them. An empty vector when the search cannot start.
std::vector<FoundFile> FindFiles(const std::string& directoryAndPrefix, std::string_view extension);

// Which file an open file is, whatever name it has now: a file renamed over the one a run
// indexed is another file.
struct FileIdentity {
    std::uint64_t volume = 0;  // the device (Linux) or volume serial number (Windows)
    std::uint64_t file = 0;    // the inode (Linux) or file index (Windows)
    bool operator==(const FileIdentity&) const = default;
};
struct FileStatus {
    std::uint64_t size = 0;
    FileIdentity identity;
};

// A regular file opened for shared reading as raw bytes (nothing translated). Reads name their
// offset, so threads and readers never share a file position.
class InputFile {
public:
    virtual ~InputFile() = default;
    // Reads up to `size` bytes from `offset` on into `buffer`: the count read, which may be
    // fewer than asked before the end, and is 0 only at or past the end; nothing on a read
    // error.
    virtual std::optional<std::size_t> ReadAt(std::uint64_t offset, char* buffer, std::size_t size) = 0;
    // The open file's size and identity as they are now; nothing when they cannot be had.
    virtual std::optional<FileStatus> Status() = 0;
};

// The document is written to a temporary file beside the target, which replaces the target only
// at Commit(), so that a failure leaves the target untouched and nothing behind. Destroying an
// uncommitted one discards the temporary file.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    virtual bool Write(const char* data, std::size_t size) = 0;
    // Everything written reaches the disk, so that a power cut after the commit cannot leave an
    // empty document in place of the old one.
    virtual bool Flush() = 0;
    // Replaces the target (after Flush), its folder entry made durable too.
    virtual bool Commit() = 0;
};

// A nameless temporary file for parts of the document too big to hold in memory; it is gone
// when the object is destroyed.
class ScratchFile {
public:
    virtual ~ScratchFile() = default;
    virtual bool Write(const char* data, std::size_t size) = 0;
    virtual bool Rewind() = 0;  // back to the start, for reading what was written
    // Up to `size` bytes: the count read, 0 at the end; nothing on a read error.
    virtual std::optional<std::size_t> Read(char* buffer, std::size_t size) = 0;
};

// Every file a run opens, creates or writes goes through one of these: the system's own, or one
// that a test puts around it to make chosen calls fail.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Null when the file cannot be opened: missing, not a regular file (a folder, FIFO, device
    // or socket: none of them may make a run wait or read without end), a path holding a zero
    // byte (which must never cut the path and open another file), no rights.
    virtual std::unique_ptr<InputFile> OpenInput(const std::string& path) = 0;
    // Null when the temporary file cannot be created in the target's folder.
    virtual std::unique_ptr<OutputFile> CreateOutput(const std::string& targetPath) = 0;
    // Null when no file can be created in `folder`.
    virtual std::unique_ptr<ScratchFile> CreateScratch(const std::string& folder) = 0;
};
// The system's files.
FileSystem& SystemFiles();
// For programs (the plug-in leaves the host's signals alone): a temporary document that is not
// nameless (where the file system cannot make one) is removed when SIGINT, SIGTERM or SIGHUP
// ends the process, and a closed standard output does not end it. (On Windows a temporary
// document is marked for deletion until committed anyway.)
void HandleInterruptions();

// ---- user interface ----
// A message box without owner window, OK button, no icon (stderr on Linux): `textUtf8`
// immediately followed by `path`, captioned `captionUtf8`. Our own texts are UTF-8 in the source;
// the platform brings them to its ANSI code page, while the path is already a native byte string.
void ShowMessage(std::string_view textUtf8, const std::string& path, std::string_view captionUtf8);
// A native path as UTF-8, for the terminal.
std::string PathToUtf8(const std::string& path);
// Lets the terminal show UTF-8 (the console's output code page on Windows).
void UseUtf8Console();
// True when standard error is a terminal (progress lines go there only then).
bool StderrIsTerminal();
// The absolute form of `path` ("." and ".." resolved where it exists); `path` itself when that
// fails.
std::string FullPath(const std::string& path);

}  // namespace vellum::platform
