// PublishNewFile, the one way a new file is put down whole (the fresh save,
// the backup and the restore's files), and WithExtension, which names the
// backup, the kept copy and the temporaries.
#include <cstring>

#include "platform.h"
#include "unlock.h"

bool WithExtension(const char* path, const char* extension, char (&out)[kPathSize]) {
    const std::size_t length = std::strlen(path);
    if (length < 4 || length >= kPathSize || path[length - 4] != '.') return false;
    std::memcpy(out, path, length - 3);
    std::memcpy(out + length - 3, extension, 4);
    return true;
}

// Enough names for a folder that keeps one leftover per interrupted run;
// each has the save name's length, so the path limit stays the save's own.
constexpr int kTemporaryNames = 100;  // "tmp", then "t01" to "t99"

// Creates the temporary under the first name of its series that is free,
// exclusively: a name already there (a leftover, a folder, a link to
// anything) is never opened, emptied or removed, only passed over. A create
// that fails on a name that is not there means the folder takes no new
// file, and the next names would only fail the same way (a dangling link
// under Wine looks absent yet takes its name: that too ends it). Returns the
// handle, with the name in `temp`, or -1 when no temporary was made.
static int CreateTemporary(const char* path, char (&temp)[kPathSize]) {
    char extension[4] = "tmp";
    for (int n = 0; n < kTemporaryNames; ++n) {
        if (n > 0) {
            extension[0] = 't';
            extension[1] = static_cast<char>('0' + n / 10);
            extension[2] = static_cast<char>('0' + n % 10);
        }
        if (!WithExtension(path, extension, temp)) return -1;
        const int fd = PlatformCreateNew(temp);
        if (fd >= 0 || !PlatformExists(temp)) return fd;
    }
    return -1;
}

bool WriteTemporary(const char* path, const std::uint8_t* bytes, std::size_t size, char (&temp)[kPathSize]) {
    const int fd = CreateTemporary(path, temp);
    if (fd < 0) return false;
    const bool written =
        PlatformWrite(fd, bytes, static_cast<unsigned>(size)) == static_cast<int>(size) && PlatformCommit(fd);
    // The close is checked too: a file not closed cleanly may not hold what was written.
    if (PlatformClose(fd) && written) return true;
    // Only the name this run made: it was created exclusively, so it is no one else's file.
    PlatformRemove(temp);
    return false;
}
bool PublishNewFile(const char* path, const std::uint8_t* bytes, std::size_t size) {
    char temp[kPathSize];
    if (!WriteTemporary(path, bytes, size, temp)) return false;
    if (PlatformRenameNew(temp, path)) return true;
    PlatformRemove(temp);
    return false;
}
