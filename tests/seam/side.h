// What the seam's contract needs around the seam itself, and what differs
// between the stand-in and Windows: where a row's files live, how a file is
// made that exists but will not open, a dangling link, and the INI file.
#pragma once

#include <optional>
#include <string>

// A new empty folder for row `index`, made the current one: a row's files are bare names.
bool EnterRowFolder(int index);
// The name as std::fopen and the like must see it, to lay out and read back a row's files.
std::string HostPath(const char* name);
bool MakeFolder(const char* name);
// Keeps the existing file `name` from opening (through the seam) until ReleaseHeld.
bool HoldUnopenable(const char* name);
void ReleaseHeld();
// A symbolic link of that name to nothing.
bool MakeDanglingLink(const char* name);
// A symbolic link of that name to the existing file `target`.
bool MakeLinkToFile(const char* name, const char* target);
// Marks the existing file `name` read-only, as a player may (the attribute on
// Windows, what the stand-in takes for it natively).
bool MakeReadOnly(const char* name);
// An INI file `file` in the row's folder with "SaveDir" in section [S]: written
// as UTF-16 with its mark, or as the code page's own bytes. The stand-in reads
// no file: it is told what the lookup gives, the value in code page bytes, or
// none when the code page cannot write it.
bool PutUnicodeIni(const char* file, const std::wstring& value, const std::optional<std::string>& inCodePage);
bool PutCodePageIni(const char* file, const std::string& value);
// An INI file `file` with a value that will not be read: a file held open
// without sharing (until ReleaseHeld), or a folder of that name.
bool PutUnreadableIni(const char* file, bool folder);
// Removes what the rows left.
void LeaveRowFolders();
