// The platform layer on Linux and other POSIX systems. Paths are the system's bytes (UTF-8);
// mail text still goes through code page 932, as on the host's systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "codepage/codepage.h"
#include "platform/platform.h"

namespace vellum::platform {

std::u16string Utf8ToWide(std::string_view bytes) { return codepage::Utf8ToWide(bytes); }
std::u16string AnsiToWide(std::string_view bytes) { return codepage::Cp932ToWide(bytes); }
void AnsiToUtf8(std::string_view bytes, std::string& out) { codepage::Cp932ToUtf8(bytes, out); }
std::string WideToThreadAnsi(std::u16string_view text) { return codepage::WideToCp932(text); }
bool AnsiCodePagesAre932() { return true; }
// Code page 932 has no zero byte in what comes before U+0000.
void Utf8ToThreadAnsi(std::string_view bytes, std::string& out) { codepage::Utf8ToCp932(bytes, out); }
std::uint32_t CurrentThreadLocale() { return 0; }
void UseThreadLocale(std::uint32_t) {}

const char kPathSeparator = '/';

bool EndsWithSeparator(std::string_view path) {
    // "\\" is an ordinary file-name byte here: a folder may be named "z\\".
    return !path.empty() && path.back() == '/';
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string joined(folder);
    if (!folder.empty() && !EndsWithSeparator(folder)) joined.push_back(kPathSeparator);
    joined.append(name);
    return joined;
}

std::string LastPathComponent(std::string_view path) {
    // "\" is an ordinary byte of a Linux file name; trailing slashes name the same folder.
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1));
}

bool PathExists(const std::string& path) {
    struct stat st {};
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    return ::stat(path.c_str(), &st) == 0 || ::lstat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An open folder listing, closed however the function that reads it ends (out of memory too).
using FolderListing = std::unique_ptr<DIR, int (*)(DIR*)>;

std::optional<std::vector<std::string>> ListSubfolders(const std::string& folder) {
    std::vector<std::string> names;
    if (folder.find('\0') != std::string::npos) return std::nullopt;
    const FolderListing dir(::opendir(folder.empty() ? "." : folder.c_str()), &::closedir);
    if (!dir) return std::nullopt;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) return std::nullopt;
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // lstat: a link to a folder is not followed, so a loop of links cannot trap a walk.
        if (::lstat(JoinPath(folder, name).c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) names.emplace_back(name);
        } else if (errno != ENOENT && (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN)) {
            // A folder we cannot even look at (a path too long for the system) may hold mail
            // folders: it is listed, so that the walk reports it, not passed over unseen.
            names.emplace_back(name);
        }
    }
    return names;
}

bool CreateFolders(const std::string& folder) {
    if (folder.empty() || folder.find('\0') != std::string::npos) return false;
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    return IsDirectory(folder);
}

namespace {

bool EndsWithNoCase(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    name.remove_prefix(name.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const char a = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
        const char b = suffix[i] >= 'A' && suffix[i] <= 'Z' ? static_cast<char>(suffix[i] - 'A' + 'a') : suffix[i];
        if (a != b) return false;
    }
    return true;
}

}  // namespace

std::vector<FoundFile> FindFiles(const std::string& directoryAndPrefix, std::string_view extension) {
    std::vector<FoundFile> found;
    if (directoryAndPrefix.find('\0') != std::string::npos) return found;
    const std::size_t slash = directoryAndPrefix.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : directoryAndPrefix.substr(0, slash + 1);
    const std::string prefix = slash == std::string::npos ? directoryAndPrefix : directoryAndPrefix.substr(slash + 1);
    const std::string suffix = "." + std::string(extension);
    const FolderListing dir(::opendir(directory.c_str()), &::closedir);
    if (!dir) return found;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (name.size() < prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix) continue;
        if (!EndsWithNoCase(name, suffix)) continue;
        FoundFile file;
        file.name = std::string(name);
        file.isDirectory = IsDirectory(JoinPath(directory, name));
        found.push_back(std::move(file));
    }
    return found;
}

namespace {

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads name their offset: no file position is shared, and a file that shrinks under us gives a
// short count instead of the fault a mapped page past the new end would raise.
std::optional<std::size_t> ReadAt(int fd, std::uint64_t offset, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return std::nullopt;
    }
}

bool Usable(const std::string& path) { return !path.empty() && path.find('\0') == std::string::npos; }

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Read-only by its permission bits: root could write anything, so for root only a file or
// folder without any write bit counts as read-only, as the user who set it so meant.
bool ReadOnly(const std::string& path, const struct stat& st) {
    if (::geteuid() == 0) return (st.st_mode & 0222) == 0;
    return ::access(path.c_str(), W_OK) != 0;
}

// ---- named temporary files, removed if a signal ends the process first ----
// Only where a file system cannot make nameless files: a fixed table that a signal handler can
// walk without allocating or locking.
constexpr int kPendingFiles = 64;
std::atomic<char*> pendingFiles[kPendingFiles];

int RememberPending(const std::string& path) {
    char* copy = ::strdup(path.c_str());
    if (copy == nullptr) return -1;
    for (int i = 0; i < kPendingFiles; ++i) {
        char* expected = nullptr;
        if (pendingFiles[i].compare_exchange_strong(expected, copy)) return i;
    }
    std::free(copy);
    return -1;
}

void ForgetPending(int slot) {
    if (slot < 0) return;
    std::free(pendingFiles[slot].exchange(nullptr));
}

void RemovePendingAndExit(int signal) {
    for (std::atomic<char*>& pending : pendingFiles) {
        if (char* path = pending.exchange(nullptr)) ::unlink(path);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// A name beside the target that no other file has yet.
std::string TemporaryName(const std::string& folder) {
    static std::atomic<unsigned> counter{0};
    char name[64];
    std::snprintf(name, sizeof name, "/.vellumtext-%d-%u", static_cast<int>(::getpid()), counter++);
    return folder + name;
}

// A new file of a hidden unique name in `folder`, for reading and writing, whose name the signal
// handler knows before the file exists, so that a signal at any moment leaves nothing behind.
// -1 when none can be made there; `slot` is then -1 too, else the name's place in the table.
int CreatePendingFile(const std::string& folder, std::string& path, int& slot) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = TemporaryName(folder);
        slot = RememberPending(path);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
        const int error = errno;
        ForgetPending(slot);
        slot = -1;
        if (error != EEXIST) return -1;
    }
    return -1;
}

// Makes a folder's entries durable; some file systems cannot sync a folder, which is no failure.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

class PosixInputFile final : public InputFile {
public:
    explicit PosixInputFile(int fd) : fd_(fd) {}
    ~PosixInputFile() override { ::close(fd_); }
    PosixInputFile(const PosixInputFile&) = delete;
    PosixInputFile& operator=(const PosixInputFile&) = delete;

    std::optional<std::size_t> ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
        return platform::ReadAt(fd_, offset, buffer, size);
    }

    std::optional<FileStatus> Status() override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return std::nullopt;
        return FileStatus{static_cast<std::uint64_t>(st.st_size),
                          {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}};
    }

private:
    int fd_;
};

// The document is made nameless in the target's folder (O_TMPFILE) and given a name only once
// it is complete, so that nothing is left behind even when the process is killed; where the
// file system cannot do that, under a hidden temporary name that a signal handler removes.
class PosixOutputFile final : public OutputFile {
public:
    // `pending`: where the signal handler has the temporary file's name (-1: nowhere).
    PosixOutputFile(int fd, bool nameless, std::string folder, std::string tempPath, std::string targetPath,
                    int pending)
        : fd_(fd),
          nameless_(nameless),
          folder_(std::move(folder)),
          tempPath_(std::move(tempPath)),
          targetPath_(std::move(targetPath)),
          pending_(pending) {}
    ~PosixOutputFile() override {
        if (fd_ >= 0) ::close(fd_);
        if (!committed_ && !tempPath_.empty()) ::unlink(tempPath_.c_str());
        ForgetPending(pending_);
    }
    PosixOutputFile(const PosixOutputFile&) = delete;
    PosixOutputFile& operator=(const PosixOutputFile&) = delete;

    bool Write(const char* data, std::size_t size) override { return WriteAll(fd_, data, size); }

    bool Flush() override { return ::fsync(fd_) == 0; }

    bool Commit() override {
        if (nameless_) {
            // linkat never replaces a file: a fresh name first, then that name over the target.
            char self[64];
            std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
            for (int attempt = 0; attempt < 100 && tempPath_.empty(); ++attempt) {
                std::string name = TemporaryName(folder_);
                pending_ = RememberPending(name);
                if (::linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                    tempPath_ = std::move(name);
                    break;
                }
                ForgetPending(pending_);
                pending_ = -1;
                if (errno != EEXIST) return false;
            }
            if (tempPath_.empty()) return false;
        }
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) return false;
        if (::rename(tempPath_.c_str(), targetPath_.c_str()) != 0) return false;
        committed_ = true;
        ForgetPending(pending_);
        pending_ = -1;
        // The document has replaced the old one: that is done, whether or not the folder's entry
        // reaches the disk at once (a failure to sync it is no failure to write the document).
        SyncFolder(folder_);
        return true;
    }

private:
    int fd_;
    bool nameless_;
    std::string folder_;
    std::string tempPath_;  // empty while nameless
    std::string targetPath_;
    int pending_;
    bool committed_ = false;
};

class PosixScratchFile final : public ScratchFile {
public:
    explicit PosixScratchFile(int fd) : fd_(fd) {}
    ~PosixScratchFile() override { ::close(fd_); }
    PosixScratchFile(const PosixScratchFile&) = delete;
    PosixScratchFile& operator=(const PosixScratchFile&) = delete;

    bool Write(const char* data, std::size_t size) override { return WriteAll(fd_, data, size); }
    bool Rewind() override {
        read_ = 0;
        return true;
    }
    std::optional<std::size_t> Read(char* buffer, std::size_t size) override {
        const std::optional<std::size_t> n = platform::ReadAt(fd_, read_, buffer, size);
        if (n) read_ += *n;
        return n;
    }

private:
    int fd_;
    std::uint64_t read_ = 0;
};

// A nameless file in `folder`, or -1 where the file system cannot make one.
int OpenNameless(const std::string& folder, mode_t mode) {
#ifdef O_TMPFILE
    return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
#else
    (void)folder, (void)mode;
    return -1;
#endif
}

class SystemFileSystem final : public FileSystem {
public:
    std::unique_ptr<InputFile> OpenInput(const std::string& path) override {
        if (!Usable(path)) return nullptr;
        // Without blocking: opening a FIFO would otherwise wait for a writer.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return nullptr;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return nullptr;
        }
        try {
            return std::make_unique<PosixInputFile>(fd);
        } catch (...) {
            ::close(fd);  // no memory for the object that would own it
            throw;
        }
    }

    std::unique_ptr<OutputFile> CreateOutput(const std::string& targetPath) override {
        if (!Usable(targetPath)) return nullptr;
        const std::string folder = FolderOf(targetPath);
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ReadOnly(folder, st)) return nullptr;
        // An existing document keeps its permission bits; a new one gets the usual ones.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode_t mode = 0666 & ~mask;
        if (::stat(targetPath.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode) || ReadOnly(targetPath, st)) return nullptr;
            mode = st.st_mode & 07777;
        }
        const bool canName = ::access("/proc/self/fd", X_OK) == 0;  // linkat needs /proc
        int fd = canName ? OpenNameless(folder, mode) : -1;
        std::string temp;
        int pending = -1;
        if (fd < 0) {
            fd = CreatePendingFile(folder, temp, pending);
            if (fd < 0) return nullptr;
        }
        if (::fchmod(fd, mode) != 0) {
            ::close(fd);
            if (!temp.empty()) ::unlink(temp.c_str());
            ForgetPending(pending);
            return nullptr;
        }
        const bool nameless = temp.empty();
        try {
            return std::make_unique<PosixOutputFile>(fd, nameless, folder, temp, targetPath, pending);
        } catch (...) {
            // No memory for the object that would own it: a named file would stay behind.
            ::close(fd);
            if (!temp.empty()) ::unlink(temp.c_str());
            ForgetPending(pending);
            throw;
        }
    }

    std::unique_ptr<ScratchFile> CreateScratch(const std::string& folder) override {
        const std::string in = folder.empty() ? "." : folder;
        if (in.find('\0') != std::string::npos) return nullptr;
        int fd = OpenNameless(in, 0600);
        if (fd < 0) {
            std::string name;
            int pending = -1;
            fd = CreatePendingFile(in, name, pending);
            if (fd < 0) return nullptr;
            ::unlink(name.c_str());  // nameless from now on: nothing is left behind
            ForgetPending(pending);
        }
        try {
            return std::make_unique<PosixScratchFile>(fd);
        } catch (...) {
            ::close(fd);  // no memory for the object that would own it
            throw;
        }
    }
};

}  // namespace

FileSystem& SystemFiles() {
    static SystemFileSystem files;
    return files;
}

void HandleInterruptions() {
    struct sigaction action {};
    action.sa_handler = RemovePendingAndExit;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
    // A reader of our output that goes away (a closed pipe) is no reason to stop converting.
    ::signal(SIGPIPE, SIG_IGN);
}

void ShowMessage(std::string_view textUtf8, const std::string& path, std::string_view captionUtf8) {
    std::cerr << captionUtf8 << ": " << textUtf8 << path << std::endl;
}

std::string PathToUtf8(const std::string& path) { return path; }

void UseUtf8Console() {}

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

std::string FullPath(const std::string& path) {
    if (path.find('\0') != std::string::npos) return path;
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
        std::string full(resolved);
        std::free(resolved);
        return full;
    }
    // A path that does not exist (yet) is made absolute as written.
    if (!path.empty() && path[0] == '/') return path;
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) return path;
    std::string full = JoinPath(cwd, path);
    std::free(cwd);
    return full;
}

}  // namespace vellum::platform
