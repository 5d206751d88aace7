/*
 * Binds the host's exported entry points into HostApi's slot table and hands out typed views of
 * the few the plug-in calls. Slot indices are computed at compile time from the name table. Bind
 * looks up the required names first, then the optional ones, which may stay null, and last checks
 * the host's version against BKA_SetStatus. Each accessor only reinterprets the stored untyped
 * address as its function type.
 */
#include "plugin/host_api.h"

namespace vellum::plugin {
namespace {

constexpr std::size_t kGetVersion = HostSlotIndex("BKA_GetVersion");
constexpr std::size_t kRegisterCommand = HostSlotIndex("BKA_RegisterCommand");
constexpr std::size_t kRegisterUICallback = HostSlotIndex("BKA_RegisterUICallback");
constexpr std::size_t kGetDataFolder = HostSlotIndex("BKA_GetDataFolder");
constexpr std::size_t kGetCurrentFolder = HostSlotIndex("BKA_GetCurrentFolder");
constexpr std::size_t kSetStatus = HostSlotIndex("BKA_SetStatus");
// HostSlotIndex returns kHostSlotCount for a name missing from the table, so a misspelt name fails
// the build here instead of indexing past the array.
static_assert(kGetVersion < kHostSlotCount && kRegisterCommand < kHostSlotCount &&
              kRegisterUICallback < kHostSlotCount && kGetDataFolder < kHostSlotCount &&
              kGetCurrentFolder < kHostSlotCount && kSetStatus < kHostSlotCount);

template <class Entry>
Entry Typed(EntryPoint entry) {
    return reinterpret_cast<Entry>(entry);
}

EntryPoint Lookup(HMODULE module, const char* name) {
    return reinterpret_cast<EntryPoint>(GetProcAddress(module, name));
}

}  // namespace

int HostApi::Bind() noexcept {
    // An already bound table is not looked up again.
    if (hostModule != nullptr) return 1;
    hostModule = GetModuleHandleA(nullptr);
    if (hostModule == nullptr) return 0;

    for (std::size_t i = 0; i < kHostSlotCount; ++i) {
        if (IsOptionalHostSlot(kHostSlotNames[i])) continue;
        entries[i] = Lookup(hostModule, kHostSlotNames[i]);
        if (entries[i] == nullptr) {
            // Resetting hostModule lets a later Bind retry instead of returning 1 at once; slots
            // filled so far keep their addresses.
            hostModule = nullptr;
            return 0;
        }
    }
    for (const char* name : kOptionalHostSlots) entries[HostSlotIndex(name)] = Lookup(hostModule, name);

    // Older hosts lack BKA_SetStatus. A version text longer than 7 bytes is never taken for an
    // older host, whatever it compares like.
    LPCSTR version = GetVersion()();
    // A null version becomes "", which is shorter than 7 bytes and compares below the threshold,
    // so it counts as an older host.
    if (version == nullptr) version = "";
    // "2.00.05" has 7 bytes and compares below "2.00.06", so that host binds without
    // BKA_SetStatus; "2.00.10" does not compare below and needs it.
    if (lstrlenA(version) <= 7 && lstrcmpA(version, kSetStatusRequiredFrom) < 0) return 1;
    if (entries[kSetStatus] != nullptr) return 1;
    hostModule = nullptr;
    return 0;
}

GetVersionEntry HostApi::GetVersion() const noexcept { return Typed<GetVersionEntry>(entries[kGetVersion]); }

RegisterCommandEntry HostApi::RegisterCommand() const noexcept {
    return Typed<RegisterCommandEntry>(entries[kRegisterCommand]);
}

RegisterUICallbackEntry HostApi::RegisterUICallback() const noexcept {
    return Typed<RegisterUICallbackEntry>(entries[kRegisterUICallback]);
}

GetFolderEntry HostApi::GetDataFolder() const noexcept { return Typed<GetFolderEntry>(entries[kGetDataFolder]); }

GetFolderEntry HostApi::GetCurrentFolder() const noexcept { return Typed<GetFolderEntry>(entries[kGetCurrentFolder]); }

}  // namespace vellum::plugin
