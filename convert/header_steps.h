// The header steps that every raw line of a message file goes through, in both ways of reading
// a file: the pass that indexes a whole file and the reading of one record's message. The
// structure check (before the marker line), the date, the marker and the charset live here once.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace vellum {

// Which of the texts that the line rules test for a raw line holds. Each of them ends in ':' or
// '=', so only the places of those bytes are looked at: a line without either is done with two
// memchr calls.
struct LineTexts {
    bool date = false;         // "Date:"
    bool status = false;       // "X-Becky-Status:"
    bool contentType = false;  // "Content-Type:"
    bool mimeVersion = false;  // "Mime-Version:"
    bool charset = false;      // "charset="

    bool Any() const { return date || status || contentType || mimeVersion || charset; }
};
LineTexts FindLineTexts(std::string_view line);
// Where in `lines`, bytes that begin at a line start, the first of those texts ends (at its ':'
// or '='); npos when none does. The lines before the one holding it give FindLineTexts nothing.
std::size_t FindFirstLineText(std::string_view lines);

// Where in `lines`, bytes that begin at a line start, the first line that is empty or "." begins,
// or else the first "X-Becky-Status:" ends; npos when neither is there. Lines before that one
// hold neither. (A line at the very end of the bytes that may be one of those is found too.)
// The decoded mode takes its messages' bounds from these lines.
std::size_t FindStatusOrBreakLine(std::string_view lines);

// What the header steps have made of the lines read so far.
struct HeaderState {
    bool multipart = false;  // set and cleared by the structure check (and nothing else)
    std::string delimiter;   // "--" + boundary, from the structure check or multipart rule 1
    std::string sentDate;    // from the last date line that could be read
    std::string sentDateTime;
    std::string charset;  // the last "charset=" value
};

// The header steps on one raw line, in their order: the structure check (only while
// `beforeMarker`), the date (only a line that begins with "Date:"), the charset. Gives the key
// that the line carries when it is a status line, for the caller's marker test.
std::optional<std::string_view> ApplyHeaderSteps(std::string_view line, const LineTexts& texts, bool beforeMarker,
                                                 HeaderState& state);

// The key a status line carries: item 5 of the line cut at every "," as SplitByChar cuts it,
// when there are at least six items.
std::optional<std::string_view> StatusKey(std::string_view line);

// The value of a "name=value" item: every `name` removed, then one trailing ";", then one pair of
// enclosing double quotes, so boundary="XYZ"; and charset=utf-8; give XYZ and utf-8.
std::string ParameterValue(std::string_view item, std::string_view name);
// The ParameterValue of the item (the line cut at blanks and TABs) holding the byte at `at`.
std::string ParameterAt(std::string_view line, std::size_t at, std::string_view name);

}  // namespace vellum
