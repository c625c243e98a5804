// The game check: the located folder holds the game's own executable.
#include <cstdio>

#include "platform.h"
#include "unlock.h"

bool CheckGameFolder(const char* exePath) {
    // Opened for writing too: a write-protected executable is not the game's own folder.
    std::FILE* exe = PlatformStreamOpen(exePath, "r+b");
    if (!exe) return false;
    PlatformStreamClose(exe);
    return true;
}
