#include <cstring>

#include "platform.h"
#include "unlock.h"

bool CheckGameFolder(const char* exePath) {
    // Opened for writing too: a write-protected executable is not the game's own folder.
    std::FILE* exe = PlatformStreamOpen(exePath, "r+b");
    if (!exe) return false;
    PlatformStreamClose(exe);
    return true;
}

bool WithExtension(const char* path, const char* extension, char (&out)[kPathSize]) {
    const std::size_t length = std::strlen(path);
    if (length < 4 || length >= kPathSize || path[length - 4] != '.') return false;
    std::memcpy(out, path, length - 3);
    std::memcpy(out + length - 3, extension, 4);
    return true;
}

bool PublishNewFile(const char* path, const std::uint8_t* bytes, std::size_t size) {
    char temp[kPathSize];
    if (!WithExtension(path, "tmp", temp)) return false;
    // A leftover of a run that died; if it stays, the exclusive create below refuses.
    PlatformRemove(temp);
    const int fd = PlatformCreateNew(temp);
    if (fd < 0) return false;
    const bool written =
        PlatformWrite(fd, bytes, static_cast<unsigned>(size)) == static_cast<int>(size) && PlatformCommit(fd);
    // The close is checked too: a file not closed cleanly may not hold what was written.
    if (PlatformClose(fd) && written && PlatformRenameNew(temp, path)) return true;
    PlatformRemove(temp);
    return false;
}

SaveOrigin EnsureSaveFile(const ToolProfile& profile, const char* savePath) {
    const FreshFileTemplate& fresh = *profile.freshFile;
    std::FILE* existing = PlatformStreamOpen(savePath, "r+b");
    if (existing) {
        PlatformStreamClose(existing);
        return SaveOrigin::Existing;
    }
    // A name that exists but would not open is the player's file: never made over.
    if (!PlatformExists(savePath)) {
        auto* image = static_cast<std::uint8_t*>(PlatformAlloc(fresh.size));
        if (image) {
            std::memset(image, 0, fresh.size);
            std::memcpy(image, fresh.leadingBytes, fresh.leadingCount);
            const bool made = PublishNewFile(savePath, image, fresh.size);
            PlatformFree(image);
            if (made) return SaveOrigin::MadeNow;
        }
    }
    PlatformMessageBox(fresh.createFailedText, profile.caption, kStyleError);
    return SaveOrigin::Failed;
}
