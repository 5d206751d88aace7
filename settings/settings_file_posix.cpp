// The settings file on Linux: the XDG configuration and desktop folders, and the file read and
// written as text by the portable initialisation-file rules.
#include <cstdlib>
#include <memory>

#include "platform/platform.h"
#include "settings/ini_text.h"
#include "settings/settings_file.h"

namespace vellum {
namespace {

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : "";
}

std::string ConfigFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    return config != nullptr && *config == '/' ? config : HomeFolder() + "/.config";
}

// The whole of a small file; "" when it cannot be read.
std::string ReadText(const std::string& path) {
    std::string text;
    std::unique_ptr<platform::InputFile> file = platform::OpenInputFile(path);
    if (!file) return text;
    char chunk[4096];
    for (std::size_t n; (n = file->Read(chunk, sizeof chunk)) > 0;) text.append(chunk, n);
    return text;
}

}  // namespace

std::string SettingsFilePath() { return ConfigFolder() + "/vellumtext/VellumText.ini"; }

std::string DesktopFolder() {
    if (const char* desktop = std::getenv("XDG_DESKTOP_DIR"); desktop != nullptr && *desktop != '\0') return desktop;
    const std::string home = HomeFolder();
    // xdg-user-dirs writes XDG_DESKTOP_DIR="$HOME/Desktop" into a file of shell assignments.
    const std::string dirs = ReadText(ConfigFolder() + "/user-dirs.dirs");
    for (std::size_t start = 0; start < dirs.size();) {
        const std::size_t end = std::min(dirs.find('\n', start), dirs.size());
        std::string line = dirs.substr(start, end - start);
        start = end + 1;
        const std::string prefix = "XDG_DESKTOP_DIR=";
        if (line.rfind(prefix, 0) != 0) continue;
        std::string value = line.substr(prefix.size());
        if (!value.empty() && value.back() == '\r') value.pop_back();
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        if (!value.empty()) return value;
    }
    return home.empty() ? "" : home + "/Desktop";
}

std::string ReadProfileString(const std::string& file, const std::string& section, const std::string& key) {
    std::string value = IniValue(ReadText(file), section, key).value_or("");
    if (value.size() > platform::kMaxPath) value.resize(platform::kMaxPath);
    return value;
}

bool WriteProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value) {
    const std::string text = WithIniValue(ReadText(file), section, key, value);
    const std::size_t slash = file.rfind('/');
    if (slash != std::string::npos && slash > 0 && !platform::CreateFolders(file.substr(0, slash))) return false;
    std::unique_ptr<platform::OutputFile> out = platform::CreateOutputFile(file);
    return out && out->Write(text.data(), text.size()) && out->Commit();
}

}  // namespace vellum
