// The platform seam on the real Windows API and the C runtime of msvcrt.dll.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "platform.h"

// One UTF-16 unit per code page 932 character, and a character is at least a
// byte: a text of kLongestDialogText bytes always fits.
using DialogWide = wchar_t[kLongestDialogText + 1];

// False when Windows lacks the 932 table, the bytes are not code page 932 or
// the text is too long: the caller then shows the bytes as they are.
static bool FromCodePage932(const char* text, DialogWide& out) {
    return MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text, -1, out, kLongestDialogText + 1) > 0;
}

// Converted here rather than by MessageBoxA, which would read the bytes in the
// system's code page: the same Japanese under any system locale.
int PlatformMessageBox(const char* text, const char* caption, unsigned style) {
    DialogWide wideText;
    DialogWide wideCaption;
    if (FromCodePage932(text, wideText) && FromCodePage932(caption, wideCaption))
        return MessageBoxW(nullptr, wideText, wideCaption, style);
    return MessageBoxA(nullptr, text, caption, style);
}

unsigned PlatformReadIni(const char* section, const char* key, const char* fallback, char* out, unsigned size,
                         const char* file) {
    return GetPrivateProfileStringA(section, key, fallback, out, size, file);
}

void* PlatformAlloc(std::size_t size) { return std::malloc(size); }
void PlatformFree(void* block) { std::free(block); }

int PlatformOpenExisting(const char* path) { return _open(path, _O_RDWR | _O_BINARY); }
// A failed seek returns -1, which a seek to -1 would take for success.
bool PlatformSeek(int fd, long offset) { return offset >= 0 && _lseek(fd, offset, SEEK_SET) == offset; }
int PlatformRead(int fd, void* buffer, unsigned count) { return _read(fd, buffer, count); }
int PlatformWrite(int fd, const void* buffer, unsigned count) { return _write(fd, buffer, count); }
long PlatformFileLength(int fd) { return _filelength(fd); }
bool PlatformTruncate(int fd, long length) { return _chsize(fd, length) == 0; }
bool PlatformClose(int fd) { return _close(fd) == 0; }

// msvcrt ignores fopen's "x": exclusivity comes from the low-level open. Both
// permission bits, or the new file would be read-only.
int PlatformCreateNew(const char* path) {
    return _open(path, _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
}
bool PlatformCommit(int fd) { return _commit(fd) == 0; }
// Without MOVEFILE_REPLACE_EXISTING an existing target is refused.
bool PlatformRenameNew(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_WRITE_THROUGH) != 0;
}
bool PlatformExists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }
bool PlatformRemove(const char* path) { return std::remove(path) == 0; }

std::FILE* PlatformStreamOpen(const char* path, const char* mode) { return std::fopen(path, mode); }
bool PlatformStreamClose(std::FILE* stream) { return std::fclose(stream) == 0; }
