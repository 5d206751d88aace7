#include "convert/message_store.h"

#include <algorithm>
#include <unordered_set>

#include "convert/body_extraction.h"
#include "decode/line_stream.h"
#include "util/strings.h"

namespace vellum {
namespace {
constexpr std::size_t kOpenFiles = 8;

}  // namespace

std::shared_ptr<const FileIndex> FileIndexes::Get(const std::string& path, const Builder& build) {
    std::unique_lock lock(mutex_);
    if (const auto found = indexes_.find(path); found != indexes_.end()) {
        const auto building = found->second;
        lock.unlock();
        return building.get();
    }
    std::promise<std::shared_ptr<const FileIndex>> promise;
    indexes_.emplace(path, promise.get_future().share());
    lock.unlock();

    std::shared_ptr<const FileIndex> index;
    try {
        index = build();
    } catch (...) {
        // Out of memory while indexing: whoever waits for this index fails the same way.
        promise.set_exception(std::current_exception());
        lock.lock();
        indexes_.erase(path);
        throw;
    }
    promise.set_value(index);
    if (!index) {
        lock.lock();
        indexes_.erase(path);
    }
    return index;
}

MessageStore::~MessageStore() {
    if (!buffer_) return;  // moved from
    for (auto& [path, open] : open_) buffer_->Forget(*open.file);
}

MessageStore::OpenFile* MessageStore::Open(const std::string& path) {
    for (auto it = open_.begin(); it != open_.end(); ++it) {
        if (it->first == path) {
            open_.splice(open_.begin(), open_, it);
            return &open_.front().second;
        }
    }
    OpenFile opened;
    opened.file = files_->OpenInput(path);
    if (!opened.file) return nullptr;
    const std::optional<platform::FileStatus> status = opened.file->Status();
    if (!status) return nullptr;
    opened.status = *status;
    if (open_.size() >= kOpenFiles) {
        buffer_->Forget(*open_.back().second.file);
        open_.pop_back();
    }
    open_.emplace_front(path, std::move(opened));
    return &open_.front().second;
}

namespace {

// The entry of `key` in `entries`, sorted by key; null when none has it.
template <class Entry>
const Entry* FindByKey(const FileIndex& index, const std::vector<Entry>& entries, std::string_view key) {
    const auto found =
        std::lower_bound(entries.begin(), entries.end(), key,
                         [&index](const Entry& e, std::string_view k) { return index.TextOf(e.key) < k; });
    return found != entries.end() && index.TextOf(found->key) == key ? &*found : nullptr;
}

// Sorts the entries by key; keys mostly grow with the messages of a file, and are then in order
// already.
template <class Entry>
void SortByKey(const FileIndex& index, std::vector<Entry>& entries) {
    const auto byKey = [&index](const Entry& a, const Entry& b) { return index.TextOf(a.key) < index.TextOf(b.key); };
    if (!std::is_sorted(entries.begin(), entries.end(), byKey)) std::sort(entries.begin(), entries.end(), byKey);
    entries.shrink_to_fit();
}

}  // namespace

const FileIndex::Marker* FileIndex::Find(std::string_view key) const { return FindByKey(*this, markers, key); }
const FileIndex::Span* FileIndex::FindSpan(std::string_view key) const { return FindByKey(*this, spans, key); }

namespace {

// Sets `text` to `value`, storing the value only when it differs from what `text` holds.
void SetText(FileIndex& index, FileIndex::Text& text, std::string_view value) {
    if (index.TextOf(text) == value) return;
    text = {index.texts.size(), value.size()};
    index.texts.append(value);
}

}  // namespace

// The header tests of the line-by-line reading, applied to every line before a status line
// matches; their state is noted at the first status line of each key.
bool MessageStore::NextFoundLine(LineReader& lines, std::size_t (*find)(std::string_view), std::string_view& line,
                                 std::uint64_t& start) const {
    // The longest text looked for, "X-Becky-Status:", cut anywhere, is found in an overlap of
    // its length.
    constexpr std::size_t kOverlap = 15;
    while (lines.SkipLinesWithout(find)) {
        start = lines.BytesConsumed();
        switch (lines.ReadLineUpTo(line, lineBytes_)) {
            case LineReader::LineRead::Line: return true;
            case LineReader::LineRead::End: return false;
            case LineReader::LineRead::Long:
                if (!RestOfLineHolds(lines, line, find, kOverlap)) continue;
                // What the rules need of such a line needs it whole: a rare header line so long.
                lines.SeekTo(start);
                return lines.ReadLine(line);
        }
    }
    return false;
}

FileIndex MessageStore::Index(LineReader& lines) const {
    FileIndex index;
    FileIndex::State& noted = index.atEnd;
    HeaderState header;
    std::unordered_set<std::string> seen;  // keys met so far
    std::string_view line;
    std::uint64_t start = 0;
    // Only lines that hold one of the texts change the state: the others are skipped unread.
    while (NextFoundLine(lines, FindFirstLineText, line, start)) {
        const LineTexts texts = FindLineTexts(line);
        if (!texts.Any()) continue;
        index.textLines.push_back(start);
        const std::optional<std::string_view> key = ApplyHeaderSteps(line, texts, true, header);
        // Noted as it changes: a text that stays stored once serves every marker after it.
        SetText(index, noted.delimiter, header.delimiter);
        SetText(index, noted.sentDate, header.sentDate);
        SetText(index, noted.sentDateTime, header.sentDateTime);
        SetText(index, noted.charset, header.charset);
        noted.multipart = header.multipart;
        // Only the first status line of a key counts: a file that repeats one key on every line
        // must not cost a marker per line.
        if (key && seen.emplace(*key).second) {
            FileIndex::Marker marker{{}, lines.BytesConsumed(), noted};
            SetText(index, marker.key, *key);
            index.markers.push_back(marker);
        }
    }
    SortByKey(index, index.markers);
    index.textLines.shrink_to_fit();
    index.texts.shrink_to_fit();
    return index;
}

// Where every stored message begins and ends: only empty lines, "." lines and status lines are
// looked at; the first message of each key is kept.
FileIndex MessageStore::IndexMessages(LineReader& lines) const {
    FileIndex index;
    std::unordered_set<std::string> seen;  // keys met so far
    std::uint64_t headerStart = 0;         // after the last empty or "." line
    std::optional<FileIndex::Span> open;   // the last message met, while its end is not known
    bool openKept = false;                 // whether it is the first of its key
    const auto close = [&](std::uint64_t end) {
        if (!open) return;
        open->end = std::max(end, open->begin);
        if (openKept) index.spans.push_back(*open);
        open.reset();
    };
    std::string_view line;
    std::uint64_t start = 0;
    while (NextFoundLine(lines, FindStatusOrBreakLine, line, start)) {
        if (line.empty() || line == ".") {
            if (line == ".") close(start);  // its own "." line ends a message
            headerStart = lines.BytesConsumed();
            continue;
        }
        const std::optional<std::string_view> key = Contains(line, "X-Becky-Status:") ? StatusKey(line) : std::nullopt;
        if (!key) continue;
        // The next stored message's header ends the one before.
        close(headerStart);
        open = FileIndex::Span{{}, headerStart, 0};
        openKept = seen.emplace(*key).second;
        if (openKept) SetText(index, open->key, *key);
    }
    close(lines.BytesConsumed());
    SortByKey(index, index.spans);
    index.texts.shrink_to_fit();
    return index;
}

// Moves the body, up to its trailing empty lines (which the end of the message may still take
// away), to the scratch file.
void MessageStore::Spill(std::size_t settled, MessageFields& fields) const {
    if (fields.spillFailed) return;
    if (!fields.spilledBody) fields.spilledBody = files_->CreateScratch(spillFolder_);
    if (!fields.spilledBody || !fields.spilledBody->Write(fields.body.data(), settled)) {
        fields.spillFailed = true;
        return;
    }
    fields.body.erase(0, settled);
}

std::shared_ptr<const FileIndex> MessageStore::IndexOf(const std::string& path, OpenFile& open) {
    return indexes_->Get(path, [this, &open]() -> std::shared_ptr<const FileIndex> {
        LineReader lines(*open.file, *buffer_, 0, open.status.size);
        auto index = std::make_shared<FileIndex>(decoded_ ? IndexMessages(lines) : Index(lines));
        if (lines.Failed()) return nullptr;
        index->file = open.status;
        return index;
    });
}

void MessageStore::Prepare(const std::string& path) {
    if (OpenFile* open = Open(path)) IndexOf(path, *open);
}

std::shared_ptr<const FileIndex> MessageStore::Indexed(IndexRecord& record, OpenFile*& open) {
    open = Open(record.messageFilePath);
    if (open == nullptr) return nullptr;
    std::shared_ptr<const FileIndex> indexed = IndexOf(record.messageFilePath, *open);
    if (!indexed) return nullptr;
    // Another thread may have indexed the file: this store's must be that same file still.
    if (open->status.identity != indexed->file.identity || open->status.size < indexed->file.size) return nullptr;
    return indexed;
}

std::optional<MessageFields> MessageStore::Find(IndexRecord& record) {
    return decoded_ ? FindDecoded(record) : FindByLineRules(record);
}

std::optional<MessageFields> MessageStore::FindByLineRules(IndexRecord& record) {
    OpenFile* open = nullptr;
    const std::shared_ptr<const FileIndex> indexed = Indexed(record, open);
    if (!indexed) return std::nullopt;
    const FileIndex& index = *indexed;
    const FileIndex::Marker* marker = index.Find(record.messageKey);
    const FileIndex::State& before = marker == nullptr ? index.atEnd : marker->state;

    MessageFields fields;
    fields.body = std::move(spareBody_);
    fields.body.clear();
    MessageScanState state;
    state.header.multipart = before.multipart;
    state.header.delimiter = index.TextOf(before.delimiter);
    state.header.sentDate = index.TextOf(before.sentDate);
    state.header.sentDateTime = index.TextOf(before.sentDateTime);
    state.header.charset = index.TextOf(before.charset);
    if (marker != nullptr) {
        state.found = true;
        LineReader lines(*open->file, *buffer_, marker->nextLine, index.file.size);
        // Only the lines the index found texts in are searched for them again.
        auto textLine = std::lower_bound(index.textLines.begin(), index.textLines.end(), marker->nextLine);
        std::uint64_t start = marker->nextLine;
        std::string_view line;
        for (LineReader::LineRead read; (read = lines.ReadLineUpTo(line, lineBytes_)) != LineReader::LineRead::End;) {
            const bool holdsTexts = textLine != index.textLines.end() && *textLine == start;
            if (holdsTexts) ++textLine;
            if (read == LineReader::LineRead::Long
                    ? ScanLongLine(record, lines, line, start, holdsTexts, state, fields)
                    : ScanMessageLine(record, line, holdsTexts ? FindLineTexts(line) : LineTexts{}, state, fields)) {
                break;
            }
            start = lines.BytesConsumed();
            if (!spillFolder_.empty() && fields.body.size() >= spillBytes_)
                Spill(SettledBodySize(state, fields), fields);
        }
        if (lines.Failed()) return std::nullopt;
    }
    FinishMessageScan(record, state, fields);
    return fields;
}

namespace {

// The rest of a long line, converted and written as it is read; the body goes to the scratch
// file whenever it grows past `spill`'s bound.
class LongLineReading final : public LongLine {
public:
    LongLineReading(LineReader& lines, LineStreamConverter& converter, bool ended, std::function<void()> spill)
        : lines_(lines), converter_(converter), ended_(ended), spill_(std::move(spill)) {}
    void AppendUtf8To(std::string& out) override {
        converter_.TakeUtf8(out);
        spill_();
        std::string_view piece;
        while (!ended_ && lines_.ReadPiece(piece, ended_)) {
            converter_.Feed(piece, ended_);
            converter_.TakeUtf8(out);
            spill_();
        }
        ended_ = true;  // read to its end, or to a failure that the reading reports
    }
    bool Ended() const { return ended_; }

private:
    LineReader& lines_;
    LineStreamConverter& converter_;
    bool ended_;
    std::function<void()> spill_;
};

}  // namespace

bool MessageStore::ScanLongLine(const IndexRecord& record, LineReader& lines, std::string_view start,
                                std::uint64_t offset, bool holdsTexts, MessageScanState& state, MessageFields& fields) {
    if (holdsTexts) {
        // The header steps take such a line apart: it is read whole (a rare line).
        std::string_view line;
        lines.SeekTo(offset);
        return lines.ReadLine(line) && ScanMessageLine(record, line, FindLineTexts(line), state, fields);
    }
    const LineTexts texts;  // none: the index found none in the line
    if (!state.found) {
        lines.SkipRestOfLine();  // no rule looks at a line without texts before the marker
        return false;
    }
    // Its ANSI form, up to the point where it is longer than anything it is compared with ("."
    // and the delimiter): only a line that ends before that is compared.
    LineStreamConverter converter(record.bodyCharset);
    converter.Feed(start, false);
    const std::size_t compared = std::max<std::size_t>(1, state.header.delimiter.size());
    bool ended = false;
    std::string_view piece;
    while (!ended && converter.HeldAnsi().size() <= compared && lines.ReadPiece(piece, ended)) {
        converter.Feed(piece, ended);
    }
    if (lines.Failed()) return false;  // the reading ends; the record reports the file
    LongLineReading rest(lines, converter, ended, [&] {
        if (!spillFolder_.empty() && fields.body.size() >= spillBytes_) Spill(fields.body.size(), fields);
    });
    if (ended) {
        state.converter.UseAnsi(converter.HeldAnsi());
    } else {
        state.converter.UseLongLine(rest);
    }
    const bool messageEnded = ScanConvertedLine(record, start, texts, state, fields);
    if (!rest.Ended()) lines.SkipRestOfLine();
    return messageEnded;
}

std::optional<MessageFields> MessageStore::FindDecoded(IndexRecord& record) {
    OpenFile* open = nullptr;
    const std::shared_ptr<const FileIndex> indexed = Indexed(record, open);
    if (!indexed) return std::nullopt;
    const FileIndex& index = *indexed;
    MessageFields fields;
    fields.decoded = true;
    fields.body = std::move(spareBody_);
    fields.body.clear();
    if (!message_) message_ = std::make_unique<DecodedMessage>();
    DecodedMessage& message = *message_;
    message.Reset(record.bodyCharset);
    std::string_view line;
    // Pass 1: the whole message, for its structure, its Date and the part it shows.
    const FileIndex::Span* span = index.FindSpan(record.messageKey);
    if (span != nullptr) {
        LineReader lines(*open->file, *buffer_, span->begin, span->end);
        std::uint64_t start = span->begin;
        for (LineReader::LineRead read; (read = lines.ReadLineUpTo(line, lineBytes_)) != LineReader::LineRead::End;) {
            // The structure needs no more of a line than its start: header fields are kept to a
            // bound, and a delimiter is a short line.
            message.ScanLine(line, start);
            if (read == LineReader::LineRead::Long) lines.SkipRestOfLine();
            start = lines.BytesConsumed();
        }
        if (lines.Failed()) return std::nullopt;
    }
    message.EndScan(span != nullptr ? span->end : 0);
    fields.sentDate = message.SentDate();
    fields.sentDateTime = message.SentDateTime();
    // Pass 2: the lines of that part alone. Its text holds back trailing empty lines itself, so
    // whatever it has given may go to the scratch file.
    if (const auto range = message.BodyRange()) {
        LineReader lines(*open->file, *buffer_, range->first, range->second);
        const auto spill = [&] {
            if (!spillFolder_.empty() && fields.body.size() >= spillBytes_) Spill(fields.body.size(), fields);
        };
        for (LineReader::LineRead read; (read = lines.ReadLineUpTo(line, lineBytes_)) != LineReader::LineRead::End;) {
            if (read == LineReader::LineRead::Line) {
                message.BodyLine(line, fields.body);
            } else {
                // A long line (a base64 attachment without line breaks) piece by piece.
                message.BodyLinePiece(line, true, false, fields.body);
                std::string_view piece;
                for (bool ends = false; !ends && lines.ReadPiece(piece, ends);) {
                    spill();
                    message.BodyLinePiece(piece, false, ends, fields.body);
                }
            }
            spill();
        }
        if (lines.Failed()) return std::nullopt;
    }
    message.EndBody(fields.body);
    // The index fields' charset: the index's own, else that of the part shown (else detected).
    if (record.fieldCharset.empty()) record.fieldCharset = message.BodyCharset();
    return fields;
}

std::optional<MessageFields> ParseMessageFile(IndexRecord& record, MessageStore& store) { return store.Find(record); }

}  // namespace vellum
