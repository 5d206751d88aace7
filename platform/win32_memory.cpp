// memcpy, memmove and memchr for the Windows programs, in place of the C runtime's. Windows' own
// msvcrt.dll has fast ones, but Wine's are plain loops, and under Wine a conversion spent a fifth
// of its time in them (copying lines into the document, searching bytes). These use the
// processor's string instructions and SSE2, which every Windows since 8 requires. A definition
// in the program's own objects wins over the import library's, so every caller, the static C++
// library's included, takes these.
#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

namespace {

// The bits of the sixteen bytes at the 16-byte aligned `block` that equal `wanted`'s bytes.
unsigned MatchMask(const unsigned char* block, __m128i wanted) {
    const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
}

}  // namespace

extern "C" {

void* memcpy(void* destination, const void* source, std::size_t count) {
    void* const result = destination;
    // One instruction that processors since 2012 run at full width for all but the shortest
    // copies ("enhanced rep movsb").
    __asm__ volatile("rep movsb" : "+D"(destination), "+S"(source), "+c"(count) : : "memory");
    return result;
}

void* memmove(void* destination, const void* source, std::size_t count) {
    const auto to = reinterpret_cast<std::uintptr_t>(destination);
    const auto from = reinterpret_cast<std::uintptr_t>(source);
    // Forwards is right unless the destination starts inside the source (unsigned: a
    // destination before the source gives a difference past any count).
    if (to - from >= count) return memcpy(destination, source, count);
    auto* last = static_cast<unsigned char*>(destination) + count - 1;
    const auto* sourceLast = static_cast<const unsigned char*>(source) + count - 1;
    __asm__ volatile("std\n\trep movsb\n\tcld" : "+D"(last), "+S"(sourceLast), "+c"(count) : : "memory", "cc");
    return destination;
}

void* memchr(const void* bytes, int value, std::size_t count) {
    if (count == 0) return nullptr;
    // Aligned blocks of sixteen: a block holding a byte of the range lies in that byte's page,
    // so reading all of it never touches a page the range does not.
    const auto start = reinterpret_cast<std::uintptr_t>(bytes);
    const std::size_t skip = start & 15;
    const auto* block = reinterpret_cast<const unsigned char*>(start - skip);
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
    unsigned mask = MatchMask(block, wanted) & (0xFFFFu << skip);
    // The range's bytes from `block` on, with the skipped ones; a count past the address space
    // (callers pass SIZE_MAX for "until found") is held short of overflowing.
    std::size_t left = (count > SIZE_MAX - 16 ? SIZE_MAX - 16 : count) + skip;
    for (;;) {
        if (mask != 0) {
            const unsigned at = static_cast<unsigned>(__builtin_ctz(mask));
            return at < left ? const_cast<unsigned char*>(block + at) : nullptr;
        }
        if (left <= 16) return nullptr;
        left -= 16;
        block += 16;
        mask = MatchMask(block, wanted);
    }
}

}  // extern "C"
