#include "settings/settings_store.h"

#include "settings/settings_file.h"

namespace vellum {
namespace {
constexpr const char* kSection = "OutputPath";
constexpr const char* kKey = "Default";
}  // namespace

std::string LoadOutputFolderFrom(const std::string& settingsFile) {
    std::string stored = ReadProfileString(settingsFile, kSection, kKey);
    if (!stored.empty()) return stored;
    return DesktopFolder();  // as the platform gives it; nothing appended
}

bool SaveOutputFolderTo(const std::string& settingsFile, const std::string& folder) {
    return WriteProfileString(settingsFile, kSection, kKey, folder);
}

std::string LoadOutputFolder() { return LoadOutputFolderFrom(SettingsFilePath()); }

bool SaveOutputFolder(const std::string& folder) { return SaveOutputFolderTo(SettingsFilePath(), folder); }

}  // namespace vellum
