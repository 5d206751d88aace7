// The decoded mode's way to Unicode (decode/encoding.h) in bytes per second: mail-like Japanese
// text in UTF-8, Shift_JIS, ISO-2022-JP and EUC-JP, Latin text in windows-1252 and ASCII, each
// decoded as 4 MB in one call and line by line as a message body comes (pieces of one stream).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/mail_text.h"
#include "decode/encoding.h"

namespace vellum::bench {
namespace {

// Selects the generated text for Lines; EucJp and Windows1252 are built in this file, since the
// Charset that TextMaker takes has no such members.
enum class Text { Utf8, ShiftJis, Iso2022Jp, EucJp, Windows1252, Ascii };

// ISO-2022-JP text as EUC-JP: the pairs between ESC $ B and ESC ( B with their high bits set.
std::string EucJpOf(std::string_view jis) {
    std::string out;
    // True between ESC $ B and ESC ( B; bytes outside those escapes are copied unchanged.
    bool pairs = false;
    for (std::size_t i = 0; i < jis.size(); ++i) {
        // A compare that runs past the end compares only the shorter tail against three bytes, so
        // a cut-off escape at the end of the text never matches and is copied as plain bytes.
        if (jis.compare(i, 3, "\x1b$B") == 0 || jis.compare(i, 3, "\x1b(B") == 0) {
            // The escape's second byte tells the two apart: '$' starts two-byte pairs, '(' goes
            // back to single bytes.
            pairs = jis[i + 1] == '$';
            // Skips the escape's last two bytes; the loop's ++i then steps past the third, so no
            // escape byte reaches the output.
            i += 2;
            continue;
        }
        // Setting bit 7 moves each JIS byte from 0x21..0x7e to 0xa1..0xfe, so the pair 0x24 0x22
        // becomes 0xa4 0xa2.
        out.push_back(pairs ? static_cast<char>(jis[i] | 0x80) : jis[i]);
    }
    return out;
}

// English with the accented letters of western European names and words, in windows-1252.
std::string LatinLine(Random& r, std::size_t target) {
    // The literals are split where a hex escape is followed by a letter or digit that is also a
    // hex digit, as in "\xdf" "e" and "\x80" "20"; joined, the escape would swallow those
    // characters.
    static const char* const kWords[] = {"the",
                                         "caf\xe9",
                                         "M\xfcller",
                                         "gr\xf6\xdf"
                                         "e",
                                         "na\xefve",
                                         "d\xe9j\xe0",
                                         "order",
                                         "shipped",
                                         "\x80"
                                         "20",
                                         "se\xf1or",
                                         "Stra\xdf"
                                         "e",
                                         "invoice",
                                         "meeting",
                                         "r\xe9sum\xe9",
                                         "\x93quoted\x94",
                                         "team",
                                         "\xc5ngstr\xf6m"};
    std::string line;
    // Words are added until the line reaches target, so a line can run past target by up to one
    // word and its space.
    while (line.size() < target) {
        if (!line.empty()) line += ' ';
        line += kWords[r.Below(std::size(kWords))];
    }
    return line;
}

std::vector<std::string> Lines(Text text) {
    // Static, so the 94 by 94 UTF-8 table in TextMaker's constructor is filled once for all
    // benchmarks.
    static const TextMaker maker;
    // A fixed seed gives every benchmark on the same Text the same lines.
    Random r(7);
    std::vector<std::string> lines;
    std::size_t bytes = 0;
    // 4u << 20 is 4,194,304 bytes; the loop stops after the line that crosses it, so the total
    // ends a little above that.
    while (bytes < (4u << 20)) {
        // Below(37) gives 0 to 36, so target runs from 40 to 76 bytes.
        const std::size_t target = 40 + r.Below(37);
        std::string line;
        switch (text) {
            case Text::Utf8: line = maker.Line(r, Charset::Utf8, target); break;
            case Text::ShiftJis: line = maker.Line(r, Charset::ShiftJis, target); break;
            case Text::Iso2022Jp: line = maker.Line(r, Charset::Iso2022Jp, target); break;
            // EUC-JP is derived from an ISO-2022-JP line, so it carries the same characters as the
            // Iso2022Jp text.
            case Text::EucJp: line = EucJpOf(maker.Line(r, Charset::Iso2022Jp, target)); break;
            case Text::Windows1252: line = LatinLine(r, target); break;
            case Text::Ascii: line = maker.Line(r, Charset::UsAscii, target); break;
        }
        // The CR LF is added before counting, so bytes and the decoded input include the line
        // ends.
        line += "\r\n";
        bytes += line.size();
        lines.push_back(std::move(line));
    }
    return lines;
}

// The whole text in one call.
template <typename Decoder>
void DecodeWhole(benchmark::State& state, Decoder decoder, Text text) {
    // The same lines as DecodeLines, joined, so both shapes decode identical bytes.
    std::string bytes;
    for (const std::string& line : Lines(text)) bytes += line;
    std::string out;
    for (auto _ : state) {
        out.clear();
        // The whole buffer goes in as one piece, with the flag set to true.
        decoder.Decode(bytes, true, out);
        // Keeps the compiler from dropping the decode whose result is never read.
        benchmark::DoNotOptimize(out.data());
    }
    // Throughput counts input bytes, not the size of the UTF-8 written.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// Line by line, each line's UTF-8 written over the last one's, as the body path uses it.
template <typename Decoder>
void DecodeLines(benchmark::State& state, Decoder decoder, Text text) {
    // The one decoder object is reused across every line and every iteration, so any state it
    // keeps carries from piece to piece.
    const std::vector<std::string> lines = Lines(text);
    std::size_t bytes = 0;
    for (const std::string& line : lines) bytes += line.size();
    std::string out;
    for (auto _ : state) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            out.clear();
            // The flag is true only for the last line, so each pass over the lines presents one
            // stream split into pieces.
            decoder.Decode(lines[i], i + 1 == lines.size(), out);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// BENCHMARK_CAPTURE hands each decoder to the template by value, so every registration has its own
// decoder object.
BENCHMARK_CAPTURE(DecodeWhole, Utf8Japanese, TextDecoder(Encoding::Utf8), Text::Utf8);
BENCHMARK_CAPTURE(DecodeWhole, ShiftJisJapanese, TextDecoder(Encoding::ShiftJis), Text::ShiftJis);
BENCHMARK_CAPTURE(DecodeWhole, Iso2022JpJapanese, TextDecoder(Encoding::Iso2022Jp), Text::Iso2022Jp);
BENCHMARK_CAPTURE(DecodeWhole, EucJpJapanese, TextDecoder(Encoding::EucJp), Text::EucJp);
BENCHMARK_CAPTURE(DecodeWhole, Windows1252Latin, TextDecoder(Encoding::Windows1252), Text::Windows1252);
BENCHMARK_CAPTURE(DecodeWhole, Utf8Ascii, TextDecoder(Encoding::Utf8), Text::Ascii);
// A Shift_JIS decoder on pure ASCII text, beside Utf8Ascii, for the same bytes.
BENCHMARK_CAPTURE(DecodeWhole, ShiftJisAscii, TextDecoder(Encoding::ShiftJis), Text::Ascii);
// The detecting decoder is given no encoding, only the bytes.
BENCHMARK_CAPTURE(DecodeWhole, DetectedShiftJisJapanese, DetectingDecoder(), Text::ShiftJis);
BENCHMARK_CAPTURE(DecodeWhole, DetectedAscii, DetectingDecoder(), Text::Ascii);

// The line-by-line set has no ShiftJisAscii case.
BENCHMARK_CAPTURE(DecodeLines, Utf8Japanese, TextDecoder(Encoding::Utf8), Text::Utf8);
BENCHMARK_CAPTURE(DecodeLines, ShiftJisJapanese, TextDecoder(Encoding::ShiftJis), Text::ShiftJis);
BENCHMARK_CAPTURE(DecodeLines, Iso2022JpJapanese, TextDecoder(Encoding::Iso2022Jp), Text::Iso2022Jp);
BENCHMARK_CAPTURE(DecodeLines, EucJpJapanese, TextDecoder(Encoding::EucJp), Text::EucJp);
BENCHMARK_CAPTURE(DecodeLines, Windows1252Latin, TextDecoder(Encoding::Windows1252), Text::Windows1252);
BENCHMARK_CAPTURE(DecodeLines, Utf8Ascii, TextDecoder(Encoding::Utf8), Text::Ascii);
BENCHMARK_CAPTURE(DecodeLines, DetectedShiftJisJapanese, DetectingDecoder(), Text::ShiftJis);
BENCHMARK_CAPTURE(DecodeLines, DetectedAscii, DetectingDecoder(), Text::Ascii);

}  // namespace
}  // namespace vellum::bench

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
