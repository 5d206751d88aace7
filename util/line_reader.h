// Splits a file into lines as the host's files are read: a line ends at LF, a CR directly before
// the LF is dropped, every other byte (NUL and 0x1A included) is kept; a last line without LF
// still counts, and nothing follows a final LF.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace vellum {

// Bytes of a file read at a time, shared by the line readers of one thread: allocated once and
// reused, and kept, so that the next reader of the same place needs no read.
class ReadBuffer {
public:
    explicit ReadBuffer(std::size_t size = 1 << 20) : size_(size == 0 ? 1 : size) {}
    // Forgets what it holds of `file`; to be called before that file is closed.
    void Forget(const platform::InputFile& file);
    // Gives back its memory; it is allocated again on the next read.
    void Release();

private:
    friend class LineReader;
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
    const platform::InputFile* file_ = nullptr;  // whose bytes it holds
    std::uint64_t start_ = 0;                    // the file offset of bytes_[0]
    std::size_t length_ = 0;                     // bytes held
    std::uint64_t fills_ = 0;                    // raised whenever what it holds changes
};

class LineReader {
public:
    // The lines of `file` from `offset` (a line start) up to `end`: the file's size when the run
    // first looked at it. A file that has grown since is read as it was; one that has become
    // shorter, or fails to read, ends the lines with Failed() set.
    LineReader(platform::InputFile& file, ReadBuffer& buffer, std::uint64_t offset, std::uint64_t end);
    // False when there is no further line: at `end`, or on a failure.
    bool ReadLine(std::string& line);
    // The same without a copy: `line` views the buffer when the whole line lies in it, else the
    // reader's own string, and stays valid until the next read or seek.
    bool ReadLine(std::string_view& line);
    // The next line when it lies whole in the bytes at hand or is at most `most` bytes long
    // (Line); else its first `most` bytes or a few more (Long), with the reader inside the line,
    // whose rest ReadPiece gives or SkipRestOfLine passes over: a line of any length costs no
    // more memory than `most` and the buffer.
    enum class LineRead { Line, Long, End };
    LineRead ReadLineUpTo(std::string_view& line, std::size_t most);
    // The next piece of the line being read: up to its end (`ends` set; the line end is not in
    // it) or up to the end of the bytes at hand. False at `end` or on a failure.
    bool ReadPiece(std::string_view& piece, bool& ends);
    void SkipRestOfLine();
    // Skips the lines in which `find` finds nothing, up to the next one that it may find
    // something in: a line it finds something in, or one that goes on past the bytes at hand.
    // `find` gets the bytes from the next line's start to the end of those at hand and gives the
    // offset of a find, or npos. Lines are searched as a block, not one at a time. False at the
    // end or on a failure.
    bool SkipLinesWithout(std::size_t (*find)(std::string_view));
    // Offset in the file of the next line, that is bytes consumed so far, line ends included.
    std::uint64_t BytesConsumed() const { return bufferStart_ + pos_; }
    // Goes on reading at `offset` (the start of a line), from the buffer when it holds it.
    void SeekTo(std::uint64_t offset);
    // True when the lines ended early: the file could not be read, or ended before `end`.
    bool Failed() const { return failed_; }

private:
    // Makes the buffer hold the bytes at the reading place; false at `end` or on a failure.
    bool Fill();
    // Where in the buffer the next LF at or after pos_ stands, end_ when there is none.
    std::size_t NextLineFeed();

    platform::InputFile& file_;
    ReadBuffer& buffer_;
    const char* data_ = nullptr;     // the buffer's bytes while they are this reader's
    std::uint64_t fill_ = 0;         // the buffer's fill that data_ shows
    std::uint64_t end_of_file_;      // `end`
    std::string pieced_;             // a line that goes on past the end of the buffer
    std::uint64_t bufferStart_ = 0;  // file offset of data_[0]
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool failed_ = false;
    bool inLine_ = false;  // pieces of a line have been given, but not its end
    bool heldCr_ = false;  // a CR that ended the bytes at hand, held back from its piece
    // The LFs not yet passed of the 64 bytes from data_[maskStart_] (bit k for byte k). Lines are
    // some 50 bytes long: taking their ends from one mask costs less than a search per line. The
    // mask is stale whenever pos_ moves other than past a line end taken from it.
    std::uint64_t mask_ = 0;
    std::size_t maskStart_ = 0;
    bool maskStale_ = true;
};

// For a line that came Long from ReadLineUpTo (`start` its first bytes): whether `find` finds
// something in it, searched piece by piece with an overlap of `overlap` bytes, so that nothing
// longer than that is missed at a cut. False with the line read to its end; true with the reader
// somewhere inside it.
bool RestOfLineHolds(LineReader& lines, std::string_view start, std::size_t (*find)(std::string_view),
                     std::size_t overlap);

}  // namespace vellum
