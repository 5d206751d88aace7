// The settings file on Linux: the XDG configuration and desktop folders, and the file read and
// written as text by the portable initialisation-file rules.
#include <cstdlib>
#include <memory>
#include <optional>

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

// A settings file is a few lines: one of more than this is no settings file of ours, and is
// neither read whole nor rewritten.
constexpr std::uint64_t kLargestSettingsFile = 1 << 20;

// The whole of a settings file: "" when there is none; nothing when it exists but cannot be
// read, is no regular file or is too large.
std::optional<std::string> ReadText(const std::string& path) {
    std::string text;
    std::unique_ptr<platform::InputFile> file = platform::SystemFiles().OpenInput(path);
    if (!file) {
        if (platform::PathExists(path)) return std::nullopt;
        return text;
    }
    const std::optional<platform::FileStatus> status = file->Status();
    if (!status || status->size > kLargestSettingsFile) return std::nullopt;
    text.resize(static_cast<std::size_t>(status->size));
    std::size_t done = 0;
    while (done < text.size()) {
        const std::optional<std::size_t> n = file->ReadAt(done, text.data() + done, text.size() - done);
        if (!n) return std::nullopt;
        if (*n == 0) break;  // shorter than it said
        done += *n;
    }
    text.resize(done);
    return text;
}

}  // namespace

std::string SettingsFilePath() { return ConfigFolder() + "/vellumtext/VellumText.ini"; }

std::string DesktopFolder() {
    if (const char* desktop = std::getenv("XDG_DESKTOP_DIR"); desktop != nullptr && *desktop != '\0') return desktop;
    const std::string home = HomeFolder();
    // xdg-user-dirs writes XDG_DESKTOP_DIR="$HOME/Desktop" into a file of shell assignments.
    const std::string dirs = ReadText(ConfigFolder() + "/user-dirs.dirs").value_or("");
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
    std::string value = IniValue(ReadText(file).value_or(""), section, key).value_or("");
    if (value.size() > platform::kMaxPath) value.resize(platform::kMaxPath);
    return value;
}

bool WriteProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value) {
    // A file that is there but cannot be read is never rewritten: its other settings would go.
    const std::optional<std::string> before = ReadText(file);
    if (!before) return false;
    const std::string text = WithIniValue(*before, section, key, value);
    const std::size_t slash = file.rfind('/');
    if (slash != std::string::npos && slash > 0 && !platform::CreateFolders(file.substr(0, slash))) return false;
    std::unique_ptr<platform::OutputFile> out = platform::SystemFiles().CreateOutput(file);
    return out && out->Write(text.data(), text.size()) && out->Flush() && out->Commit();
}

}  // namespace vellum
