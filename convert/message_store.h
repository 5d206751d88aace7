// Finds indexed messages in their message files reading each file a small, fixed number of
// times, however many records point into it: once to note where every message's status line
// stands and what the header tests had built up to there, then from that line to the
// message's end for each record. The documents are exactly those of reading the file from its
// first line for every record.
#pragma once
#include <cstdint>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "convert/index_reader.h"
#include "convert/message_parser.h"
#include "mime/decoded_message.h"
#include "platform/platform.h"
#include "util/line_reader.h"

namespace vellum {

// Where each key's message starts in one message file, and what the header tests on the lines
// before it had built up. The texts live one after another in one string, named by offset and
// size, so that a marker costs a few numbers: a long header value is stored once, not again for
// every message after it, and a file of many small messages needs no allocation per message.
struct FileIndex {
    struct Text {  // a piece of `texts`
        std::size_t offset = 0;
        std::size_t size = 0;
    };
    struct State {
        Text delimiter;
        Text sentDate;
        Text sentDateTime;
        Text charset;  // the last "charset=" value
        bool multipart = false;
    };
    struct Marker {
        Text key;
        std::uint64_t nextLine = 0;  // offset of the line after the status line
        State state;                 // after the status line's own tests
    };

    // A stored message as the decoded mode takes it: from its header's first line (the line after
    // the nearest empty or "." line before its status line, or the file's start) to its own "."
    // line, the next message's header, or the end of the file, whichever comes first.
    struct Span {
        Text key;
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
    };

    std::string texts;
    platform::FileStatus file;    // the file as it was indexed: records read it so or fail
    std::vector<Marker> markers;  // the first status line of each key, sorted by key (exact mode)
    std::vector<Span> spans;      // the first message of each key, sorted by key (decoded mode)
    State atEnd;                  // for keys that match nothing
    // Where each line that holds one of the texts of the line rules starts, in file order: the
    // other lines need no search for them when a message is read.
    std::vector<std::uint64_t> textLines;

    std::string_view TextOf(Text text) const { return std::string_view(texts).substr(text.offset, text.size); }
    // The first status line that carries `key`, or its message; null when none does.
    const Marker* Find(std::string_view key) const;
    const Span* FindSpan(std::string_view key) const;
};

// The indexes of a run's message files, each built once and shared by every thread of the run.
class FileIndexes {
public:
    using Builder = std::function<std::shared_ptr<const FileIndex>()>;
    // The index of `path`, built by `build` on first use; a thread asking while another builds
    // it waits for that one. A null result (the file could not be read) is not kept, so the next
    // record tries again and reports the file in its turn.
    std::shared_ptr<const FileIndex> Get(const std::string& path, const Builder& build);

private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_future<std::shared_ptr<const FileIndex>>> indexes_;
};

class MessageStore {
public:
    // `spillFolder`: where the start of a body bigger than `spillBytes` goes (a nameless scratch
    // file); "" keeps every body in memory. `readBufferSize`: bytes read at a time, into one
    // buffer for all files of the store. `indexes`: shared with the other stores of the run (one
    // store per thread). `files`: where files are opened and created.
    // `decoded`: the messages are read in decoded mode (whole MIME messages, as a mail reader
    // shows them), not by the line rules. `lineBytes`: a longer line is never held whole where
    // the rules do not need it so (it is converted and written piece by piece).
    explicit MessageStore(std::string spillFolder = {}, std::size_t spillBytes = 8 << 20,
                          std::size_t readBufferSize = 1 << 20,
                          std::shared_ptr<FileIndexes> indexes = std::make_shared<FileIndexes>(),
                          platform::FileSystem& files = platform::SystemFiles(), bool decoded = false,
                          std::size_t lineBytes = 1 << 20)
        : spillFolder_(std::move(spillFolder)),
          spillBytes_(spillBytes),
          buffer_(std::make_unique<ReadBuffer>(readBufferSize)),
          indexes_(std::move(indexes)),
          files_(&files),
          decoded_(decoded),
          lineBytes_(lineBytes) {}
    MessageStore(MessageStore&&) = default;
    ~MessageStore();

    // The record's message, its dates and charset, as reading its file from the first line gives
    // them. Nothing when the file cannot be opened or read, or is no longer the file the run
    // indexed (shorter, or another file under its name). Completes the record's charsets.
    std::optional<MessageFields> Find(IndexRecord& record);
    // Builds the index of a message file ahead of its first record (on another thread).
    void Prepare(const std::string& path);
    // A body that has been copied out, for the next record to fill: its room is used again
    // rather than grown anew for every message.
    void Recycle(std::string body) { spareBody_ = std::move(body); }

private:
    struct OpenFile {
        std::unique_ptr<platform::InputFile> file;
        platform::FileStatus status;  // when this store opened it
    };

    OpenFile* Open(const std::string& path);
    std::shared_ptr<const FileIndex> IndexOf(const std::string& path, OpenFile& open);
    // The record's file opened and indexed, still the file the run indexed; null otherwise.
    std::shared_ptr<const FileIndex> Indexed(IndexRecord& record, OpenFile*& open);
    // The line rules' reading, and the decoded mode's.
    std::optional<MessageFields> FindByLineRules(IndexRecord& record);
    std::optional<MessageFields> FindDecoded(IndexRecord& record);
    // Moves the first `settled` bytes of the body to the scratch file.
    void Spill(std::size_t settled, MessageFields& fields) const;
    FileIndex Index(LineReader& lines) const;
    FileIndex IndexMessages(LineReader& lines) const;
    // The next line of an index pass that `find` may find something in: a line longer than
    // lineBytes_ is read whole only when it holds something, else passed over. False at the end.
    bool NextFoundLine(LineReader& lines, std::size_t (*find)(std::string_view), std::string_view& line,
                       std::uint64_t& start) const;
    // A line of the record's message longer than lineBytes_ (`start` its first bytes), through
    // the line rules without holding it whole.
    // `holdsTexts`: the index found one of the line rules' texts in it.
    bool ScanLongLine(const IndexRecord& record, LineReader& lines, std::string_view start, std::uint64_t offset,
                      bool holdsTexts, MessageScanState& state, MessageFields& fields);

    std::string spillFolder_;
    std::size_t spillBytes_;
    std::unique_ptr<ReadBuffer> buffer_;  // one for every file: allocated once, kept across files
    std::shared_ptr<FileIndexes> indexes_;
    platform::FileSystem* files_;
    bool decoded_;
    std::size_t lineBytes_;
    std::unique_ptr<DecodedMessage> message_;  // the decoded mode's, kept for its memory
    // A few files stay open: records mostly come in runs from one file.
    std::list<std::pair<std::string, OpenFile>> open_;
    std::string spareBody_;
};

// The record's message through the store (the conversion run's way).
std::optional<MessageFields> ParseMessageFile(IndexRecord& record, MessageStore& store);

}  // namespace vellum
