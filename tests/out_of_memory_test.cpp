// Running out of memory at every allocation of a run in turn: this program replaces the global
// operator new (every form), which, while armed around one run, throws std::bad_alloc at the k-th
// allocation (that one only, or every one from it on) on whichever thread makes it. Each run must
// write the whole document exactly as a run with memory to spare does, or report the document as
// not written, leaving an older document as it was and nothing else in the output folder; an
// exception that escapes a thread or a noexcept function ends the process, failing the test.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#ifdef _WIN32
#include <malloc.h>
#endif

#include "convert/conversion_run.h"
#include "platform/platform.h"
#include "tests/fault_folders.h"
#include "tests/test_folder.h"

namespace {

// Only while this is true are allocations counted and failed. It is set just around one
// ConvertFolder call, so the test's own allocations, gtest's allocations and the reading of the
// result are never failed.
std::atomic<bool> armed{false};
// When true, every allocation from number failingAllocation on fails. When false, only that one
// fails and the ones after it succeed again.
std::atomic<bool> persistent{false};
// Set when an injected failure is thrown. A run that ends with this still false never reached its
// failing allocation, and that ends the loop over k.
std::atomic<bool> met{false};
// 1-based number, within one armed run, of the allocation to fail.
std::atomic<std::uint64_t> failingAllocation{0};
// Counts allocations since the run was armed, on every thread together. The atomic increment gives
// each allocation its own number even when threads allocate at once.
std::atomic<std::uint64_t> allocations{0};

// Called first by every replaced operator new. With failingAllocation 3 and persistent off,
// allocations 1 and 2 pass, 3 throws and 4 on succeed. With persistent on, 3, 4, 5 and every later
// one throw.
void CountAllocation() {
    if (!armed.load(std::memory_order_relaxed)) return;
    const std::uint64_t n = ++allocations;
    if (n == failingAllocation || (persistent && n > failingAllocation)) {
        met = true;
        throw std::bad_alloc();
    }
}

void* Allocate(std::size_t size) {
    CountAllocation();
    // Asking malloc for at least one byte keeps a zero-size request from yielding null, so the
    // throw below is reached only when malloc really fails.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    CountAllocation();
    const std::size_t align = static_cast<std::size_t>(alignment);
    // std::aligned_alloc needs a size that is a multiple of the alignment, so the size is rounded
    // up. Size 20 at alignment 16 gives (20 + 15) / 16 * 16 = 32; size 0 gives 16.
    const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
#ifdef _WIN32
    if (void* p = _aligned_malloc(rounded, align)) return p;
#else
    if (void* p = std::aligned_alloc(align, rounded)) return p;
#endif
    throw std::bad_alloc();
}

// Each block must be freed by the partner of the call that made it: _aligned_malloc blocks go to
// _aligned_free, aligned_alloc blocks go to std::free.
void FreeAligned(void* p) {
#ifdef _WIN32
    _aligned_free(p);
#else
    std::free(p);
#endif
}

}  // namespace

// Replacing the global forms sends every allocation in the program, whatever the library or
// thread, through CountAllocation.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// The nothrow forms must not throw, so an injected failure becomes the null result that nothrow
// callers check for.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
// Forwards to the single-object nothrow form, so array requests share its counting and its catch.
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return AllocateAligned(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept {
    return operator new(size, alignment, tag);
}

// Allocate gets its memory from std::malloc, so the plain, sized and nothrow deletes free with
// std::free. The sizes they are given are not needed.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
// The aligned forms pair with AllocateAligned and go through FreeAligned.
void operator delete(void* p, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { FreeAligned(p); }

namespace vellum {
namespace {

using test::kDocumentName;
using test::kOldDocument;
using test::ScratchDir;

// Upper bound on k for each mode. If the run is still reaching its failing allocation after this
// many runs, the test fails instead of looping on.
constexpr std::uint64_t kMostRuns = 100000;

// One test parameter: how to fill the mail folder, and the run limits to convert it with.
struct MemoryCase {
    const char* name;
    void (*write)(const ScratchDir& mail);
    std::size_t bodyBytes;
    std::size_t threads;
    std::size_t batchRecords;
};

// Lets gtest name a failing case by its name instead of printing the struct's bytes.
void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

// The first two differ only in thread and batch counts under an 8 MiB body limit. The third allows
// only 24 body bytes.
const MemoryCase kMemoryCases[] = {
    {"ManyRecordsOneThread", test::WriteManyRecordsFolder, 8 << 20, 1, 2},
    {"ManyRecordsTwoThreads", test::WriteManyRecordsFolder, 8 << 20, 2, 3},
    {"LongBodiesInScratchFiles", test::WriteLongBodiesFolder, 24, 2, 2},
};

// RunFolders supplies mail, out, Paths() and DocumentPath() used below.
class OutOfMemoryTest : public ::testing::TestWithParam<MemoryCase>, protected test::RunFolders {};

TEST_P(OutOfMemoryTest, EachFailingAllocationEndsInTheWholeDocumentOrItsReport) {
    const MemoryCase& c = GetParam();
    c.write(mail);
    RunLimits limits;
    limits.bodyBytes = c.bodyBytes;
    limits.readBufferBytes = 64;
    limits.threads = c.threads;
    limits.batchRecords = c.batchRecords;
    const RunPaths paths = Paths();
    // An unarmed reference run. Its document is the exact text that every written run under
    // failure must match.
    ASSERT_EQ(ConvertFolder(paths, {}, limits).status, RunStatus::Written);
    const std::string expected = out.Read(kDocumentName);

    for (const bool everyOneOn : {false, true}) {
        const char* modeName = everyOneOn ? "persistent" : "transient";
        std::uint64_t runs = 0, written = 0;
        // k starts at 1 because CountAllocation increments before comparing, so the first
        // allocation is number 1.
        for (std::uint64_t k = 1;; ++k) {
            ASSERT_LT(k, kMostRuns) << modeName << ": the run never gets past its failing allocation";
            // Each run starts over the old document, so a run that is not written can be shown to
            // leave it untouched.
            out.Write(kDocumentName, kOldDocument);
            // The counters are reset before armed turns true, so no allocation under the new
            // arming sees the previous run's numbers.
            allocations = 0;
            met = false;
            failingAllocation = k;
            persistent = everyOneOn;
            armed = true;
            const RunOutcome outcome = ConvertFolder(paths, {}, limits);
            // Disarmed before anything is read or asserted, so the checks themselves never hit an
            // injected failure.
            armed = false;
            ++runs;
            const std::string document = out.Read(kDocumentName);
            const std::string listing = out.Listing();
            SCOPED_TRACE(std::string(modeName) + ", allocation " + std::to_string(k) + " failing");
            // Whatever the outcome, the output folder must hold the document and nothing else: no
            // scratch or partial file may stay behind.
            ASSERT_EQ(listing, std::string(kDocumentName) + "\n");
            if (outcome.status == RunStatus::Written) {
                ++written;
                ASSERT_EQ(outcome.path, DocumentPath());
                ASSERT_EQ(document, expected);
            } else {
                // Reporting the document as not written is accepted only when a failure was really
                // injected.
                ASSERT_TRUE(met) << "not written, though memory never ran out";
                ASSERT_EQ(outcome.status, RunStatus::OutputUnwritable) << outcome.path;
                // Where even the path cannot be had any more, the report goes without it.
                if (!everyOneOn || !outcome.path.empty()) {
                    ASSERT_EQ(outcome.path, DocumentPath());
                }
                ASSERT_EQ(document, kOldDocument);
            }
            // Once a run finishes without reaching allocation k, every larger k would also pass
            // untouched.
            if (!met) break;
        }
        // Fewer than ten runs would mean the conversion hardly went through the replaced operator
        // new.
        EXPECT_GE(runs, 10u) << "the run hardly allocates: the failures were not put where they matter";
        std::printf("%-26s %-10s %6llu runs, %6llu written\n", c.name, modeName, static_cast<unsigned long long>(runs),
                    static_cast<unsigned long long>(written));
        std::fflush(stdout);
    }
}

// Each instantiated test is named after its case, e.g.
// Folders/OutOfMemoryTest.EachFailing…/ManyRecordsOneThread.
INSTANTIATE_TEST_SUITE_P(Folders, OutOfMemoryTest, ::testing::ValuesIn(kMemoryCases),
                         [](const ::testing::TestParamInfo<MemoryCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace vellum
