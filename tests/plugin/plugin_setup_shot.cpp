// plugin_setup_shot: opens the plug-in's setup dialog on a real display and holds it still for a
// screenshot (scripts/screenshot-dialog.sh), as a user sees it on a Japanese system.
//
//   plugin_setup_shot [SECONDS]
//
// Loads a copy of VellumText.dll, stores a typical output folder and the decoded mode in the
// settings file beside it, and opens the dialog from the setup export with an owner window at a
// fixed place, so the dialog opens at its client area's origin. Once the dialog is shown and
// painted it prints its screen rectangle on standard output as an ImageMagick geometry,
// WIDTHxHEIGHT+LEFT+TOP, and SECONDS (default 4) later it cancels the dialog, which leaves the
// settings as they were. Exit status 0 when the rectangle was printed, 1 when the dialog never
// showed, 2 when the plug-in cannot be driven.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../host/loaded_plugin.h"
#include "../host/test_support.h"

namespace {

using namespace vellum::testhost;

constexpr UINT kTickMs = 100;
// Time for the first paint of every control and for the window system to settle before the
// rectangle is printed, and the longest wait for the dialog to appear at all.
constexpr DWORD kSettleMs = 1000;
constexpr DWORD kGiveUpMs = 30000;

struct ShotState {
    DWORD started = 0;
    DWORD holdMs = 4000;
    HWND dialog = nullptr;
    DWORD shownSince = 0;
    bool printed = false;
    bool closed = false;
} shot;

BOOL CALLBACK FindShownDialog(HWND window, LPARAM data) {
    char className[16] = {};
    GetClassNameA(window, className, sizeof className);
    if (std::string(className) != "#32770" || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(data) = window;
    return FALSE;
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (shot.closed) return;
    const DWORD now = GetTickCount();
    if (shot.dialog == nullptr) {
        EnumThreadWindows(GetCurrentThreadId(), FindShownDialog, reinterpret_cast<LPARAM>(&shot.dialog));
        if (shot.dialog != nullptr) {
            shot.shownSince = now;
        } else if (now - shot.started > kGiveUpMs) {
            // The dialog never came up; nothing is modal, so leave the loop of the setup call.
            shot.closed = true;
            PostQuitMessage(1);
        }
        return;
    }
    if (now - shot.shownSince < kSettleMs) return;
    // The dialog is the active window, but with no window manager on the virtual display Wine never
    // holds the input focus and may draw its caption as inactive at any time; so the active caption,
    // as a user sees it, is drawn again on every tick.
    SendMessageA(shot.dialog, WM_NCACTIVATE, TRUE, 0);
    if (!shot.printed) {
        // Paint everything now, frame included, rather than trusting that every control has had its
        // turn.
        RedrawWindow(shot.dialog, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        RECT rect{};
        GetWindowRect(shot.dialog, &rect);
        std::printf("%ldx%ld+%ld+%ld\n", rect.right - rect.left, rect.bottom - rect.top, rect.left, rect.top);
        std::fflush(stdout);
        shot.printed = true;
    }
    if (now - shot.shownSince >= kSettleMs + shot.holdMs) {
        shot.closed = true;
        PostMessageA(shot.dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && std::atoi(argv[1]) <= 0)) {
        std::fprintf(stderr, "usage: plugin_setup_shot [SECONDS]\n");
        return 2;
    }
    if (argc == 2) shot.holdMs = static_cast<DWORD>(std::atoi(argv[1])) * 1000;

    LoadedPlugin plugin;
    if (!plugin.Loaded()) {
        std::fprintf(stderr, "plugin_setup_shot: cannot load %s\n", BuiltPluginPath().c_str());
        return 2;
    }
    const std::string folder = Cp932("C:\\Users\\taro\\Documents\\メール変換");
    if (!WritePrivateProfileStringA("OutputPath", "Default", folder.c_str(), plugin.SettingsBeside().c_str()) ||
        !WritePrivateProfileStringA("Options", "Decode", "1", plugin.SettingsBeside().c_str())) {
        std::fprintf(stderr, "plugin_setup_shot: cannot write %s\n", plugin.SettingsBeside().c_str());
        return 2;
    }

    // The host's main window, left hidden: on Wine's X11 driver without a window manager a window
    // drawn over a visible window of the same program stays black on the screen.
    const HWND owner = CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW, 40, 40, 760, 300, nullptr, nullptr,
                                       GetModuleHandleA(nullptr), nullptr);
    if (owner == nullptr) {
        std::fprintf(stderr, "plugin_setup_shot: cannot create the owner window\n");
        return 2;
    }

    shot.started = GetTickCount();
    const UINT_PTR timer = SetTimer(nullptr, 0, kTickMs, Tick);
    plugin.Exports().OnStart();
    plugin.Exports().OnPlugInSetup(owner);
    plugin.Exports().OnExit();
    KillTimer(nullptr, timer);
    DestroyWindow(owner);
    return shot.printed ? 0 : 1;
}
