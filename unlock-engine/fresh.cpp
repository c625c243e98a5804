#include "platform.h"
#include "unlock.h"

bool CheckGameFolder(const char* exePath) {
    // Opened for writing too: a write-protected executable is not the game's own folder.
    std::FILE* exe = PlatformStreamOpen(exePath, "r+b");
    if (!exe) return false;
    PlatformStreamClose(exe);
    return true;
}

// Zeros to the template's size, then its leading bytes over the first ones.
static bool WriteTemplate(const FreshFileTemplate& fresh, std::FILE* out) {
    for (std::uint32_t i = 0; i < fresh.size; ++i) {
        if (!PlatformStreamPut(out, 0)) return false;
    }
    if (!PlatformStreamRewind(out)) return false;
    for (std::size_t i = 0; i < fresh.leadingCount; ++i) {
        if (!PlatformStreamPut(out, fresh.leadingBytes[i])) return false;
    }
    return true;
}

bool EnsureSaveFile(const ToolProfile& profile, const char* savePath) {
    const FreshFileTemplate& fresh = *profile.freshFile;
    std::FILE* existing = PlatformStreamOpen(savePath, "r+b");
    if (existing) {
        PlatformStreamClose(existing);
        return true;
    }
    // Exclusive creation: a file that exists but would not open is never emptied.
    std::FILE* out = PlatformStreamCreateNew(savePath);
    if (out) {
        const bool written = WriteTemplate(fresh, out);
        // Closing flushes the buffered bytes, so its failure is a failed write as well.
        if (PlatformStreamClose(out) && written) return true;
        PlatformRemove(savePath);
    }
    PlatformMessageBox(fresh.createFailedText, profile.caption, kStyleError);
    return false;
}
