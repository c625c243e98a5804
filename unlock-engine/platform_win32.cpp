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
bool PlatformSeek(int fd, long offset) { return _lseek(fd, offset, SEEK_SET) == offset; }
int PlatformRead(int fd, void* buffer, unsigned count) { return _read(fd, buffer, count); }
int PlatformWrite(int fd, const void* buffer, unsigned count) { return _write(fd, buffer, count); }
long PlatformFileLength(int fd) { return _filelength(fd); }
bool PlatformTruncate(int fd, long length) { return _chsize(fd, length) == 0; }
bool PlatformClose(int fd) { return _close(fd) == 0; }

std::FILE* PlatformStreamOpen(const char* path, const char* mode) { return std::fopen(path, mode); }

std::FILE* PlatformStreamCreateNew(const char* path) {
    // msvcrt ignores fopen's "x", so exclusivity comes from the low-level open.
    const int fd = _open(path, _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* stream = _fdopen(fd, "wb");
    if (stream) return stream;
    _close(fd);
    std::remove(path);
    return nullptr;
}

bool PlatformStreamPut(std::FILE* stream, unsigned char value) { return std::fputc(value, stream) != EOF; }
bool PlatformStreamRewind(std::FILE* stream) { return std::fseek(stream, 0, SEEK_SET) == 0; }
bool PlatformStreamClose(std::FILE* stream) { return std::fclose(stream) == 0; }
bool PlatformRemove(const char* path) { return std::remove(path) == 0; }
