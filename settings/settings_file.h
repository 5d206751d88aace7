// Where the settings file and the default output folder are, and reading and writing one value
// of the settings file. Paths are native byte strings (UTF-8 on Linux, the ANSI code page on
// Windows).
#pragma once
#include <string>

namespace vellum {

// Full path of "VellumText.ini": beside the loaded "VellumText.dll" on Windows (beside the
// executable when no module of that name is loaded); $XDG_CONFIG_HOME/vellumtext/ on Linux.
std::string SettingsFilePath();
// The user's desktop folder, "" when it cannot be determined.
std::string DesktopFolder();

// The value of `key` in `[section]`, at most 259 bytes; "" when missing.
std::string ReadProfileString(const std::string& file, const std::string& section, const std::string& key);
// Creates the file, section or key as needed, keeping every other section and key; false when
// the file cannot be written.
bool WriteProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value);

}  // namespace vellum
