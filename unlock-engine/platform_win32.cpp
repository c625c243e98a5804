// The platform seam on the real Windows API and the C runtime of msvcrt.dll.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform.h"

// Looked up, not imported: Windows 7 has the call only with its update, and an
// import it lacks would stop the program before its first line.
void PlatformStart() {
    using SetDirectories = BOOL(WINAPI*)(DWORD);
    const FARPROC found = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
    if (found) reinterpret_cast<SetDirectories>(reinterpret_cast<void*>(found))(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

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

using IniWide = wchar_t[kIniBufferSize];

// The lookup's names are ASCII: any code page widens them as they are.
static bool Widen(const char* text, IniWide& out) {
    return MultiByteToWideChar(CP_ACP, 0, text, -1, out, kIniBufferSize) > 0;
}

// The lookup gives its fallback for a file it cannot read as for a missing
// one; an open of its own, sharing everything, tells them apart: only a name
// that is not there is missing. A bare name is the Windows folder's.
static bool ExistsUnreadable(const IniWide& file) {
    wchar_t path[MAX_PATH + kIniBufferSize];
    UINT length = 0;
    bool bare = true;
    for (const wchar_t* c = file; *c; ++c) bare = bare && *c != L'\\' && *c != L'/' && *c != L':';
    if (bare) {
        length = GetWindowsDirectoryW(path, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return true;  // no Windows folder to look in: not known to be missing
        path[length++] = L'\\';
    }
    for (unsigned i = 0; (path[length + i] = file[i]) != 0; ++i) {}
    const HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

// Read as UTF-16 and converted without "best fit": the ANSI lookup would turn
// a letter the code page lacks into a look-alike, a path to another folder.
IniValue PlatformReadIni(const char* section, const char* key, const char* fallback, char* out, unsigned size,
                         const char* file) {
    if (size == 0 || size > kIniBufferSize) return {0, IniState::NotNameable};
    out[0] = 0;
    IniWide wideSection, wideKey, wideFallback, wideFile, value;
    if (!Widen(section, wideSection) || !Widen(key, wideKey) || !Widen(fallback, wideFallback) ||
        !Widen(file, wideFile))
        return {0, IniState::NotNameable};
    const DWORD units = GetPrivateProfileStringW(wideSection, wideKey, wideFallback, value, size, wideFile);
    if (ExistsUnreadable(wideFile)) return {0, IniState::Unreadable};
    // A unit is at most three bytes (UTF-8), a double-byte character two.
    char bytes[3 * kIniBufferSize];
    int length = 0;
    if (units > 0) {
        // A UTF-8 code page writes every character, and Windows refuses WC_NO_BEST_FIT_CHARS for it.
        const bool utf8 = GetACP() == CP_UTF8;
        BOOL inexact = FALSE;
        length = WideCharToMultiByte(CP_ACP, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS, value,
                                     static_cast<int>(units), bytes, sizeof bytes, nullptr, utf8 ? nullptr : &inexact);
        if (length <= 0 || inexact) return {0, IniState::NotNameable};
    }
    const unsigned copied = static_cast<unsigned>(length) < size - 1 ? static_cast<unsigned>(length) : size - 1;
    for (unsigned i = 0; i < copied; ++i) out[i] = bytes[i];
    out[copied] = 0;
    return {copied, std::strcmp(out, fallback) == 0 ? IniState::Missing : IniState::Found};
}

void* PlatformAlloc(std::size_t size) { return std::malloc(size); }
void PlatformFree(void* block) { std::free(block); }

int PlatformOpenExisting(const char* path) { return _open(path, _O_RDWR | _O_BINARY); }
int PlatformOpenRead(const char* path) { return _open(path, _O_RDONLY | _O_BINARY); }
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
// Wine hides a dangling link from GetFileAttributesA and from a search, but a
// search by its name then ends with "no more files" where a free name gives
// "not found"; Windows sees the link itself.
static bool NameTaken(const char* path) {
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return true;
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(search);
    return true;
}
bool PlatformNameTaken(const char* path) { return NameTaken(path); }

// Without MOVEFILE_REPLACE_EXISTING an existing target is refused, except by
// Wine for a dangling link, which it would replace.
bool PlatformRenameNew(const char* from, const char* to) {
    return !NameTaken(to) && MoveFileExA(from, to, MOVEFILE_WRITE_THROUGH) != 0;
}
// MoveFileExA would replace a read-only file for some callers and a link
// itself, not what it points to: only a plain file is replaced.
bool PlatformReplace(const char* from, const char* to) {
    const DWORD attributes = GetFileAttributesA(to);
    constexpr DWORD kNotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT;
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & kNotPlain) != 0) return false;
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
bool PlatformExists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }
bool PlatformRemove(const char* path) { return std::remove(path) == 0; }

std::FILE* PlatformStreamOpen(const char* path, const char* mode) { return std::fopen(path, mode); }
bool PlatformStreamClose(std::FILE* stream) { return std::fclose(stream) == 0; }
