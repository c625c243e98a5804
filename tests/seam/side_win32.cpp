// The contract's surroundings on Windows: row folders below the current one;
// a file that will not open is one this program holds open without sharing.
#include <windows.h>

#include <cstdio>
#include <string>

#include "side.h"

namespace {
HANDLE g_held = INVALID_HANDLE_VALUE;
}

bool EnterRowFolder(int index) {
    if (index > 1 && !SetCurrentDirectoryA("..")) return false;
    const std::string row = "row" + std::to_string(index);
    return CreateDirectoryA(row.c_str(), nullptr) && SetCurrentDirectoryA(row.c_str());
}

std::string HostPath(const char* name) { return name; }

bool MakeFolder(const char* name) { return CreateDirectoryA(name, nullptr) != 0; }

bool HoldUnopenable(const char* name) {
    g_held = CreateFileA(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return g_held != INVALID_HANDLE_VALUE;
}

void ReleaseHeld() {
    if (g_held != INVALID_HANDLE_VALUE) CloseHandle(g_held);
    g_held = INVALID_HANDLE_VALUE;
}

// Wine 8.0's CreateSymbolicLinkA reports success and makes nothing: under
// Wine the Unix ln makes the link, in the current folder. Wine gives no handle
// to wait on for a Unix process, so the link is awaited: a search by its name
// finds a link to a file, and ends with "no more files" for a dangling one,
// once it is there; "not found" before.
static bool MakeLink(const char* name, const char* target) {
    const bool dangling = GetFileAttributesA(target) == INVALID_FILE_ATTRIBUTES;
    if (!GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version"))
        return CreateSymbolicLinkA(name, target, SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
    std::string command = std::string("/bin/ln -s ") + target + " " + name;
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    PROCESS_INFORMATION process;
    if (!CreateProcessA("Z:\\bin\\ln", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process))
        return false;
    for (int tries = 0; tries < 200; ++tries, Sleep(50)) {
        WIN32_FIND_DATAA found;
        const HANDLE search = FindFirstFileA(name, &found);
        if (search != INVALID_HANDLE_VALUE) {
            FindClose(search);
            return !dangling;  // a dangling link is not found by its name
        }
        if (GetLastError() == ERROR_NO_MORE_FILES) return dangling;
    }
    return false;
}

bool MakeDanglingLink(const char* name) { return MakeLink(name, "nowhere"); }
bool MakeLinkToFile(const char* name, const char* target) { return MakeLink(name, target); }

bool MakeReadOnly(const char* name) { return SetFileAttributesA(name, FILE_ATTRIBUTE_READONLY) != 0; }

static bool PutBytes(const char* file, const void* bytes, std::size_t size) {
    std::FILE* f = std::fopen(file, "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
}

bool PutUnicodeIni(const char* file, const std::wstring& value, const std::optional<std::string>&) {
    const std::wstring text = L"\uFEFF[S]\r\nSaveDir=" + value + L"\r\n";
    return PutBytes(file, text.data(), text.size() * sizeof(wchar_t));
}

bool PutCodePageIni(const char* file, const std::string& value) {
    const std::string text = "[S]\r\nSaveDir=" + value + "\r\n";
    return PutBytes(file, text.data(), text.size());
}

bool PutUnreadableIni(const char* file, bool folder) {
    if (folder) return MakeFolder(file);
    return PutCodePageIni(file, "C:\\saves") && HoldUnopenable(file);
}

// The rows' folders go with the folder the test was started in.
void LeaveRowFolders() {}
