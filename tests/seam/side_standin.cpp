// The contract's surroundings natively: row folders below a temporary folder,
// which the stand-in takes as the current one; a file that will not open is
// one the stand-in is told to refuse.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "side.h"
#include "standin.h"

namespace {
// g_top is made once, by the first EnterRowFolder, and shared by the rows; g_row changes with each
// row. ReleaseHeld passes both to Reset again.
std::string g_top, g_row;
}

bool EnterRowFolder(int index) {
    if (g_top.empty()) {
        char pattern[] = "/tmp/unlock-seam-XXXXXX";
        // mkdtemp writes the chosen name over the X's, hence a writable array. g_top stays empty
        // on failure, so the next call tries again.
        if (!mkdtemp(pattern)) return false;
        g_top = pattern;
    }
    g_row = g_top + "/row" + std::to_string(index);
    std::error_code error;
    // False also for a folder that already exists, so entering the same index twice fails instead
    // of reusing its files.
    if (!std::filesystem::create_directory(g_row, error)) return false;
    // Reset clears the whole script, so answers, INI values and failures must be set after
    // entering the row.
    standin::Reset(g_top, g_row);
    return true;
}

std::string HostPath(const char* name) { return standin::HostPath(name); }

bool MakeFolder(const char* name) {
    std::error_code error;
    return std::filesystem::create_directory(HostPath(name), error);
}

bool HoldUnopenable(const char* name) {
    standin::DenyWrite(HostPath(name));
    return true;
}

// A fresh script: nothing refused any more.
void ReleaseHeld() { standin::Reset(g_top, g_row); }

bool MakeDanglingLink(const char* name) {
    std::error_code error;
    std::filesystem::create_symlink("nowhere", HostPath(name), error);
    return !error;
}

bool MakeLinkToFile(const char* name, const char* target) {
    std::error_code error;
    // The target is stored as given and resolves from the link's own folder, so a bare name needs
    // no HostPath.
    std::filesystem::create_symlink(target, HostPath(name), error);
    return !error;
}

bool MakeReadOnly(const char* name) {
    std::error_code error;
    // Clears just the write bits, 0644 becoming 0444; PlatformReplace refuses a target with none
    // of them.
    std::filesystem::permissions(HostPath(name), std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove, error);
    return !error;
}

bool PutUnicodeIni(const char*, const std::wstring&, const std::optional<std::string>& inCodePage) {
    // Under NotNameable PlatformReadIni returns before it looks at the value.
    standin::SetIniValue(inCodePage.value_or(""), inCodePage ? IniState::Found : IniState::NotNameable);
    return true;
}

bool PutCodePageIni(const char*, const std::string& value) {
    standin::SetIniValue(value);
    return true;
}

bool PutUnreadableIni(const char*, bool) {
    standin::SetIniValue("C:\\saves", IniState::Unreadable);
    return true;
}

void LeaveRowFolders() {
    std::error_code error;
    // g_top keeps its value, so a later EnterRowFolder would fail for want of the parent folder:
    // call this last.
    if (!g_top.empty()) std::filesystem::remove_all(g_top, error);
}
