/*
 * Reads and rewrites initialisation-file text as pure string functions. Both public functions
 * first split the text into lines with Lines. IniValue walks them, tracking the current section
 * with SectionName, and WithIniValue does the same to find where a key line is or should go. Names
 * are compared with EqualsNoCase.
 */
#include "settings/ini_text.h"

#include <vector>

namespace vellum {
namespace {

std::string_view Trim(std::string_view text) {
    // A line of only blanks, TABs and CRs trims to empty.
    const std::size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return {};
    const std::size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Only ASCII A to Z are folded, so bytes above 0x7F must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// "[name]" -> name, or nothing for a line that is no section header.
std::optional<std::string_view> SectionName(std::string_view line) {
    const std::string_view trimmed = Trim(line);
    // "[]" is a header with an empty name; "[" alone is too short to be one.
    if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') return std::nullopt;
    return Trim(trimmed.substr(1, trimmed.size() - 2));
}

// True when `line` is a "key=value" line of `key`.
bool IsKeyLine(std::string_view line, std::string_view key) {
    const std::size_t equals = line.find('=');
    return equals != std::string_view::npos && EqualsNoCase(Trim(line.substr(0, equals)), key);
}

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    // A final LF yields no empty last line: "a\n" gives only "a", while "\n\n" gives two empty
    // lines; empty text gives none.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // One CR is dropped, so "a\r\nb" splits into "a" and "b".
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

}  // namespace

std::optional<std::string> IniValue(std::string_view text, std::string_view section, std::string_view key) {
    bool inSection = false;
    for (const std::string_view line : Lines(text)) {
        if (const std::optional<std::string_view> name = SectionName(line)) {
            // Every header re-decides the section, so a later header of the same name is searched
            // too.
            inSection = EqualsNoCase(*name, section);
            continue;
        }
        if (!inSection) continue;
        // A line of the key's name alone holds the key without a value, as the system reads it.
        if (line.find('=') == std::string_view::npos && EqualsNoCase(Trim(line), key)) return std::nullopt;
        if (!IsKeyLine(line, key)) continue;
        std::string_view value = Trim(line.substr(line.find('=') + 1));
        // "C:\out" in double quotes yields C:\out; a value opening with " and closing with ' keeps
        // both marks.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return std::string(value);
    }
    return std::nullopt;
}

std::string WithIniValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view value) {
    std::vector<std::string_view> lines = Lines(text);
    const std::string entry = std::string(key) + "=" + std::string(value);
    const std::string header = "[" + std::string(section) + "]";
    bool inSection = false, found = false, written = false;
    std::size_t insertAt = lines.size();
    // The loop stops at the first key line written, so later duplicate key lines stay unchanged.
    for (std::size_t i = 0; i < lines.size() && !written; ++i) {
        if (const std::optional<std::string_view> name = SectionName(lines[i])) {
            // Only the first matching section is searched; at its end the entry goes after its
            // last non-blank line.
            if (inSection) break;  // the section ends without the key
            inSection = EqualsNoCase(*name, section);
            if (inSection) {
                found = true;
                insertAt = i + 1;
            }
            continue;
        }
        if (!inSection) continue;
        if (IsKeyLine(lines[i], key)) {
            lines[i] = entry;
            written = true;
        } else if (!Trim(lines[i]).empty()) {
            // Blank lines do not advance insertAt. With "[s]", "a=1", "", "[t]" and key b,
            // insertAt ends at 2, giving "[s]", "a=1", "b=2", "", "[t]".
            insertAt = i + 1;
        }
    }
    if (!written) {
        if (!found) {
            // A missing section is appended at the end with the entry on the line after it.
            lines.push_back(header);
            insertAt = lines.size();
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
    }
    std::string rewritten;
    for (const std::string_view line : lines) {
        rewritten += line;
        rewritten += '\n';
    }
    return rewritten;
}

}  // namespace vellum
