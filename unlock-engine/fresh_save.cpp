// The fresh save: a missing save made from the profile's template.
#include <cstring>

#include "platform.h"
#include "unlock.h"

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
