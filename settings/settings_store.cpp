/*
 * Stores two settings in one initialisation file through ReadProfileString and WriteProfileString:
 * the output folder under OutputPath/Default and the decode flag under Options/Decode, written as
 * "1" or "0". Each setting has a form on an explicit file and a form on SettingsFilePath(). When
 * that path comes back empty, reads give the fallbacks (desktop folder, exact mode) and writes
 * report false.
 */
#include "settings/settings_store.h"

#include "settings/settings_file.h"

namespace vellum {
namespace {
constexpr const char* kSection = "OutputPath";
constexpr const char* kKey = "Default";
constexpr const char* kOptionsSection = "Options";
constexpr const char* kDecodeKey = "Decode";
}  // namespace

std::string LoadOutputFolderFrom(const std::string& settingsFile) {
    std::string stored = ReadProfileString(settingsFile, kSection, kKey);
    // An empty text here covers a missing key, an empty stored value and an unusable path alike,
    // and each of them falls back to the desktop.
    if (!stored.empty()) return stored;
    return DesktopFolder();  // as the platform gives it; nothing appended
}

bool SaveOutputFolderTo(const std::string& settingsFile, const std::string& folder) {
    return WriteProfileString(settingsFile, kSection, kKey, folder);
}

std::string LoadOutputFolder() { return LoadOutputFolderFrom(SettingsFilePath()); }

bool SaveOutputFolder(const std::string& folder) { return SaveOutputFolderTo(SettingsFilePath(), folder); }

bool LoadDecodeModeFrom(const std::string& settingsFile) {
    return ReadProfileString(settingsFile, kOptionsSection, kDecodeKey) == "1";
}

bool SaveDecodeModeTo(const std::string& settingsFile, bool decode) {
    return WriteProfileString(settingsFile, kOptionsSection, kDecodeKey, decode ? "1" : "0");
}

bool LoadDecodeMode() { return LoadDecodeModeFrom(SettingsFilePath()); }

bool SaveDecodeMode(bool decode) { return SaveDecodeModeTo(SettingsFilePath(), decode); }

}  // namespace vellum
