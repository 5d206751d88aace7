#include "decode/encoding.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "codepage/codepage.h"

namespace vellum {
namespace {

struct LabelEntry {
    std::string_view label;
    Encoding encoding;
};

#include "decode/encoding_tables.inc"

using Byte = unsigned char;
using State = TextDecoder::State;

// ---- writing UTF-8 ----

inline void Put(char32_t c, char*& p) { p = codepage::PutUtf8(c, p); }
inline void PutError(char*& p) {
    std::memcpy(p, "\xEF\xBF\xBD", 3);  // U+FFFD
    p += 3;
}
inline void PutAscii(Byte b, char*& p) { *p++ = static_cast<char>(b); }

constexpr std::uint64_t kHighBits = 0x8080808080808080u;
constexpr std::uint64_t kOnes = 0x0101010101010101u;

inline std::uint64_t Load8(const Byte* s) {
    std::uint64_t w;
    std::memcpy(&w, s, 8);
    return w;
}

// The loops below work on local copies of the input and output positions: a store through the
// output (a char pointer) may alias anything reached by reference, so positions held by
// reference would be read back from memory after every byte written.

// Copies bytes below 0x80 as they are, eight at a time while it can, up to the first byte from
// 0x80 on or the end.
inline void CopyAscii(const Byte*& inRef, const Byte* end, char*& outRef) {
    const Byte* in = inRef;
    if (in == end || *in >= 0x80) return;  // text that is mostly not ASCII meets this often
    char* p = outRef;
    while (end - in >= 8) {
        const std::uint64_t w = Load8(in);
        if ((w & kHighBits) != 0) break;
        std::memcpy(p, &w, 8);
        in += 8;
        p += 8;
    }
    while (in < end && *in < 0x80) *p++ = static_cast<char>(*in++);
    inRef = in;
    outRef = p;
}

inline bool InRange(unsigned b, unsigned low, unsigned high) { return b - low <= high - low; }
inline bool IsAscii(unsigned b) { return b < 0x80; }

// ---- index lookups: 0 where the index has no code point ----

template <typename Char, std::size_t N>
inline char32_t IndexAt(const Char (&index)[N], std::uint32_t first, std::uint32_t pointer) {
    const std::uint32_t at = pointer - first;  // wraps round below `first`
    return at < N - 1 ? static_cast<char32_t>(index[at]) : 0;
}

char32_t Gb18030RangesCodePoint(std::uint32_t pointer) {
    if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return 0;
    if (pointer == 7457) return 0xE7C7;
    const auto* range = std::upper_bound(std::begin(kGb18030Ranges), std::end(kGb18030Ranges), pointer,
                                         [](std::uint32_t p, const std::uint32_t(&r)[2]) { return p < r[0]; }) -
                        1;
    return static_cast<char32_t>((*range)[1] + pointer - (*range)[0]);
}

// ---- UTF-8 made at compile time: for every byte of the single-byte encodings, for every
// pointer of index jis0208 ----

// Up to three bytes of UTF-8, their count in the fourth (0: no code point): four bytes are
// stored, the count says how far to move on.
struct alignas(4) Utf8Char {
    char bytes[4];
    std::size_t Size() const { return static_cast<std::size_t>(bytes[3]); }
};

constexpr Utf8Char MakeUtf8Char(char32_t c) {
    Utf8Char u{};
    if (c != 0) u.bytes[3] = static_cast<char>(codepage::PutUtf8(c, u.bytes) - u.bytes);
    return u;
}

constexpr std::size_t kXUserDefinedRow = kSingleByteCount;
struct SingleByteUtf8 {
    Utf8Char at[kSingleByteCount + 1][256];  // the last row: x-user-defined
};

constexpr SingleByteUtf8 MakeSingleByteUtf8() {
    SingleByteUtf8 table{};
    for (std::size_t row = 0; row <= kSingleByteCount; ++row) {
        for (std::size_t b = 0; b < 256; ++b) {
            char32_t c = static_cast<char32_t>(b);
            if (b >= 0x80) {
                c = row == kXUserDefinedRow ? static_cast<char32_t>(0xF780 + b - 0x80) : kSingleByte[row][b - 0x80];
            }
            table.at[row][b] = MakeUtf8Char(c == 0 && b != 0 ? 0xFFFD : c);
        }
    }
    table.at[0][0].bytes[3] = 1;  // U+0000 is a character too
    for (std::size_t row = 0; row <= kSingleByteCount; ++row) table.at[row][0] = table.at[0][0];
    return table;
}
constexpr SingleByteUtf8 kSingleByteUtf8 = MakeSingleByteUtf8();

void DecodeSingleByte(const Utf8Char (&row)[256], const Byte*& inRef, const Byte* end, char*& outRef) {
    const Byte* in = inRef;
    char* p = outRef;
    while (in < end) {
        CopyAscii(in, end, p);
        // Text of this kind mixes its letters from 0x80 on with ASCII: take a few through the
        // table, which holds ASCII as well, before looking for a run of ASCII again.
        for (int k = 0; k < 16 && in < end; ++k) {
            const Utf8Char& u = row[*in++];
            std::memcpy(p, u.bytes, 4);
            p += u.Size();
        }
    }
    inRef = in;
    outRef = p;
}

// The UTF-8 of each pointer of index jis0208, with Shift_JIS's user-defined area (pointers 8836 to
// 10715, which the index leaves empty and EUC-JP and ISO-2022-JP cannot reach) as private use.
struct Jis0208Utf8 {
    Utf8Char at[std::size(kJis0208) - 1];
};
static_assert(kJis0208First == 0);

constexpr Jis0208Utf8 MakeJis0208Utf8() {
    Jis0208Utf8 table{};
    for (std::size_t pointer = 0; pointer < std::size(table.at); ++pointer) {
        char32_t c = kJis0208[pointer];
        if (pointer >= 8836 && pointer <= 10715) c = static_cast<char32_t>(0xE000 - 8836 + pointer);
        table.at[pointer] = MakeUtf8Char(c);
    }
    return table;
}
constexpr Jis0208Utf8 kJis0208Utf8 = MakeJis0208Utf8();

// Writes the UTF-8 of a jis0208 pointer below 94 * 94 or in Shift_JIS's range; false when it has
// no code point.
inline bool PutJis0208(std::uint32_t pointer, char*& p) {
    if (pointer >= std::size(kJis0208Utf8.at)) return false;
    const Utf8Char& u = kJis0208Utf8.at[pointer];
    std::memcpy(p, u.bytes, 4);
    p += u.Size();
    return u.Size() != 0;
}

// A pair's jis0208 pointer from two loads and an add: the lead byte's row start plus the trail
// byte's column, each kNoPointer where the byte cannot stand there, so that the sum is at least
// kNoPointer unless both can.
constexpr std::uint16_t kNoPointer = 0x7FFF;
struct PointerParts {
    std::uint16_t lead[256];
    std::uint16_t trail[256];
    unsigned Pointer(Byte first, Byte second) const { return lead[first] + trail[second]; }
};

// EUC-JP (bytes 0xA1 to 0xFE) and ISO-2022-JP (0x21 to 0x7E): 94 rows of 94 cells.
constexpr PointerParts MakeRowCellParts(unsigned low) {
    PointerParts parts{};
    for (unsigned b = 0; b < 256; ++b) {
        const bool in = b >= low && b < low + 94;
        parts.lead[b] = in ? static_cast<std::uint16_t>((b - low) * 94) : kNoPointer;
        parts.trail[b] = in ? static_cast<std::uint16_t>(b - low) : kNoPointer;
    }
    return parts;
}
constexpr PointerParts kEucJpParts = MakeRowCellParts(0xA1);
constexpr PointerParts kIso2022JpParts = MakeRowCellParts(0x21);

// Shift_JIS: 188 cells a lead byte (0x81 to 0x9F, 0xE0 to 0xFC), trail bytes 0x40 to 0x7E and
// 0x80 to 0xFC.
constexpr PointerParts MakeShiftJisParts() {
    PointerParts parts{};
    for (unsigned b = 0; b < 256; ++b) {
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        const bool trail = (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
        parts.lead[b] = lead ? static_cast<std::uint16_t>((b - (b < 0xA0 ? 0x81 : 0xC1)) * 188) : kNoPointer;
        parts.trail[b] = trail ? static_cast<std::uint16_t>(b - (b < 0x7F ? 0x40 : 0x41)) : kNoPointer;
    }
    return parts;
}
constexpr PointerParts kShiftJisParts = MakeShiftJisParts();

// ---- UTF-8 ----

void Utf8ResetSequence(State& s) {
    s.codePoint = 0;
    s.needed = s.seen = 0;
    s.lower = 0x80;
    s.upper = 0xBF;
}

// One step of the decoder; false when `b` must be read again (it ended a sequence as an error).
bool Utf8Step(State& s, Byte b, char*& p) {
    if (s.needed == 0) {
        if (IsAscii(b)) {
            PutAscii(b, p);
        } else if (InRange(b, 0xC2, 0xDF)) {
            s.needed = 1;
            s.codePoint = b & 0x1Fu;
        } else if (InRange(b, 0xE0, 0xEF)) {
            if (b == 0xE0) s.lower = 0xA0;
            if (b == 0xED) s.upper = 0x9F;
            s.needed = 2;
            s.codePoint = b & 0xFu;
        } else if (InRange(b, 0xF0, 0xF4)) {
            if (b == 0xF0) s.lower = 0x90;
            if (b == 0xF4) s.upper = 0x8F;
            s.needed = 3;
            s.codePoint = b & 0x7u;
        } else {
            PutError(p);
        }
        return true;
    }
    if (b < s.lower || b > s.upper) {
        Utf8ResetSequence(s);
        PutError(p);
        return false;
    }
    s.lower = 0x80;
    s.upper = 0xBF;
    s.codePoint = (s.codePoint << 6) | (b & 0x3Fu);
    if (++s.seen != s.needed) return true;
    Put(s.codePoint, p);
    Utf8ResetSequence(s);
    return true;
}

// The end of the longest run from `in` of whole well-formed sequences: they pass unchanged.
const Byte* Utf8WellFormedRun(const Byte* in, const Byte* end) {
    while (in < end) {
        const Byte b = *in;
        const std::ptrdiff_t left = end - in;
        if (IsAscii(b)) {
            ++in;
            while (end - in >= 8 && (Load8(in) & kHighBits) == 0) in += 8;
        } else if (InRange(b, 0xC2, 0xDF)) {
            if (left < 2 || !InRange(in[1], 0x80, 0xBF)) break;
            in += 2;
        } else if (InRange(b, 0xE0, 0xEF)) {
            const unsigned low = b == 0xE0 ? 0xA0 : 0x80, high = b == 0xED ? 0x9F : 0xBF;
            if (left < 3 || !InRange(in[1], low, high) || !InRange(in[2], 0x80, 0xBF)) break;
            in += 3;
        } else if (InRange(b, 0xF0, 0xF4)) {
            const unsigned low = b == 0xF0 ? 0x90 : 0x80, high = b == 0xF4 ? 0x8F : 0xBF;
            if (left < 4 || !InRange(in[1], low, high) || !InRange(in[2], 0x80, 0xBF) || !InRange(in[3], 0x80, 0xBF)) {
                break;
            }
            in += 4;
        } else {
            break;
        }
    }
    return in;
}

void DecodeUtf8(State& state, const Byte*& inRef, const Byte* end, char*& outRef) {
    State s = state;
    const Byte* in = inRef;
    char* p = outRef;
    while (in < end) {
        if (s.needed == 0) {
            const Byte* run = Utf8WellFormedRun(in, end);
            std::memcpy(p, in, static_cast<std::size_t>(run - in));
            p += run - in;
            in = run;
            if (in == end) break;
        }
        if (Utf8Step(s, *in, p)) ++in;
    }
    state = s;
    inRef = in;
    outRef = p;
}

void FinishUtf8(State& s, char*& p) {
    if (s.needed != 0) PutError(p);
}

// ---- the lead-and-trail encodings: gb18030 (and GBK), Big5, EUC-JP, Shift_JIS, EUC-KR ----
// Each has a Step that follows the Encoding Standard's decoder byte by byte (false: read `b`
// again), and a Whole that decodes the sequence at `in` (a byte from 0x80 on) at once when it
// is whole and valid, for the common case, and otherwise leaves it to Step.

struct Gb18030Codec {
    static bool IsLead(Byte b) { return InRange(b, 0x81, 0xFE); }
    static char32_t TwoBytes(Byte lead, Byte b) {
        if (!InRange(b, 0x40, 0x7E) && !InRange(b, 0x80, 0xFE)) return 0;
        const unsigned offset = b < 0x7F ? 0x40 : 0x41;
        return IndexAt(kGb18030, kGb18030First, (lead - 0x81u) * 190 + (b - offset));
    }
    static char32_t FourBytes(Byte first, Byte second, Byte third, Byte fourth) {
        return Gb18030RangesCodePoint((first - 0x81u) * (10 * 126 * 10) + (second - 0x30u) * (10 * 126) +
                                      (third - 0x81u) * 10 + fourth - 0x30u);
    }
    static bool Whole(const Byte*& in, const Byte* end, char*& p) {
        const std::ptrdiff_t left = end - in;
        if (left < 2 || !IsLead(in[0])) return false;
        if (InRange(in[1], 0x30, 0x39)) {
            if (left < 4 || !InRange(in[2], 0x81, 0xFE) || !InRange(in[3], 0x30, 0x39)) return false;
            const char32_t c = FourBytes(in[0], in[1], in[2], in[3]);
            if (c == 0) return false;
            Put(c, p);
            in += 4;
            return true;
        }
        const char32_t c = TwoBytes(in[0], in[1]);
        if (c == 0) return false;
        Put(c, p);
        in += 2;
        return true;
    }
    static bool Step(State& s, Byte b, char*& p) {
        if (s.third != 0) {
            if (!InRange(b, 0x30, 0x39)) {
                // « second, third, b » are read again: second is a digit, third begins a sequence.
                PutError(p);
                PutAscii(s.second, p);
                s.lead = s.third;
                s.second = s.third = 0;
                return false;
            }
            const char32_t c = FourBytes(s.lead, s.second, s.third, b);
            s.lead = s.second = s.third = 0;
            if (c == 0) {
                PutError(p);
            } else {
                Put(c, p);
            }
            return true;
        }
        if (s.second != 0) {
            if (InRange(b, 0x81, 0xFE)) {
                s.third = b;
                return true;
            }
            PutError(p);  // « second, b » are read again
            PutAscii(s.second, p);
            s.lead = s.second = 0;
            return false;
        }
        if (s.lead != 0) {
            if (InRange(b, 0x30, 0x39)) {
                s.second = b;
                return true;
            }
            const Byte lead = s.lead;
            s.lead = 0;
            const char32_t c = TwoBytes(lead, b);
            if (c != 0) {
                Put(c, p);
                return true;
            }
            PutError(p);
            return !IsAscii(b);
        }
        if (IsAscii(b)) {
            PutAscii(b, p);
        } else if (b == 0x80) {
            Put(0x20AC, p);
        } else if (IsLead(b)) {
            s.lead = b;
        } else {
            PutError(p);
        }
        return true;
    }
    static void Finish(State& s, char*& p) {
        if (s.lead != 0 || s.second != 0 || s.third != 0) PutError(p);
    }
};

struct Big5Codec {
    static bool IsLead(Byte b) { return InRange(b, 0x81, 0xFE); }
    // The pair's code point, or 0; the four pointers that give two code points give the first
    // here and the second through `combining`.
    static char32_t Decode(Byte lead, Byte b, char32_t& combining) {
        if (!InRange(b, 0x40, 0x7E) && !InRange(b, 0xA1, 0xFE)) return 0;
        const unsigned offset = b < 0x7F ? 0x40 : 0x62;
        const std::uint32_t pointer = (lead - 0x81u) * 157 + (b - offset);
        switch (pointer) {
            case 1133: combining = 0x0304; return 0x00CA;
            case 1135: combining = 0x030C; return 0x00CA;
            case 1164: combining = 0x0304; return 0x00EA;
            case 1166: combining = 0x030C; return 0x00EA;
            default: return IndexAt(kBig5, kBig5First, pointer);
        }
    }
    static bool PutPair(Byte lead, Byte b, char*& p) {
        char32_t combining = 0;
        const char32_t c = Decode(lead, b, combining);
        if (c == 0) return false;
        Put(c, p);
        if (combining != 0) Put(combining, p);
        return true;
    }
    static bool Whole(const Byte*& in, const Byte* end, char*& p) {
        if (end - in < 2 || !IsLead(in[0]) || !PutPair(in[0], in[1], p)) return false;
        in += 2;
        return true;
    }
    static bool Step(State& s, Byte b, char*& p) {
        if (s.lead != 0) {
            const Byte lead = s.lead;
            s.lead = 0;
            if (PutPair(lead, b, p)) return true;
            PutError(p);
            return !IsAscii(b);
        }
        if (IsAscii(b)) {
            PutAscii(b, p);
        } else if (IsLead(b)) {
            s.lead = b;
        } else {
            PutError(p);
        }
        return true;
    }
    static void Finish(State& s, char*& p) {
        if (s.lead != 0) PutError(p);
    }
};

struct EucJpCodec {
    // JIS X 0208 pairs and half-width katakana; JIS X 0212 (0x8F) goes step by step.
    static bool Whole(const Byte*& in, const Byte* end, char*& p) {
        if (end - in < 2) return false;
        if (in[0] == 0x8E) {
            if (!InRange(in[1], 0xA1, 0xDF)) return false;
            Put(0xFF61 - 0xA1 + in[1], p);
        } else if (!PutJis0208(kEucJpParts.Pointer(in[0], in[1]), p)) {
            return false;
        }
        in += 2;
        return true;
    }
    static bool Step(State& s, Byte b, char*& p) {
        if (s.lead == 0x8E && InRange(b, 0xA1, 0xDF)) {
            s.lead = 0;
            Put(0xFF61 - 0xA1 + b, p);
            return true;
        }
        if (s.lead == 0x8F && InRange(b, 0xA1, 0xFE)) {
            s.flag = true;  // a JIS X 0212 pair follows
            s.lead = b;
            return true;
        }
        if (s.lead != 0) {
            const Byte lead = s.lead;
            const bool jis0212 = s.flag;
            s.lead = 0;
            s.flag = false;
            if (InRange(lead, 0xA1, 0xFE) && InRange(b, 0xA1, 0xFE)) {
                const std::uint32_t pointer = (lead - 0xA1u) * 94 + b - 0xA1u;
                if (!jis0212 && PutJis0208(pointer, p)) return true;
                if (const char32_t c = jis0212 ? IndexAt(kJis0212, kJis0212First, pointer) : 0; c != 0) {
                    Put(c, p);
                    return true;
                }
            }
            PutError(p);
            return !IsAscii(b);
        }
        if (IsAscii(b)) {
            PutAscii(b, p);
        } else if (b == 0x8E || b == 0x8F || InRange(b, 0xA1, 0xFE)) {
            s.lead = b;
        } else {
            PutError(p);
        }
        return true;
    }
    static void Finish(State& s, char*& p) {
        if (s.lead != 0) PutError(p);
    }
};

struct ShiftJisCodec {
    static bool IsLead(Byte b) { return InRange(b, 0x81, 0x9F) || InRange(b, 0xE0, 0xFC); }
    // Writes the pair's character (pointers 8836 to 10715 are the user-defined area of Windows,
    // kept as private use); false when it has none.
    static bool PutPair(Byte lead, Byte b, char*& p) { return PutJis0208(kShiftJisParts.Pointer(lead, b), p); }
    static bool Whole(const Byte*& in, const Byte* end, char*& p) {
        if (end - in >= 2 && PutPair(in[0], in[1], p)) {
            in += 2;
        } else if (InRange(in[0], 0xA1, 0xDF)) {
            Put(0xFF61 - 0xA1 + in[0], p);
            ++in;
        } else {
            return false;
        }
        return true;
    }
    static bool Step(State& s, Byte b, char*& p) {
        if (s.lead != 0) {
            const Byte lead = s.lead;
            s.lead = 0;
            if (PutPair(lead, b, p)) return true;
            PutError(p);
            return !IsAscii(b);
        }
        if (b <= 0x80) {
            Put(b, p);
        } else if (InRange(b, 0xA1, 0xDF)) {
            Put(0xFF61 - 0xA1 + b, p);
        } else if (IsLead(b)) {
            s.lead = b;
        } else {
            PutError(p);
        }
        return true;
    }
    static void Finish(State& s, char*& p) {
        if (s.lead != 0) PutError(p);
    }
};

struct EucKrCodec {
    static bool IsLead(Byte b) { return InRange(b, 0x81, 0xFE); }
    static char32_t Decode(Byte lead, Byte b) {
        if (!InRange(b, 0x41, 0xFE)) return 0;
        return IndexAt(kEucKr, kEucKrFirst, (lead - 0x81u) * 190 + (b - 0x41u));
    }
    static bool Whole(const Byte*& in, const Byte* end, char*& p) {
        if (end - in < 2 || !IsLead(in[0])) return false;
        const char32_t c = Decode(in[0], in[1]);
        if (c == 0) return false;
        Put(c, p);
        in += 2;
        return true;
    }
    static bool Step(State& s, Byte b, char*& p) {
        if (s.lead != 0) {
            const Byte lead = s.lead;
            s.lead = 0;
            const char32_t c = Decode(lead, b);
            if (c != 0) {
                Put(c, p);
                return true;
            }
            PutError(p);
            return !IsAscii(b);
        }
        if (IsAscii(b)) {
            PutAscii(b, p);
        } else if (IsLead(b)) {
            s.lead = b;
        } else {
            PutError(p);
        }
        return true;
    }
    static void Finish(State& s, char*& p) {
        if (s.lead != 0) PutError(p);
    }
};

// ASCII runs and whole valid sequences at once while nothing is held; everything else (an invalid
// sequence, one cut by the end of the piece, a byte that has no pair) step by step.
template <typename Codec>
void DecodeWholeSequences(const Byte*& inRef, const Byte* end, char*& outRef) {
    const Byte* in = inRef;
    char* p = outRef;
    while (in < end) {
        CopyAscii(in, end, p);
        if (in == end || !Codec::Whole(in, end, p)) break;
    }
    inRef = in;
    outRef = p;
}

template <typename Codec>
void DecodeLeadTrail(State& state, const Byte*& inRef, const Byte* end, char*& outRef) {
    State s = state;
    const Byte* in = inRef;
    char* p = outRef;
    while (in < end) {
        if (s.lead == 0) {
            DecodeWholeSequences<Codec>(in, end, p);
            if (in == end) break;
        }
        if (Codec::Step(s, *in, p)) ++in;
    }
    state = s;
    inRef = in;
    outRef = p;
}

// ---- ISO-2022-JP ----

enum IsoMode : std::uint8_t { kAscii, kRoman, kKatakana, kLeadByte, kTrailByte, kEscapeStart, kEscape };
constexpr int kEndOfText = -1;

// The mode that ESC `lead` `b` chooses, or -1.
inline int EscapeMode(int lead, int b) {
    if (lead == 0x28 && b == 0x42) return kAscii;
    if (lead == 0x28 && b == 0x4A) return kRoman;
    if (lead == 0x28 && b == 0x49) return kKatakana;
    if (lead == 0x24 && (b == 0x40 || b == 0x42)) return kLeadByte;
    return -1;
}

// One step of the decoder for a byte or kEndOfText; false when it must be given again (for
// kEndOfText: the text is not finished yet).
bool IsoStep(State& s, int b, char*& p) {
    const bool esc = b == 0x1B, end = b == kEndOfText;
    switch (s.mode) {
        case kAscii:
        case kRoman:
            if (esc) {
                s.mode = kEscapeStart;
            } else if (end) {
            } else if (InRange(static_cast<unsigned>(b), 0, 0x7F) && b != 0x0E && b != 0x0F) {
                s.flag = false;
                if (s.mode == kRoman && b == 0x5C) {
                    Put(0xA5, p);
                } else if (s.mode == kRoman && b == 0x7E) {
                    Put(0x203E, p);
                } else {
                    PutAscii(static_cast<Byte>(b), p);
                }
            } else {
                s.flag = false;
                PutError(p);
            }
            return true;
        case kKatakana:
            if (esc) {
                s.mode = kEscapeStart;
            } else if (end) {
            } else if (InRange(static_cast<unsigned>(b), 0x21, 0x5F)) {
                s.flag = false;
                Put(static_cast<char32_t>(0xFF61 - 0x21 + b), p);
            } else {
                s.flag = false;
                PutError(p);
            }
            return true;
        case kLeadByte:
            if (esc) {
                s.mode = kEscapeStart;
            } else if (end) {
            } else if (InRange(static_cast<unsigned>(b), 0x21, 0x7E)) {
                s.flag = false;
                s.lead = static_cast<Byte>(b);
                s.mode = kTrailByte;
            } else {
                s.flag = false;
                PutError(p);
            }
            return true;
        case kTrailByte:
            if (esc) {
                s.mode = kEscapeStart;
                PutError(p);
                return true;
            }
            s.mode = kLeadByte;
            if (!end && InRange(static_cast<unsigned>(b), 0x21, 0x7E)) {
                if (!PutJis0208((s.lead - 0x21u) * 94 + static_cast<unsigned>(b) - 0x21u, p)) PutError(p);
                return true;
            }
            PutError(p);
            return !end;
        case kEscapeStart:
            if (b == 0x24 || b == 0x28) {
                s.lead = static_cast<Byte>(b);
                s.mode = kEscape;
                return true;
            }
            s.flag = false;
            s.mode = s.outputMode;
            PutError(p);
            return false;  // b (or the end) is read again
        default: {         // kEscape
            const Byte lead = s.lead;
            s.lead = 0;
            const int mode = EscapeMode(lead, b);
            if (mode >= 0) {
                s.mode = s.outputMode = static_cast<Byte>(mode);
                const bool output = s.flag;
                s.flag = true;
                if (output) PutError(p);  // two escapes in a row with nothing between
                return true;
            }
            s.flag = false;
            s.mode = s.outputMode;
            PutError(p);
            IsoStep(s, lead, p);  // « lead, b » are read again; lead is always taken in these modes
            return false;
        }
    }
}

inline bool IsoAsciiByte(Byte b) { return IsAscii(b) && b != 0x0E && b != 0x0F && b != 0x1B; }

// The runs that need no step of their own in the decoder's present mode.
void DecodeIsoRun(std::uint8_t mode, const Byte*& inRef, const Byte* end, char*& outRef) {
    const Byte* in = inRef;
    char* p = outRef;
    if (mode == kAscii) {
        // Eight bytes at once while none is from 0x80 on or below 0x20 (the test for that is
        // exact about whether any is); a control byte among them goes one by one.
        while (end - in >= 8) {
            const std::uint64_t w = Load8(in);
            if (((w | (w - kOnes * 0x20)) & kHighBits) != 0) break;
            std::memcpy(p, &w, 8);
            in += 8;
            p += 8;
        }
        while (in < end && IsoAsciiByte(*in)) *p++ = static_cast<char>(*in++);
    } else if (mode == kLeadByte) {
        while (end - in >= 2) {
            const unsigned pointer = kIso2022JpParts.Pointer(in[0], in[1]);
            if (pointer >= kNoPointer) break;
            if (!PutJis0208(pointer, p)) PutError(p);
            in += 2;
        }
    } else if (mode == kKatakana) {
        while (in < end && InRange(*in, 0x21, 0x5F)) Put(0xFF61 - 0x21 + *in++, p);
    }
    inRef = in;
    outRef = p;
}

void DecodeIso2022Jp(State& state, const Byte*& inRef, const Byte* end, char*& outRef) {
    State s = state;
    const Byte* in = inRef;
    char* p = outRef;
    while (in < end) {
        const Byte* start = in;
        DecodeIsoRun(s.mode, in, end, p);
        if (in != start) s.flag = false;
        if (in == end) break;
        // A whole escape sequence at once, as the steps from ESC would take it.
        if (*in == 0x1B && end - in >= 3 && s.mode <= kLeadByte) {
            const int mode = EscapeMode(in[1], in[2]);
            if (mode >= 0) {
                s.mode = s.outputMode = static_cast<std::uint8_t>(mode);
                if (s.flag) PutError(p);
                s.flag = true;
                in += 3;
                continue;
            }
        }
        if (IsoStep(s, *in, p)) ++in;
    }
    state = s;
    inRef = in;
    outRef = p;
}

void FinishIso2022Jp(State& s, char*& p) {
    while (!IsoStep(s, kEndOfText, p)) {
    }
}

// ---- UTF-16 ----

inline bool IsLeadingSurrogate(unsigned u) { return InRange(u, 0xD800, 0xDBFF); }
inline bool IsTrailingSurrogate(unsigned u) { return InRange(u, 0xDC00, 0xDFFF); }
inline char32_t FromSurrogates(unsigned lead, unsigned trail) {
    return static_cast<char32_t>(0x10000 + ((lead - 0xD800) << 10) + (trail - 0xDC00));
}

template <bool kBigEndian>
inline unsigned Unit(Byte first, Byte second) {
    return kBigEndian ? (first << 8 | second) : (second << 8 | first);
}

// A code unit with no leading surrogate before it.
inline void Utf16Unit(State& s, unsigned unit, char*& p) {
    if (IsLeadingSurrogate(unit)) {
        s.codePoint = unit;
    } else if (IsTrailingSurrogate(unit)) {
        PutError(p);
    } else {
        Put(unit, p);
    }
}

// Whole units and surrogate pairs while nothing is held.
template <bool kBigEndian>
void DecodeWholeUnits(const Byte*& inRef, const Byte* end, char*& outRef) {
    const Byte* in = inRef;
    char* p = outRef;
    while (end - in >= 2) {
        const unsigned unit = Unit<kBigEndian>(in[0], in[1]);
        if (!InRange(unit, 0xD800, 0xDFFF)) {
            Put(unit, p);
            in += 2;
        } else if (IsLeadingSurrogate(unit) && end - in >= 4 && IsTrailingSurrogate(Unit<kBigEndian>(in[2], in[3]))) {
            Put(FromSurrogates(unit, Unit<kBigEndian>(in[2], in[3])), p);
            in += 4;
        } else {
            break;
        }
    }
    inRef = in;
    outRef = p;
}

template <bool kBigEndian>
void DecodeUtf16(State& state, const Byte*& inRef, const Byte* end, char*& outRef) {
    State s = state;
    const Byte* in = inRef;
    char* p = outRef;
    while (in < end) {
        if (!s.flag && s.codePoint == 0) {
            DecodeWholeUnits<kBigEndian>(in, end, p);
            if (in == end) break;
        }
        const Byte b = *in++;
        if (!s.flag) {
            s.lead = b;
            s.flag = true;
            continue;
        }
        s.flag = false;
        const unsigned unit = Unit<kBigEndian>(s.lead, b);
        if (s.codePoint != 0) {
            const unsigned lead = s.codePoint;
            s.codePoint = 0;
            if (IsTrailingSurrogate(unit)) {
                Put(FromSurrogates(lead, unit), p);
                continue;
            }
            PutError(p);  // the unit's two bytes are read again, with no leading surrogate
        }
        Utf16Unit(s, unit, p);
    }
    state = s;
    inRef = in;
    outRef = p;
}

void FinishUtf16(State& s, char*& p) {
    if (s.flag || s.codePoint != 0) PutError(p);
}

// ---- the dispatch ----

// Pieces are decoded a slice at a time into room on the stack, then appended: growing `out` by
// the most a slice can give would zero-fill that room first. A byte gives at most three bytes
// of UTF-8 (the bytes a decoder holds from the piece before included), the end of the text at
// most two U+FFFD, and a single-byte character is stored four bytes wide.
constexpr std::size_t kSlice = 1024;
constexpr std::size_t kRoom = 3 * (kSlice + 4) + 2 * 3 + 4;

void DecodeSlice(Encoding encoding, State& s, const Byte*& in, const Byte* end, char*& p) {
    const std::size_t row = static_cast<std::size_t>(encoding) - static_cast<std::size_t>(kFirstSingleByte);
    if (row < kSingleByteCount) {
        DecodeSingleByte(kSingleByteUtf8.at[row], in, end, p);
        return;
    }
    switch (encoding) {
        case Encoding::Utf8: DecodeUtf8(s, in, end, p); break;
        case Encoding::Gbk:
        case Encoding::Gb18030: DecodeLeadTrail<Gb18030Codec>(s, in, end, p); break;
        case Encoding::Big5: DecodeLeadTrail<Big5Codec>(s, in, end, p); break;
        case Encoding::EucJp: DecodeLeadTrail<EucJpCodec>(s, in, end, p); break;
        case Encoding::Iso2022Jp: DecodeIso2022Jp(s, in, end, p); break;
        case Encoding::ShiftJis: DecodeLeadTrail<ShiftJisCodec>(s, in, end, p); break;
        case Encoding::EucKr: DecodeLeadTrail<EucKrCodec>(s, in, end, p); break;
        case Encoding::Utf16Be: DecodeUtf16<true>(s, in, end, p); break;
        case Encoding::Utf16Le: DecodeUtf16<false>(s, in, end, p); break;
        case Encoding::XUserDefined: DecodeSingleByte(kSingleByteUtf8.at[kXUserDefinedRow], in, end, p); break;
        default:  // replacement (and any value outside the enumeration): one U+FFFD for a text that
                  // has any bytes, and nothing else
            if (in < end && !s.flag) {
                PutError(p);
                s.flag = true;
            }
            in = end;
            break;
    }
}

void FinishText(Encoding encoding, State& s, char*& p) {
    switch (encoding) {
        case Encoding::Utf8: FinishUtf8(s, p); break;
        case Encoding::Gbk:
        case Encoding::Gb18030: Gb18030Codec::Finish(s, p); break;
        case Encoding::Big5: Big5Codec::Finish(s, p); break;
        case Encoding::EucJp: EucJpCodec::Finish(s, p); break;
        case Encoding::Iso2022Jp: FinishIso2022Jp(s, p); break;
        case Encoding::ShiftJis: ShiftJisCodec::Finish(s, p); break;
        case Encoding::EucKr: EucKrCodec::Finish(s, p); break;
        case Encoding::Utf16Be:
        case Encoding::Utf16Le: FinishUtf16(s, p); break;
        default: break;  // the single-byte encodings and replacement hold nothing
    }
}

inline bool IsAsciiWhitespace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

}  // namespace

std::optional<Encoding> EncodingForLabel(std::string_view label) {
    while (!label.empty() && IsAsciiWhitespace(label.front())) label.remove_prefix(1);
    while (!label.empty() && IsAsciiWhitespace(label.back())) label.remove_suffix(1);
    if (label.size() > kLongestLabel) return std::nullopt;
    char lowered[kLongestLabel];
    for (std::size_t i = 0; i < label.size(); ++i) {
        const char c = label[i];
        lowered[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view key(lowered, label.size());
    const auto* found = std::lower_bound(std::begin(kLabels), std::end(kLabels), key,
                                         [](const LabelEntry& e, std::string_view k) { return e.label < k; });
    if (found == std::end(kLabels) || found->label != key) return std::nullopt;
    return found->encoding;
}

std::string_view EncodingName(Encoding encoding) {
    const auto i = static_cast<std::size_t>(encoding);
    return i < kEncodingCount ? kEncodingNames[i] : std::string_view();
}

TextDecoder::TextDecoder(Encoding encoding) : encoding_(encoding) {}

void TextDecoder::Reset() { state_ = State{}; }

void TextDecoder::Decode(std::string_view bytes, bool last, std::string& out) {
    const auto* in = reinterpret_cast<const Byte*>(bytes.data());
    const Byte* const end = in + bytes.size();
    char room[kRoom];
    do {
        const Byte* sliceEnd = in + std::min<std::size_t>(static_cast<std::size_t>(end - in), kSlice);
        char* p = room;
        DecodeSlice(encoding_, state_, in, sliceEnd, p);
        if (last && in == end) {
            FinishText(encoding_, state_, p);
            Reset();
        }
        out.append(room, static_cast<std::size_t>(p - room));
    } while (in < end);
}

std::string DecodeToUtf8(Encoding encoding, std::string_view bytes) {
    std::string out;
    TextDecoder(encoding).Decode(bytes, true, out);
    return out;
}

// ---- DetectingDecoder ----

namespace {

enum class Sign { More, None, Iso2022Jp, Utf8, ShiftJis };

// What the held bytes (an ESC and what followed, or a byte from 0x80 on and what followed) tell:
// More when another byte is needed, None for an ESC that starts no sequence of the family.
Sign Judged(const unsigned char* held, std::size_t size) {
    const Byte first = held[0];
    if (first == 0x1B) {
        if (size < 2) return Sign::More;
        const Byte a = held[1];
        if (a != '(' && a != '$') return Sign::None;
        if (size < 3) return Sign::More;
        const Byte b = held[2];
        if (a == '(') return b == 'B' || b == 'J' || b == 'I' ? Sign::Iso2022Jp : Sign::None;
        if (b == '@' || b == 'B') return Sign::Iso2022Jp;
        if (b != '(') return Sign::None;
        if (size < 4) return Sign::More;
        const Byte c = held[3];
        return c == 'D' || c == 'O' || c == 'P' || c == 'Q' ? Sign::Iso2022Jp : Sign::None;
    }
    std::size_t length;
    unsigned low = 0x80, high = 0xBF;
    if (InRange(first, 0xC2, 0xDF)) {
        length = 2;
    } else if (InRange(first, 0xE0, 0xEF)) {
        length = 3;
        if (first == 0xE0) low = 0xA0;
        if (first == 0xED) high = 0x9F;
    } else if (InRange(first, 0xF0, 0xF4)) {
        length = 4;
        if (first == 0xF0) low = 0x90;
        if (first == 0xF4) high = 0x8F;
    } else {
        return Sign::ShiftJis;
    }
    for (std::size_t i = 1; i < size; ++i) {
        if (!InRange(held[i], i == 1 ? low : 0x80, i == 1 ? high : 0xBF)) return Sign::ShiftJis;
    }
    return size == length ? Sign::Utf8 : Sign::More;
}

// The length of the run from `s` of bytes below 0x80 other than ESC.
std::size_t PlainAsciiRun(const Byte* s, const Byte* end) {
    const Byte* in = s;
    while (end - in >= 8) {
        const std::uint64_t w = Load8(in);
        const std::uint64_t esc = w ^ (kOnes * 0x1B);  // a zero byte where w holds an ESC
        if (((w | ((esc - kOnes) & ~esc)) & kHighBits) != 0) break;
        in += 8;
    }
    while (in < end && IsAscii(*in) && *in != 0x1B) ++in;
    return static_cast<std::size_t>(in - s);
}

}  // namespace

DetectingDecoder::DetectingDecoder() : decoder_(Encoding::Utf8) {}

void DetectingDecoder::Reset() {
    decoder_ = TextDecoder(Encoding::Utf8);
    decided_ = false;
    finished_ = false;
    heldSize_ = 0;
}

std::optional<Encoding> DetectingDecoder::Decided() const {
    if (!decided_) return std::nullopt;
    return decoder_.GetEncoding();
}

void DetectingDecoder::Choose(Encoding encoding, std::string* out) {
    decided_ = true;
    decoder_ = TextDecoder(encoding);
    if (out != nullptr) decoder_.Decode(std::string_view(reinterpret_cast<const char*>(held_), heldSize_), false, *out);
    heldSize_ = 0;
}

std::size_t DetectingDecoder::Judge(std::string_view bytes, bool last, std::string* out) {
    const auto* const begin = reinterpret_cast<const Byte*>(bytes.data());
    const Byte* in = begin;
    const Byte* const end = begin + bytes.size();
    while (!decided_ && in < end) {
        if (heldSize_ == 0) {
            const std::size_t run = PlainAsciiRun(in, end);
            if (out != nullptr) out->append(reinterpret_cast<const char*>(in), run);
            in += run;
            if (in == end) break;
        }
        held_[heldSize_++] = *in++;
        switch (Judged(held_, heldSize_)) {
            case Sign::More: break;
            case Sign::None:
                // The ESC and what matched so far are plain text; the byte that did not match is
                // looked at afresh.
                --heldSize_;
                --in;
                if (out != nullptr) out->append(reinterpret_cast<const char*>(held_), heldSize_);
                heldSize_ = 0;
                break;
            case Sign::Iso2022Jp: Choose(Encoding::Iso2022Jp, out); break;
            case Sign::Utf8: Choose(Encoding::Utf8, out); break;
            case Sign::ShiftJis: Choose(Encoding::ShiftJis, out); break;
        }
    }
    if (last && !decided_) {
        // A sign cut off by the end: an escape sequence that never finished is plain text, a
        // UTF-8 sequence that never finished is not UTF-8.
        if (heldSize_ != 0 && held_[0] != 0x1B) {
            Choose(Encoding::ShiftJis, out);
        } else {
            if (out != nullptr) out->append(reinterpret_cast<const char*>(held_), heldSize_);
            heldSize_ = 0;
            decided_ = true;  // nothing but ASCII: as good as UTF-8
        }
    }
    return static_cast<std::size_t>(in - begin);
}

void DetectingDecoder::Decode(std::string_view bytes, bool last, std::string& out) {
    if (finished_) Reset();
    const std::size_t judged = decided_ ? 0 : Judge(bytes, last, &out);
    if (decided_) decoder_.Decode(bytes.substr(judged), last, out);
    finished_ = last;
}

Encoding DetectEncoding(std::string_view bytes) {
    DetectingDecoder detector;
    detector.Judge(bytes, true, nullptr);
    return detector.decoder_.GetEncoding();
}

}  // namespace vellum
