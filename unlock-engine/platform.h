// The only way the engine reaches dialogs, the INI lookup, memory and files.
// Windows links platform_win32.cpp (the real API); the tests link a scripted
// stand-in that records dialogs and can fail any chosen call.
#pragma once

#include <cstddef>
#include <cstdio>

#include "path_limit.h"

// Keeps the program's own folder (and the current one) out of the search for
// the system DLLs that the dialogs load, where the system can: a DLL put beside
// a downloaded program would run as the program. Called first, before any dialog.
void PlatformStart();

constexpr int kDialogOk = 1;  // what an OK press returns; any other answer is not OK

constexpr unsigned kStyleOkCancelQuestion = 0x21;
constexpr unsigned kStyleOkCancelWarning = 0x131;  // Cancel the default button
constexpr unsigned kStyleError = 0x10;
constexpr unsigned kStyleInformation = 0x40;

// The longest dialog text or caption, in code page 932 bytes without the
// terminator, that the Windows side converts for MessageBoxW; a longer one
// would be shown in the system's code page, unreadable on a Western Windows.
constexpr unsigned kLongestDialogText = 255;

// A modal dialog without owner window; returns the button pressed. Text and
// caption are code page 932 and are shown the same under any system code page.
int PlatformMessageBox(const char* text, const char* caption, unsigned style);

// The largest buffer the INI lookup fills: the path limit, terminator included.
constexpr unsigned kIniBufferSize = kPathSize;

enum class IniState : unsigned char {
    Found,    // `out` holds the key's value
    Missing,  // no such file, section or key: `out` holds the fallback
    // The file is there but would not be read (held by another program
    // without sharing, a folder of that name, no read access): `out` holds "".
    // The system's lookup gives the fallback then too, which is not the truth.
    Unreadable,
    // The value holds a character the system's code page cannot write exactly
    // (a UTF-16 or UTF-8 file can): no path of this program names that folder,
    // so `out` holds "", never a look-alike ("Cafe" for "Café") that names
    // another one.
    NotNameable,
};

struct IniValue {
    unsigned length;  // the bytes copied, without the terminator
    IniState state;
};

// The INI lookup: the value of `key` in `section` of `file` (a bare name is
// looked up in the Windows folder), or `fallback` when file, section or key is
// missing, as the system's code page writes it; cut to size - 1 bytes (size at
// most kIniBufferSize) and terminated, so a length of size - 1 may be a value
// cut short. A value the code page cannot write exactly is not nameable,
// however long; a file that exists but does not open for reading is
// unreadable, never missing. Section, key, fallback and file name are ASCII.
IniValue PlatformReadIni(const char* section, const char* key, const char* fallback, char* out, unsigned size,
                         const char* file);

void* PlatformAlloc(std::size_t size);
void PlatformFree(void* block);

// Low-level handle of an existing file opened for reading and writing,
// binary (no byte is translated); never creates a file. -1 on failure: a
// missing file, a folder, or a file that will not open for writing (held by
// another program without sharing, read-only, locked).
int PlatformOpenExisting(const char* path);
// Low-level handle of an existing file opened for reading only, binary; a
// read-only file opens too. -1 on failure: a missing file, a folder, a file
// that will not open for reading (held by another program without sharing).
int PlatformOpenRead(const char* path);
// Sets the position from the start, also past the end; false on failure,
// a negative offset included.
bool PlatformSeek(int fd, long offset);
// One transfer: the byte count moved, 0 at end of file, -1 on error. A read
// near the end moves what is there, one at or past the end moves nothing. A
// write at or past the end extends the file, zero bytes filling any gap.
int PlatformRead(int fd, void* buffer, unsigned count);
int PlatformWrite(int fd, const void* buffer, unsigned count);
// The file's length in bytes, or -1.
long PlatformFileLength(int fd);
// Cuts or extends (with zero bytes) the file to `length` bytes; false on failure.
bool PlatformTruncate(int fd, long length);
// Every call on a handle already closed fails, this one included.
bool PlatformClose(int fd);

// Creates an empty file that does not exist yet, low-level, write-only,
// binary; -1 when a file or folder of that name exists or it cannot be made.
// Never truncates, so no file that is already there can be emptied through it.
int PlatformCreateNew(const char* path);
// Flushes the file's bytes from the system's cache to the disk: once true,
// they survive a power loss. false on failure, a handle not open among them.
bool PlatformCommit(int fd);
// Renames `from` to `to`, durably (the new name survives a power loss once
// this returns), and never over an existing `to`, file, folder or link, a
// dangling one too: false, nothing moved, both as they were. false too when
// `from` is missing.
bool PlatformRenameNew(const char* from, const char* to);
// Puts the file `from` in the place of the existing file `to`, in one step
// and durably: `to` names its old bytes or `from`'s, never nothing, and the
// new ones survive a power loss once this returns. Only over a regular file:
// not over one that is read-only, open through PlatformOpenExisting (another
// of these programs writing it), a folder, or a link (a dangling one too),
// false then, and on any failure, nothing moved, both as they were. Wine
// shows a link to a file as that file, and replaces the link itself, never
// what it points to. false too when `from` is missing.
bool PlatformReplace(const char* from, const char* to);
// Whether the name holds anything a rename to it would be refused for: a file
// or folder, a dangling link too, which Wine hides from PlatformExists. The
// one test of a free name wherever a new name is offered or taken.
bool PlatformNameTaken(const char* path);
// Whether a file or folder of that name exists, whether or not it would open.
// A name in a missing folder does not; a dangling link does on Windows only
// (Wine and the test stand-in look through it and find nothing).
bool PlatformExists(const char* path);
// Removes a file; false when there is none or it stays.
bool PlatformRemove(const char* path);

// Buffered streams, for the game check and the look for an existing save. In
// mode "r+b" the open fails, and makes nothing, on a missing file, a folder or
// a file that will not open for writing; an open and a close leave the file as
// it was.
std::FILE* PlatformStreamOpen(const char* path, const char* mode);
bool PlatformStreamClose(std::FILE* stream);
