// The settings file on Windows: beside the plug-in library, read and written by the system's
// own initialisation-file functions, as every other plug-in of the host and the host itself
// read such files; the desktop folder from the shell.
#include <shlobj.h>
#include <shlwapi.h>
#include <windows.h>
// <windows.h> maps this name to the win.ini function WriteProfileStringA; ours is another one.
#undef WriteProfileString

#include "platform/platform.h"
#include "settings/settings_file.h"

namespace vellum {
namespace {

// The ANSI functions take NUL-terminated paths: a path holding a zero byte would name another
// file, so such a path names nothing.
bool Usable(const std::string& path) { return !path.empty() && path.find('\0') == std::string::npos; }

}  // namespace

std::string SettingsFilePath() {
    // Found through the library's fixed file name: under another name no module matches, and the
    // null handle then gives the host executable's folder.
    char modulePath[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(GetModuleHandleA("VellumText.dll"), modulePath, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};  // a cut path would name some other folder
    PathRemoveFileSpecA(modulePath);
    std::string file = platform::JoinPath(modulePath, "VellumText.ini");
    if (file.size() > platform::kMaxPath) return {};
    return file;
}

std::string ReadProfileString(const std::string& file, const std::string& section, const std::string& key) {
    if (!Usable(file)) return {};
    char value[MAX_PATH] = {};
    const DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), "", value, MAX_PATH, file.c_str());
    return std::string(value, length);
}

bool WriteProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value) {
    if (!Usable(file)) return false;
    return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str()) != 0;
}

std::string DesktopFolder() {
    char folder[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathA(nullptr, folder, CSIDL_DESKTOP, FALSE)) return {};
    return folder;
}

}  // namespace vellum
