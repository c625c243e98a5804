// The only way the engine reaches dialogs, the INI lookup, memory and files.
// Windows links platform_win32.cpp (the real API); the tests link a scripted
// stand-in that records dialogs and can fail any chosen call.
#pragma once

#include <cstddef>
#include <cstdio>

constexpr int kDialogOk = 1;  // what an OK press returns; any other answer is not OK

constexpr unsigned kStyleOkCancelQuestion = 0x21;
constexpr unsigned kStyleError = 0x10;
constexpr unsigned kStyleInformation = 0x40;

// A modal dialog without owner window; returns the button pressed.
int PlatformMessageBox(const char* text, const char* caption, unsigned style);

// The INI lookup: the value of `key` in `section` of `file` (a bare name is
// looked up in the Windows folder), or `fallback` when file, section or key is
// missing; cut to size - 1 bytes and terminated. Returns the bytes copied.
unsigned PlatformReadIni(const char* section, const char* key, const char* fallback, char* out, unsigned size,
                         const char* file);

void* PlatformAlloc(std::size_t size);
void PlatformFree(void* block);

// Low-level handle of an existing file opened for reading and writing,
// binary; never creates a file. -1 on failure.
int PlatformOpenExisting(const char* path);
// Sets the position from the start; false on failure.
bool PlatformSeek(int fd, long offset);
// One transfer: the byte count moved, 0 at end of file, -1 on error.
int PlatformRead(int fd, void* buffer, unsigned count);
int PlatformWrite(int fd, const void* buffer, unsigned count);
// The file's length in bytes, or -1.
long PlatformFileLength(int fd);
// Cuts or extends the file to `length` bytes; false on failure.
bool PlatformTruncate(int fd, long length);
bool PlatformClose(int fd);

// Buffered streams, for the game check and the fresh save file.
std::FILE* PlatformStreamOpen(const char* path, const char* mode);
// Creates a file that does not exist yet, for writing; null when it exists or
// cannot be made. Never truncates.
std::FILE* PlatformStreamCreateNew(const char* path);
bool PlatformStreamPut(std::FILE* stream, unsigned char value);
bool PlatformStreamRewind(std::FILE* stream);
bool PlatformStreamClose(std::FILE* stream);
bool PlatformRemove(const char* path);
