// The text of an initialisation file ("[section]" lines, then "key=value" lines), read and
// rewritten as pure functions on the file's bytes. Sections and keys compare without regard to
// ASCII letter case; blanks and TABs around names and values do not count; a value in matching
// single or double quotes loses them.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace vellum {

// The value of `key` in the first `[section]` that holds it; nothing when there is none.
std::optional<std::string> IniValue(std::string_view text, std::string_view section, std::string_view key);

// `text` with `key` in `section` set to `value`: an existing key line is replaced, a missing
// key is added after the section's last line, a missing section is added at the end. Every
// other line stays as it was; lines end with LF.
std::string WithIniValue(std::string_view text, std::string_view section, std::string_view key, std::string_view value);

}  // namespace vellum
