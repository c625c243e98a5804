// The platform seam on the real Windows API and the C runtime of msvcrt.dll.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "platform.h"

int PlatformMessageBox(const char* text, const char* caption, unsigned style) {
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
