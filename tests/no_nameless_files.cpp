// no_nameless_files COMMAND ARGS...: runs COMMAND where no nameless file (open with O_TMPFILE)
// can be made, as on the file systems that cannot make one: such an open fails with EOPNOTSUPP,
// every other call works. A filter of the process's system calls (seccomp), which it keeps across
// exec and passes to its threads; no privileges needed.
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

#if defined(__x86_64__)
#define VELLUM_AUDIT_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define VELLUM_AUDIT_ARCH AUDIT_ARCH_AARCH64
#elif defined(__i386__)
#define VELLUM_AUDIT_ARCH AUDIT_ARCH_I386
#else
#error "no seccomp architecture known for this machine"
#endif

namespace {

constexpr unsigned kArch = offsetof(seccomp_data, arch);
constexpr unsigned kCall = offsetof(seccomp_data, nr);
// The low 32 bits of argument n (little-endian machines only above).
constexpr unsigned Argument(unsigned n) { return offsetof(seccomp_data, args) + 8 * n; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: no_nameless_files COMMAND ARGS...\n");
        return 2;
    }
    // The O_TMPFILE bit that O_DIRECTORY does not also carry.
    constexpr unsigned kNameless = O_TMPFILE & ~O_DIRECTORY;
#ifdef SYS_open
    constexpr unsigned kOpen = SYS_open;
#else
    constexpr unsigned kOpen = ~0u;  // no such call here: never met
#endif
    // Jumps count the instructions after the jump's own.
    sock_filter filter[] = {
        /* 0 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kArch),
        /* 1 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, VELLUM_AUDIT_ARCH, 1, 0),
        /* 2 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        /* 3 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kCall),
        /* 4 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 2),
        /* 5 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, Argument(2)),  // openat(dirfd, path, flags, mode)
        /* 6 */ BPF_JUMP(BPF_JMP | BPF_JA, 2, 0, 0),
        /* 7 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kOpen, 0, 3),
        /* 8 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, Argument(1)),  // open(path, flags, mode)
        /* 9 */ BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kNameless, 0, 1),
        /* 10 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
        /* 11 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        std::perror("no_nameless_files: seccomp");
        return 2;
    }
    execvp(argv[1], argv + 1);
    std::perror("no_nameless_files: exec");
    return 127;
}
