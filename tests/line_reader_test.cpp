#include "util/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "tests/memory_file.h"
#include "tests/test_folder.h"

namespace vellum {
namespace {

using namespace std::string_literals;

struct Line {
    std::string text;
    std::uint64_t next;  // offset of the line after it
};

// The lines by the rule itself: LF ends a line, a CR right before it goes with it, a last line
// without LF counts with whatever it ends in.
std::vector<Line> Expected(const std::string& bytes) {
    std::vector<Line> lines;
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t lf = bytes.find('\n', start);
        if (lf == std::string::npos) {
            lines.push_back({bytes.substr(start), bytes.size()});
            break;
        }
        std::string text = bytes.substr(start, lf - start);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        lines.push_back({text, lf + 1});
        start = lf + 1;
    }
    return lines;
}

const std::string kText = "a\r\nb\n\n\r\nc\rd\r\n" + std::string(100, 'x') + "\r\nnul\0byte\x1a\r\r\n"s + "y\r\n" +
                          std::string(37, 'z') + "\nlast\r";

// The ways a file is read: from memory in whole reads, from memory in reads that come short
// (as the system's may), and a real file.
enum class Source { Whole, Short, Disk };
constexpr Source kSources[] = {Source::Whole, Source::Short, Source::Disk};

class Opened {
public:
    Opened(Source source, const std::string& bytes) {
        if (source == Source::Disk) {
            dir_.Write("f", bytes);
            file_ = platform::SystemFiles().OpenInput(dir_.Folder() + "f");
        } else {
            file_ = std::make_unique<MemoryFile>(bytes, source == Source::Whole ? 0 : 3);
        }
    }
    platform::InputFile& File() { return *file_; }

private:
    test::ScratchDir dir_;
    std::unique_ptr<platform::InputFile> file_;
};

// A reader of a whole file with a buffer of its own.
struct Reading {
    Reading(platform::InputFile& file, std::size_t bufferSize)
        : buffer(bufferSize), lines(file, buffer, 0, file.Status()->size) {}
    ReadBuffer buffer;
    LineReader lines;
};

TEST(LineReader, EveryBufferSizeGivesTheSameLinesAsStringsAndViews) {
    const std::vector<Line> expected = Expected(kText);
    ASSERT_EQ(expected.back().text, "last\r");  // a CR without LF is data
    for (const Source source : kSources) {
        for (std::size_t size : {1, 2, 3, 5, 7, 13, 64, 101, 1 << 20}) {
            Opened viewFile(source, kText), stringFile(source, kText);
            Reading viewReading(viewFile.File(), size), stringReading(stringFile.File(), size);
            LineReader &views = viewReading.lines, &strings = stringReading.lines;
            std::string_view view;
            std::string line = "old";
            const auto where = [&] {
                return "source " + std::to_string(static_cast<int>(source)) + " size " + std::to_string(size);
            };
            for (const Line& e : expected) {
                ASSERT_TRUE(views.ReadLine(view)) << where();
                ASSERT_TRUE(strings.ReadLine(line)) << where();
                EXPECT_EQ(view, e.text) << where();
                EXPECT_EQ(line, e.text) << where();
                EXPECT_EQ(views.BytesConsumed(), e.next) << where();
            }
            EXPECT_FALSE(views.ReadLine(view)) << where();
            EXPECT_TRUE(view.empty());
            EXPECT_FALSE(strings.ReadLine(line)) << where();
            EXPECT_EQ(line, "");
        }
    }
}

TEST(LineReader, SeeksBackToALineStart) {
    const std::vector<Line> expected = Expected(kText);
    for (const Source source : kSources) {
        for (std::size_t size : {1, 4, 64, 1 << 20}) {
            Opened file(source, kText);
            Reading reading(file.File(), size);
            LineReader& lines = reading.lines;
            std::string_view view;
            while (lines.ReadLine(view)) {
            }
            for (std::size_t i = expected.size() - 1; i-- > 0;) {
                lines.SeekTo(expected[i].next);
                ASSERT_TRUE(lines.ReadLine(view)) << size;
                EXPECT_EQ(view, expected[i + 1].text) << size << " line " << i + 1;
            }
        }
    }
}

// Stands for the search of a whole block of lines: the first '#'.
std::size_t FindHash(std::string_view bytes) { return bytes.find('#'); }

// Every line with a '#' is read, with the offset after it, whatever the buffer and wherever the
// '#' stands; lines without one are skipped, but for those cut by the end of a buffer.
TEST(LineReader, SkipsOnlyLinesInWhichNothingIsFound) {
    const std::string text = "#\nno\r\na#\r\n\n\nb\r\nc#\n" + std::string(150, 'x') + "#\n" + std::string(90, 'y') +
                             "\r\nend#\r\nnone\r\n#last";
    const std::vector<Line> all = Expected(text);
    for (const Source source : kSources) {
        for (std::size_t size : {1, 2, 3, 7, 64, 101, 1 << 20}) {
            Opened file(source, text);
            Reading reading(file.File(), size);
            LineReader& lines = reading.lines;
            std::vector<Line> read;
            std::string_view view;
            while (lines.SkipLinesWithout(FindHash) && lines.ReadLine(view))
                read.push_back({std::string(view), lines.BytesConsumed()});
            const auto where = "source " + std::to_string(static_cast<int>(source)) + " size " + std::to_string(size);
            std::size_t next = 0;  // in `all`
            for (const Line& r : read) {
                while (next < all.size() && all[next].next != r.next) {
                    EXPECT_EQ(all[next].text.find('#'), std::string::npos) << where << ": skipped " << all[next].text;
                    ++next;
                }
                ASSERT_LT(next, all.size()) << where << ": read " << r.text;
                EXPECT_EQ(r.text, all[next].text) << where;
                ++next;
            }
            EXPECT_EQ(next, all.size()) << where << ": the last line with a find is never skipped";
            if (size == 1 << 20 && source != Source::Short) {
                EXPECT_EQ(read.size(), 6u) << where << ": nothing else when every line is at hand";
            }
        }
    }
}

// Line ends are found many bytes at a time: random texts whose lines run from none to several
// blocks of bytes, read through buffers that cut them anywhere, with seeks back, skips and the
// shared buffer used by another reader in between, give the lines by the rule every time.
TEST(LineReader, RandomTextsGiveTheirLinesWhateverTheReadsBetween) {
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const std::size_t longest = std::size_t{1} << (random() % 9);  // 1 to 256 bytes a line
        for (std::size_t lines = random() % 60; lines > 0; --lines) {
            for (std::size_t n = random() % (longest + 1); n > 0; --n) text += "ab#\r\0\x80"[random() % 6];
            text += random() % 4 == 0 ? "\r\n" : "\n";
        }
        if (random() % 2 == 0) text += "tail";
        const std::vector<Line> expected = Expected(text);
        const Source source = kSources[round % 3];
        const std::size_t size = std::vector<std::size_t>{1, 63, 64, 65, 100, 128, 1000, 1 << 20}[random() % 8];
        Opened file(source, text);
        Reading reading(file.File(), size);
        LineReader& lines = reading.lines;
        // Another file read through the same buffer now and then, as a thread's store reads its files.
        MemoryFile other("other\nfile\n");
        LineReader otherLines(other, reading.buffer, 0, other.Size());
        const auto where = "round " + std::to_string(round) + " size " + std::to_string(size);
        std::size_t next = 0;  // the line in `expected` that reading gives next
        std::string_view view;
        for (int step = 0; step < 200 && next < expected.size(); ++step) {
            switch (random() % 9) {
                case 0: {  // back to an earlier line start
                    next = random() % (next + 1);
                    lines.SeekTo(next == 0 ? 0 : expected[next - 1].next);
                    break;
                }
                case 1: {  // on to the next line holding a '#', or one cut by a buffer's end
                    if (!lines.SkipLinesWithout(FindHash)) {
                        for (; next < expected.size(); ++next)
                            EXPECT_EQ(expected[next].text.find('#'), std::string::npos) << where;
                        break;
                    }
                    while (next < expected.size() &&
                           (next == 0 ? 0 : expected[next - 1].next) != lines.BytesConsumed()) {
                        EXPECT_EQ(expected[next].text.find('#'), std::string::npos) << where;
                        ++next;
                    }
                    ASSERT_LT(next, expected.size()) << where;
                    break;
                }
                case 2:  // the buffer taken by another reader: reading goes on where it stood
                    otherLines.SeekTo(0);
                    ASSERT_TRUE(otherLines.ReadLine(view)) << where;
                    EXPECT_EQ(view, "other") << where;
                    break;
                default:
                    ASSERT_TRUE(lines.ReadLine(view)) << where;
                    EXPECT_EQ(view, expected[next].text) << where << " line " << next;
                    EXPECT_EQ(lines.BytesConsumed(), expected[next].next) << where << " line " << next;
                    ++next;
            }
        }
        if (next == expected.size()) {
            EXPECT_FALSE(lines.ReadLine(view)) << where;
        }
    }
}

TEST(LineReader, NothingFollowsAFinalLineFeed) {
    for (const Source source : kSources) {
        for (const std::string& text : {""s, "\n"s, "one\n"s, "\r\n\r\n"s}) {
            Opened file(source, text);
            Reading reading(file.File(), 2);
            LineReader& lines = reading.lines;
            std::vector<std::string> read;
            std::string_view view;
            while (lines.ReadLine(view)) read.emplace_back(view);
            std::vector<std::string> expected;
            for (const Line& e : Expected(text)) expected.push_back(e.text);
            EXPECT_EQ(read, expected) << text;
        }
    }
}

// A line read in pieces, whatever the buffer cuts it at (a CR before the LF included), is the
// line; one longer than asked for comes as its start and then its pieces.
TEST(LineReader, LinesOfAnyLengthComeInPieces) {
    std::mt19937 random(11);
    std::size_t totalLong = 0;
    for (int round = 0; round < 400; ++round) {
        std::string text;
        for (std::size_t lines = 1 + random() % 8; lines > 0; --lines) {
            for (std::size_t n = random() % 300; n > 0; --n) text += "ab\r\0x"[random() % 5];
            text += random() % 3 == 0 ? "\r\n" : "\n";
        }
        if (random() % 2 == 0) text += random() % 2 == 0 ? "tail\r" : "tail";
        const std::vector<Line> expected = Expected(text);
        const std::size_t size = 1 + random() % 70;
        const std::size_t most = random() % 120;
        Opened file(kSources[round % 3], text);
        Reading reading(file.File(), size);
        std::size_t longOnes = 0;
        for (const Line& e : expected) {
            std::string_view line;
            const LineReader::LineRead got = reading.lines.ReadLineUpTo(line, most);
            ASSERT_NE(got, LineReader::LineRead::End) << round;
            std::string whole(line);
            if (got == LineReader::LineRead::Long) {
                ++longOnes;
                EXPECT_GT(whole.size(), most) << round;
                std::string_view piece;
                bool ends = false;
                while (!ends) {
                    ASSERT_TRUE(reading.lines.ReadPiece(piece, ends)) << round;
                    whole += piece;
                }
            }
            EXPECT_EQ(whole, e.text) << round << " size " << size << " most " << most;
            EXPECT_EQ(reading.lines.BytesConsumed(), e.next) << round;
        }
        std::string_view none;
        EXPECT_EQ(reading.lines.ReadLineUpTo(none, most), LineReader::LineRead::End) << round;
        totalLong += longOnes;
    }
    EXPECT_GT(totalLong, 100u);  // the long way was taken, often
}

// A reader of a part of a file never gives lines past its end, even when the buffer it shares
// holds more of the file from an earlier reader.
TEST(LineReader, AReaderOfAPartStopsAtItsEndInASharedBuffer) {
    MemoryFile file("one\ntwo\nthree\nfour\n");
    ReadBuffer buffer;
    LineReader whole(file, buffer, 0, file.Size());
    std::string line;
    ASSERT_TRUE(whole.ReadLine(line));     // the buffer now holds the whole file
    LineReader part(file, buffer, 4, 14);  // "two" and "three"
    std::vector<std::string> read;
    while (part.ReadLine(line)) read.push_back(line);
    EXPECT_EQ(read, (std::vector<std::string>{"two", "three"}));
    EXPECT_FALSE(part.Failed());
}

// A file that fails to read from a given offset on.
class FailingFile final : public platform::InputFile {
public:
    FailingFile(std::string bytes, std::uint64_t failFrom) : bytes_(std::move(bytes)), failFrom_(failFrom) {}
    std::optional<std::size_t> ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
        if (offset + size > failFrom_) return std::nullopt;
        return MemoryFile(bytes_).ReadAt(offset, buffer, size);
    }
    std::optional<platform::FileStatus> Status() override { return platform::FileStatus{bytes_.size(), {}}; }

private:
    std::string bytes_;
    std::uint64_t failFrom_;
};

// Reading stops with Failed() set when the file can no longer be read, or has become shorter
// than it was when first looked at; a file that has grown is read as it was.
TEST(LineReader, FilesThatFailShrinkOrGrow) {
    const std::string text = "one\ntwo\nthree\nfour\n";
    {
        FailingFile file(text, 9);
        ReadBuffer buffer(4);
        LineReader lines(file, buffer, 0, text.size());
        std::string line;
        EXPECT_TRUE(lines.ReadLine(line));
        EXPECT_TRUE(lines.ReadLine(line));
        EXPECT_EQ(line, "two");
        EXPECT_FALSE(lines.ReadLine(line));
        EXPECT_TRUE(lines.Failed());
    }
    {
        MemoryFile file(text);
        ReadBuffer buffer(4);
        LineReader lines(file, buffer, 0, text.size());
        std::string line;
        EXPECT_TRUE(lines.ReadLine(line));
        file.Truncate(10);  // compacted while read: "three" is cut off
        EXPECT_TRUE(lines.ReadLine(line));
        EXPECT_FALSE(lines.ReadLine(line));
        EXPECT_TRUE(lines.Failed());
        EXPECT_FALSE(lines.SkipLinesWithout(FindHash));
    }
    {
        MemoryFile file(text + "five\n");
        ReadBuffer buffer(4);
        LineReader lines(file, buffer, 0, text.size());  // the size when first looked at
        std::vector<std::string> read;
        for (std::string line; lines.ReadLine(line);) read.push_back(line);
        EXPECT_EQ(read, (std::vector<std::string>{"one", "two", "three", "four"}));
        EXPECT_FALSE(lines.Failed());
    }
}

}  // namespace
}  // namespace vellum
