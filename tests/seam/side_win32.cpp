// The contract's surroundings on Windows: row folders below the current one;
// a file that will not open is one this program holds open without sharing.
#include <windows.h>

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

// The rows' folders go with the folder the test was started in.
void LeaveRowFolders() {}
