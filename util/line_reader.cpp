#include "util/line_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vellum {
namespace {

#if defined(__SSE2__)
// The LFs of the 64 bytes at `p` (bit k for byte k).
std::uint64_t LineFeeds64(const char* p) {
    const __m128i lf = _mm_set1_epi8('\n');
    std::uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf))))
                << (16 * k);
    }
    return mask;
}
#endif

}  // namespace

void ReadBuffer::Forget(const platform::InputFile& file) {
    if (file_ != &file) return;
    file_ = nullptr;
    length_ = 0;
    ++fills_;
}

void ReadBuffer::Release() {
    bytes_.reset();
    file_ = nullptr;
    length_ = 0;
    ++fills_;
}

LineReader::LineReader(platform::InputFile& file, ReadBuffer& buffer, std::uint64_t offset, std::uint64_t end)
    : file_(file), buffer_(buffer), end_of_file_(end), bufferStart_(offset) {}

bool LineReader::Fill() {
    const std::uint64_t at = bufferStart_ + pos_;
    maskStale_ = true;
    // What another reader of this thread left may be ours: the buffer is kept for that.
    ReadBuffer& b = buffer_;
    if (b.fills_ != fill_ || data_ == nullptr) {
        data_ = nullptr;
        if (b.file_ == &file_ && at >= b.start_ && at < b.start_ + b.length_ && at < end_of_file_) {
            data_ = b.bytes_.get();
            fill_ = b.fills_;
            bufferStart_ = b.start_;
            pos_ = static_cast<std::size_t>(at - b.start_);
            // What it holds past this reader's end is not this reader's to give.
            end_ = static_cast<std::size_t>(std::min<std::uint64_t>(b.length_, end_of_file_ - b.start_));
            if (pos_ < end_) return true;
        }
    } else if (pos_ < end_) {
        return true;
    }
    if (failed_ || at >= end_of_file_) return false;
    if (!b.bytes_) b.bytes_ = std::make_unique_for_overwrite<char[]>(b.size_);
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(b.size_, end_of_file_ - at));
    const std::optional<std::size_t> got = file_.ReadAt(at, b.bytes_.get(), want);
    ++b.fills_;
    b.file_ = nullptr;
    b.length_ = 0;
    // Nothing before `end`: the file has become shorter since it was looked at.
    if (!got || *got == 0 || *got > want) {
        failed_ = true;
        return false;
    }
    b.file_ = &file_;
    b.start_ = at;
    b.length_ = *got;
    data_ = b.bytes_.get();
    fill_ = b.fills_;
    bufferStart_ = at;
    pos_ = 0;
    end_ = *got;
    return true;
}

void LineReader::SeekTo(std::uint64_t offset) {
    maskStale_ = true;
    heldCr_ = inLine_ = false;
    if (data_ != nullptr && fill_ == buffer_.fills_ && offset >= bufferStart_ && offset <= bufferStart_ + end_) {
        pos_ = static_cast<std::size_t>(offset - bufferStart_);
        return;
    }
    data_ = nullptr;
    bufferStart_ = offset;
    pos_ = end_ = 0;
}

bool LineReader::SkipLinesWithout(std::size_t (*find)(std::string_view)) {
    heldCr_ = inLine_ = false;
    for (;;) {
        if (!Fill()) return false;
        const std::string_view rest(data_ + pos_, end_ - pos_);
        const std::size_t found = find(rest);
        // The line of the find, or else the last line at hand, which may go on past them, begins
        // after the last line end before it.
        const std::size_t before = found == std::string_view::npos ? rest.size() : found;
        const std::size_t lf = before == 0 ? std::string_view::npos : rest.rfind('\n', before - 1);
        if (lf != std::string_view::npos) pos_ += lf + 1;
        maskStale_ = true;
        if (found != std::string_view::npos || pos_ < end_) return true;
    }
}

std::size_t LineReader::NextLineFeed() {
#if defined(__SSE2__)
    const auto maskAt = [this](std::size_t start) {
        if (end_ - start >= 64) return LineFeeds64(data_ + start);
        // The last bytes of the buffer are copied out first: the buffer's room may end there.
        char last[64] = {};
        std::memcpy(last, data_ + start, end_ - start);
        return LineFeeds64(last);
    };
    if (maskStale_) {
        maskStart_ = pos_;
        mask_ = maskAt(pos_);
        maskStale_ = false;
    }
    while (mask_ == 0) {
        maskStart_ += 64;
        if (maskStart_ >= end_) {
            maskStale_ = true;
            return end_;
        }
        mask_ = maskAt(maskStart_);
    }
    const std::size_t lf = maskStart_ + static_cast<std::size_t>(std::countr_zero(mask_));
    mask_ &= mask_ - 1;
    return lf;
#else
    const void* lf = std::memchr(data_ + pos_, '\n', end_ - pos_);
    return lf == nullptr ? end_ : static_cast<std::size_t>(static_cast<const char*>(lf) - data_);
#endif
}

bool LineReader::ReadLine(std::string& line) {
    std::string_view view;
    const bool read = ReadLine(view);
    line.assign(view);
    return read;
}

void LineReader::SkipRestOfLine() {
    std::string_view piece;
    for (bool ends = false; !ends && ReadPiece(piece, ends);) {
    }
}

bool LineReader::ReadPiece(std::string_view& piece, bool& ends) {
    piece = {};
    ends = false;
    if (!Fill()) {
        if (failed_) return false;
        // The end of the file ends the line it is in: a CR held back stays, as data.
        if (!inLine_) return false;
        piece = heldCr_ ? std::string_view("\r") : std::string_view();
        ends = true;
        heldCr_ = inLine_ = false;
        return true;
    }
    if (heldCr_) {
        heldCr_ = false;
        if (data_[pos_] == '\n') {  // that CR went with the line end
            ++pos_;
            maskStale_ = true;
            ends = true;
            inLine_ = false;
            return true;
        }
        piece = "\r";
        inLine_ = true;
        return true;
    }
    const char* start = data_ + pos_;
    const std::size_t lf = NextLineFeed();
    if (lf == end_) {
        std::size_t length = end_ - pos_;
        pos_ = end_;
        // A CR at the end of the bytes at hand may be the first half of a line end.
        if (start[length - 1] == '\r') {
            --length;
            heldCr_ = true;
        }
        piece = std::string_view(start, length);
        inLine_ = true;
        return true;
    }
    std::size_t length = lf - pos_;
    pos_ = lf + 1;
    if (length > 0 && start[length - 1] == '\r') --length;
    piece = std::string_view(start, length);
    ends = true;
    inLine_ = false;
    return true;
}

bool LineReader::ReadLine(std::string_view& line) {
    return ReadLineUpTo(line, static_cast<std::size_t>(-1)) == LineRead::Line;
}

LineReader::LineRead LineReader::ReadLineUpTo(std::string_view& line, std::size_t most) {
    // The usual case first: a whole line in the bytes at hand, taken without a piece's steps.
    if (!heldCr_ && !inLine_ && data_ != nullptr && fill_ == buffer_.fills_ && pos_ < end_) {
        const char* start = data_ + pos_;
        const std::size_t lf = NextLineFeed();
        if (lf != end_) {
            std::size_t length = lf - pos_;
            pos_ = lf + 1;
            if (length > 0 && start[length - 1] == '\r') --length;
            line = std::string_view(start, length);
            return LineRead::Line;
        }
    }
    line = {};
    std::string_view piece;
    bool ends = false;
    if (!ReadPiece(piece, ends)) return LineRead::End;
    if (ends) {
        line = piece;  // the whole line lies in the buffer: no copy
        return LineRead::Line;
    }
    pieced_.assign(piece);
    while (pieced_.size() <= most) {
        if (!ReadPiece(piece, ends)) return LineRead::End;  // a failure mid-line
        pieced_.append(piece);
        if (ends) {
            line = pieced_;
            return LineRead::Line;
        }
    }
    line = pieced_;
    return LineRead::Long;
}

bool RestOfLineHolds(LineReader& lines, std::string_view start, std::size_t (*find)(std::string_view),
                     std::size_t overlap) {
    if (find(start) != std::string_view::npos) return true;
    std::string window(start.substr(start.size() - std::min(start.size(), overlap)));
    std::string_view piece;
    for (bool ends = false; !ends && lines.ReadPiece(piece, ends);) {
        window += piece;
        if (find(window) != std::string_view::npos) return true;
        window.erase(0, window.size() - std::min(window.size(), overlap));
    }
    return false;
}

}  // namespace vellum
