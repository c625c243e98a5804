// The promises platform.h writes above each function, held against one side of
// the seam: natively the stand-in, under Wine platform_win32.cpp on the real
// Windows API. One row a promise, one GoogleTest test a row
// (Seam/Contract.Holds/open_existing_reads_and_writes_an_existing_file_binary),
// each in a new empty folder of its own; a failed row names the first part of
// it that broke.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>

#include "platform.h"
#include "row_name.h"
#include "side.h"

namespace {

// What a row found broken first; null while every part holds.
const char* g_broken;

// Passes `ok` through and notes `what` only if nothing was noted before. Rows chain these with &&,
// so the chain stops at the first failure; a part that depends on an earlier one, such as reading
// from an opened file, is not tried after that one failed.
bool Holds(bool ok, const char* what) {
    if (!ok && !g_broken) g_broken = what;
    return ok;
}

// A row's files, laid out and read back beside the seam.
bool Put(const char* name, const std::string& bytes) {
    // Goes through the C library on the host's path and not through the seam, so that a fault in
    // the function under test cannot hide itself in the layout.
    std::FILE* f = std::fopen(HostPath(name).c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // as well, since buffered bytes may reach the file only then.
    return std::fclose(f) == 0 && written;
}

// Gives nullopt when the file cannot be opened, which stays distinct from an empty file's empty
// string. Comparing the result with expected bytes is therefore false for a missing file, too.
std::optional<std::string> Bytes(const char* name) {
    std::FILE* f = std::fopen(HostPath(name).c_str(), "rb");
    if (!f) return std::nullopt;
    std::string bytes;
    char chunk[256];
    // Appends exactly the count each read returned, so zero bytes in the file are kept and the
    // last, partly filled chunk adds no leftovers.
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, got);
    std::fclose(f);
    return bytes;
}

// Means "cannot be opened for reading", not "no such name". A dangling link counts as absent, and
// the link rows rely on that: had the link been replaced by a real file, this would turn false.
bool Absent(const char* name) { return !Bytes(name); }

// Bytes a text-mode transfer would change: CR LF, a lone LF, and ^Z, which ends a text file.
const std::string kBinary("a\r\nb\nc\x1a" "d", 8);
// Six bytes. The rows on transfers, seeks and lengths use offsets counted from it, such as 4 for
// "ef" and 6 for the end, so changing it means changing them.
const std::string kOld = "abcdef";

// Reads up to `count` bytes at `offset` through the seam; nullopt when a call fails.
std::optional<std::string> ReadAt(int fd, long offset, unsigned count) {
    // `count` must not exceed these 64 bytes, as nothing checks it; the rows ask for at most 8.
    char buffer[64] = {};
    if (!PlatformSeek(fd, offset)) return std::nullopt;
    const int got = PlatformRead(fd, buffer, count);
    if (got < 0) return std::nullopt;
    // Takes just the bytes reported, so a short read gives a shorter string and a read at the end
    // an empty one. Both differ from nullopt, which stands for a failed call.
    return std::string(buffer, static_cast<std::size_t>(got));
}

// The lookup of "SaveDir" in section [S] of `file` into a buffer of the path limit, of
// '@', the value it gave kept in g_ini.
std::string g_ini;
IniValue ReadIni(const char* file) {
    char out[kIniBufferSize];
    // Fills the buffer with a byte other than zero, so a terminator found later can only have been
    // written by the lookup.
    std::memset(out, '@', sizeof out);
    const IniValue got = PlatformReadIni("S", "SaveDir", "no data", out, sizeof out, file);
    // The length is checked against the buffer before it is used, so a wrong one cannot make the
    // test itself read past the end.
    g_ini = std::string(out, got.length < sizeof out ? got.length : 0);
    // The range test comes first and keeps the index valid. The replacement text matches no
    // expected value, so a missing terminator fails the row that compares g_ini, also where an
    // empty value is wanted.
    if (got.length >= sizeof out || out[got.length] != 0) g_ini = "(not terminated)";
    return got;
}

// Opens `name` holding kOld through the seam; -1 when that fails.
int OpenOld(const char* name) { return Put(name, kOld) ? PlatformOpenExisting(name) : -1; }

// A promise and the check of it. `holds` is a plain function pointer, so the lambdas in the table
// cannot capture anything and share state only through the globals above.
struct Row {
    const char* promise;
    bool (*holds)();
};

const Row kRows[] = {
    // Open an existing file.
    {"open-existing: reads and writes an existing file, binary", [] {
         const int fd = Put("a", kBinary) ? PlatformOpenExisting("a") : -1;
         // The write puts a single LF over the CR at offset 1, turning "a CR LF b" into "a LF LF
         // b". A text-mode handle would show up twice: by changing bytes on the read, and by
         // writing CR LF for the one LF.
         return Holds(fd >= 0, "open failed") && Holds(ReadAt(fd, 0, 8) == kBinary, "read other bytes") &&
                Holds(PlatformSeek(fd, 1) && PlatformWrite(fd, "\n", 1) == 1, "write failed") &&
                Holds(PlatformClose(fd), "close failed") &&
                Holds(Bytes("a") == std::string("a\n\nb\nc\x1a" "d", 8), "the file holds other bytes");
     }},
    {"open-existing: fails on a missing file and makes none", [] {
         // The second part matters by itself: an open that creates the file and then reports
         // failure would pass the first.
         return Holds(PlatformOpenExisting("a") == -1, "opened") && Holds(Absent("a"), "a file was made");
     }},
    {"open-existing: fails on a folder", [] {
         return Holds(MakeFolder("d"), "no folder") && Holds(PlatformOpenExisting("d") == -1, "opened");
     }},
    {"open-existing: fails on a file that will not open", [] {
         const bool held = Put("a", kOld) && HoldUnopenable("a");
         const int fd = held ? PlatformOpenExisting("a") : -1;
         // Only reached when the open wrongly succeeded; the handle is closed so that it does not
         // disturb the release and the reading back.
         if (fd >= 0) PlatformClose(fd);
         // Released before any check, for two reasons: Bytes has to be able to open the file
         // again, and a failed check would otherwise leave it held for the later rows.
         ReleaseHeld();
         return Holds(held, "could not hold the file") && Holds(fd == -1, "opened") &&
                Holds(Bytes("a") == kOld, "the file changed");
     }},

    // Open an existing file for reading only.
    {"open-read: reads an existing file, binary, and leaves it as it was", [] {
         const int fd = Put("a", kBinary) ? PlatformOpenRead("a") : -1;
         // The length is asked for after the whole file was read, so it must not depend on the
         // position: 8 bytes, with the position at the end.
         return Holds(fd >= 0, "open failed") && Holds(ReadAt(fd, 0, 8) == kBinary, "read other bytes") &&
                Holds(PlatformFileLength(fd) == 8, "length") && Holds(PlatformClose(fd), "close failed") &&
                Holds(Bytes("a") == kBinary, "the file changed");
     }},
    {"open-read: opens a read-only file", [] {
         // The layout has a result of its own, so that a failure to make the file read-only is not
         // reported as a failed open.
         const bool laid = Put("a", kOld) && MakeReadOnly("a");
         const int fd = laid ? PlatformOpenRead("a") : -1;
         return Holds(laid, "no read-only file laid out") && Holds(fd >= 0, "open failed") &&
                Holds(ReadAt(fd, 0, 8) == kOld, "read other bytes") && Holds(PlatformClose(fd), "close failed");
     }},
    {"open-read: fails on a missing file and makes none", [] {
         return Holds(PlatformOpenRead("a") == -1, "opened") && Holds(Absent("a"), "a file was made");
     }},
    {"open-read: fails on a folder", [] {
         return Holds(MakeFolder("d"), "no folder") && Holds(PlatformOpenRead("d") == -1, "opened");
     }},

    // Create a new file.
    {"create-new: makes a new empty file, written binary", [] {
         const int fd = PlatformCreateNew("a");
         // The length is taken before the first write and must be 0. The bytes are then compared
         // after the close, when nothing can still be waiting in a buffer.
         return Holds(fd >= 0, "create failed") && Holds(PlatformFileLength(fd) == 0, "not empty") &&
                Holds(PlatformWrite(fd, kBinary.data(), 8) == 8, "write failed") &&
                Holds(PlatformClose(fd), "close failed") && Holds(Bytes("a") == kBinary, "the file holds other bytes");
     }},
    {"create-new: refuses an existing file and never truncates it", [] {
         const bool put = Put("a", kOld);
         const int fd = put ? PlatformCreateNew("a") : -1;
         if (fd >= 0) PlatformClose(fd);
         // The contents are checked before the handle, so a call that empties the file is reported
         // as that, the graver failure, and not merely as one that opened it.
         return Holds(put, "no file laid out") && Holds(Bytes("a") == kOld, "the file changed") &&
                Holds(fd == -1, "created over an existing file");
     }},
    {"create-new: refuses a folder", [] {
         return Holds(MakeFolder("d"), "no folder") && Holds(PlatformCreateNew("d") == -1, "created");
     }},

    // Flush to the disk.
    {"commit: succeeds on a written file", [] {
         const int fd = PlatformCreateNew("a");
         const bool committed = fd >= 0 && PlatformWrite(fd, "abc", 3) == 3 && PlatformCommit(fd);
         return Holds(committed, "commit failed") && Holds(PlatformClose(fd) && Bytes("a") == "abc", "bytes lost");
     }},
    {"commit: reports the failure on a closed handle", [] {
         // The descriptor is kept after its close on purpose. No file may be opened between the
         // close and the commit, as the same number could be given out again and the commit would
         // then succeed on another file.
         const int fd = PlatformCreateNew("a");
         const bool closed = fd >= 0 && PlatformWrite(fd, "abc", 3) == 3 && PlatformClose(fd);
         return Holds(closed, "no file to close") && Holds(!PlatformCommit(fd), "commit reported success");
     }},

    // Rename to a name not in use.
    {"rename-new: moves a file to a free name", [] {
         return Holds(Put("a", "new") && PlatformRenameNew("a", "b"), "rename failed") &&
                Holds(Absent("a"), "the old name stays") && Holds(Bytes("b") == "new", "the new name holds other bytes");
     }},
    {"rename-new: refuses an existing target and leaves both files as they were", [] {
         // `renamed` is also false when a file could not be laid out. The two comparisons that
         // follow cover this: a missing file yields nullopt, which equals neither "new" nor the
         // old bytes.
         const bool renamed = Put("a", "new") && Put("b", kOld) && PlatformRenameNew("a", "b");
         return Holds(!renamed, "renamed over an existing file") && Holds(Bytes("a") == "new", "the source changed") &&
                Holds(Bytes("b") == kOld, "the target changed");
     }},
    {"rename-new: refuses an existing folder as target", [] {
         const bool renamed = Put("a", "new") && MakeFolder("d") && PlatformRenameNew("a", "d");
         return Holds(!renamed, "renamed over a folder") && Holds(Bytes("a") == "new", "the source changed");
     }},
    {"rename-new: refuses a dangling link as target and leaves it", [] {
         // The layout is checked apart from the rename because the last part cannot tell: "b"
         // counts as absent both with a dangling link and with no link at all.
         const bool laid = Put("a", "new") && MakeDanglingLink("b");
         const bool renamed = laid && PlatformRenameNew("a", "b");
         return Holds(laid, "no link laid out") && Holds(!renamed, "renamed over a dangling link") &&
                Holds(Bytes("a") == "new", "the source changed") && Holds(Absent("b"), "the link was replaced");
     }},
    {"rename-new: fails on a missing source and makes no target", [] {
         // The folder is empty, so there is nothing to move; a rename that made an empty target on
         // its way to failing is caught by the second part.
         return Holds(!PlatformRenameNew("a", "b"), "renamed") && Holds(Absent("b"), "a target was made");
     }},

    // Replace an existing file.
    {"replace: puts a file in the place of an existing one", [] {
         return Holds(Put("a", "new") && Put("b", kOld) && PlatformReplace("a", "b"), "replace failed") &&
                Holds(Absent("a"), "the old name stays") && Holds(Bytes("b") == "new", "the target holds other bytes");
     }},
    {"replace: refuses a missing target and makes none", [] {
         // This is what sets replace apart from rename-new: here a free name is refused and a used
         // one is wanted, there the other way round.
         const bool replaced = Put("a", "new") && PlatformReplace("a", "b");
         return Holds(!replaced, "replaced nothing") && Holds(Bytes("a") == "new", "the source changed") &&
                Holds(Absent("b"), "a target was made");
     }},
    {"replace: refuses a folder as target", [] {
         const bool replaced = Put("a", "new") && MakeFolder("d") && PlatformReplace("a", "d");
         return Holds(!replaced, "replaced a folder") && Holds(Bytes("a") == "new", "the source changed");
     }},
    {"replace: refuses a read-only target and leaves both as they were", [] {
         // A rename can often replace a file whose own attributes forbid writing, so the refusal
         // has to be checked by itself. Both files are read back, as a replace that first removes
         // the target would lose it.
         const bool laid = Put("a", "new") && Put("b", kOld) && MakeReadOnly("b");
         const bool replaced = laid && PlatformReplace("a", "b");
         return Holds(laid, "no read-only file laid out") && Holds(!replaced, "replaced a read-only file") &&
                Holds(Bytes("a") == "new", "the source changed") && Holds(Bytes("b") == kOld, "the target changed");
     }},
    // Windows and the stand-in refuse the link; Wine shows a link to a file as
    // the file itself to every call, and replaces the link, never its file.
    {"replace: never writes through a link to a file", [] {
         const bool laid = Put("a", "new") && Put("f", kOld) && MakeLinkToFile("b", "f");
         const bool replaced = laid && PlatformReplace("a", "b");
         // Two results are accepted, and nothing between them. Replaced means "a" is gone and "b"
         // reads "new"; refused means "a" still reads "new" and "b" still shows the old bytes
         // through the link. In both, the linked file keeps its bytes.
         return Holds(laid, "no link laid out") && Holds(Bytes("f") == kOld, "the link's file changed") &&
                Holds(replaced ? Absent("a") && Bytes("b") == "new" : Bytes("a") == "new" && Bytes("b") == kOld,
                      "neither refused nor replaced whole");
     }},
    {"replace: refuses a dangling link as target and leaves it", [] {
         const bool laid = Put("a", "new") && MakeDanglingLink("b");
         const bool replaced = laid && PlatformReplace("a", "b");
         return Holds(laid, "no link laid out") && Holds(!replaced, "replaced a dangling link") &&
                Holds(Bytes("a") == "new", "the source changed") && Holds(Absent("b"), "the link was replaced");
     }},
    {"replace: fails on a missing source and leaves the target", [] {
         // The target must survive a replace that cannot be carried out; one that clears the way
         // before looking for its source would lose it.
         return Holds(Put("b", kOld) && !PlatformReplace("a", "b"), "replaced") &&
                Holds(Bytes("b") == kOld, "the target changed");
     }},

    // A replace refused while the save is open elsewhere is what keeps another program's
    // write from being replaced while it is under way.
    {"replace: refuses a target held open by another handle and leaves both as they were", [] {
         const int fd = OpenOld("b");
         const bool replaced = fd >= 0 && Put("a", "new") && PlatformReplace("a", "b");
         const bool closed = fd >= 0 && PlatformClose(fd);
         return Holds(fd >= 0 && closed, "no handle held") && Holds(!replaced, "replaced a file held open") &&
                Holds(Bytes("a") == "new", "the source changed") && Holds(Bytes("b") == kOld, "the target changed");
     }},

    // The one test of a free name.
    {"name-taken: a file, a folder and a dangling link are taken", [] {
         const bool laid = Put("a", kOld) && MakeFolder("d") && MakeDanglingLink("l");
         return Holds(laid, "not laid out") && Holds(PlatformNameTaken("a"), "the file not taken") &&
                Holds(PlatformNameTaken("d"), "the folder not taken") && Holds(PlatformNameTaken("l"), "the link not taken");
     }},
    {"name-taken: a file that will not open is taken", [] {
         const bool taken = Put("a", kOld) && HoldUnopenable("a") && PlatformNameTaken("a");
         ReleaseHeld();
         return Holds(taken, "not taken");
     }},
    {"name-taken: a free name, or one in a missing folder, is not", [] {
         return Holds(!PlatformNameTaken("a"), "a taken") && Holds(!PlatformNameTaken("d\\a"), "d\\a taken");
     }},

    // Exists, and remove.
    {"exists: sees a file", [] { return Holds(Put("a", kOld) && PlatformExists("a"), "not seen"); }},
    {"exists: sees a folder", [] { return Holds(MakeFolder("d") && PlatformExists("d"), "not seen"); }},
    {"exists: sees a file that will not open", [] {
         // Existence is asked while the file is held: a check made by trying to open it would say
         // it is not there, and a caller could then take the name for free.
         const bool seen = Put("a", kOld) && HoldUnopenable("a") && PlatformExists("a");
         ReleaseHeld();
         return Holds(seen, "not seen");
     }},
    {"exists: a missing file, or one in a missing folder, is not there", [] {
         // The second path lies in a folder that does not exist, which Windows reports with a
         // different error from a missing file. Both have to come out as plain absence.
         return Holds(!PlatformExists("a"), "a seen") && Holds(!PlatformExists("d\\a"), "d\\a seen");
     }},
    {"remove: removes a file", [] {
         return Holds(Put("a", kOld) && PlatformRemove("a"), "remove failed") && Holds(Absent("a"), "the file stays");
     }},
    {"remove: fails on a missing file", [] { return Holds(!PlatformRemove("a"), "reported success"); }},

    // The INI lookup, in code page 932 on Windows (the Japanese prefix the seam runs in).
    {"ini: a missing file gives the fallback", [] {
         // Length 7 is "no data" without its terminator. The state is what tells a fallback from
         // an INI that really holds this text, since the bytes would be the same.
         const IniValue got = ReadIni(".\\none.ini");
         return Holds(got.state == IniState::Missing && got.length == 7 && g_ini == std::string("no data"), "not the fallback");
     }},
    {"ini: a code page file gives its bytes as they are", [] {
         // The value's last byte, 0x5c, is also the code of the backslash, though here it is the
         // second half of a character. A lookup that handled single bytes as characters could take
         // it for a separator.
         const std::string value = "C:\\\x83\x51\x81\x5b\x83\x80\\\x95\x5c";  // C:\ゲーム\表
         const bool put = PutCodePageIni(".\\a.ini", value);
         const IniValue got = ReadIni(".\\a.ini");
         return Holds(put, "no INI laid out") && Holds(got.state == IniState::Found && got.length == value.size(), "length") &&
                Holds(g_ini == value, "other bytes");
     }},
    {"ini: a UTF-16 value the code page writes exactly is given in its bytes", [] {
         const bool put = PutUnicodeIni(".\\u.ini", L"C:\\\u30B2\u30FC\u30E0", "C:\\\x83\x51\x81\x5b\x83\x80");
         // Length 9 counts bytes, not characters: three for "C:\" and two for each of the three
         // characters after it.
         const IniValue got = ReadIni(".\\u.ini");
         return Holds(put, "no INI laid out") && Holds(got.state == IniState::Found && got.length == 9, "length") &&
                Holds(g_ini == "C:\\\x83\x51\x81\x5b\x83\x80", "other bytes");
     }},
    // No best fit: "Café" is not "Cafe", nor "ＳａｖｅＤａｔａ" "SaveData" (either missing in 932 or 1252).
    {"ini: a UTF-16 value the code page cannot write exactly is not nameable, and not given", [] {
         // The nullopt tells the helper that there are no exact bytes for this value.
         const bool put = PutUnicodeIni(".\\u.ini", L"C:\\Caf\u00E9\\\uFF33\uFF41\uFF56\uFF45", std::nullopt);
         const IniValue got = ReadIni(".\\u.ini");
         // An empty g_ini also proves that the buffer was terminated at its start; had it been
         // left untouched, ReadIni would have put its "(not terminated)" text there.
         return Holds(put, "no INI laid out") && Holds(got.state == IniState::NotNameable, "taken as nameable") &&
                Holds(got.length == 0 && g_ini.empty(), "a value given");
     }},
    // The system's lookup gives the fallback for these too: taken for a missing INI, it would send a run elsewhere.
    {"ini: a file held open without sharing is unreadable, not missing", [] {
         // The last argument chooses how the INI is made unreadable: false holds a real file open,
         // true, used by the next row, puts a folder at its name.
         const bool put = PutUnreadableIni(".\\held.ini", false);
         const IniValue got = ReadIni(".\\held.ini");
         // Let go before the checks, so that the file is not still held when one of them fails and
         // the row ends.
         ReleaseHeld();
         return Holds(put, "no INI held") && Holds(got.state == IniState::Unreadable, "not unreadable") &&
                Holds(got.length == 0 && g_ini.empty(), "a value given");
     }},
    {"ini: a folder of the file's name is unreadable, not missing", [] {
         const bool put = PutUnreadableIni(".\\dir.ini", true);
         const IniValue got = ReadIni(".\\dir.ini");
         return Holds(put, "no folder made") && Holds(got.state == IniState::Unreadable, "not unreadable") &&
                Holds(got.length == 0 && g_ini.empty(), "a value given");
     }},
    // 200 characters fit the buffer, their 403 bytes do not: cut, so that the caller sees a value too long.
    {"ini: a value whose bytes do not fit is cut to size - 1", [] {
         std::wstring wide = L"C:\\";
         std::string bytes = "C:\\";
         // Builds the value twice, as wide characters and as its bytes: 3 + 200 characters against
         // 3 + 200 * 2 = 403 bytes. Only the byte form is too long for the buffer.
         for (int i = 0; i < 200; ++i) {
             wide += L'\u30A2';
             bytes += "\x83\x41";
         }
         const bool put = PutUnicodeIni(".\\u.ini", wide, bytes);
         const IniValue got = ReadIni(".\\u.ini");
         // 259 is the buffer's size less the terminator. It holds the 3 bytes of "C:\" and 256
         // more, 128 whole characters, so this cut does not fall inside a character.
         return Holds(put, "no INI laid out") && Holds(got.state == IniState::Found && got.length == 259, "not cut to 259") &&
                Holds(g_ini == bytes.substr(0, 259), "other bytes");
     }},

    // Transfers, positions and length, up to and past the end.
    {"read: a short count near the end, 0 at the end and past it", [] {
         const int fd = OpenOld("a");
         // From offset 4 only two of the eight bytes asked for are left. At 6 and at 10 the result
         // must be an empty string, a successful read of nothing; a read that reported an error
         // would give nullopt and fail.
         return Holds(fd >= 0, "open failed") && Holds(ReadAt(fd, 4, 8) == "ef", "near the end") &&
                Holds(ReadAt(fd, 6, 8) == "", "at the end") &&
                Holds(ReadAt(fd, 10, 8) == "", "past the end") && Holds(PlatformClose(fd), "close failed");
     }},
    {"seek: sets the position from the start, also past the end", [] {
         const int fd = OpenOld("a");
         // Going back to 0 after a read at 2 shows that offsets count from the start and not from
         // the current position. The seek to 100 alone must not lengthen the file; only a write
         // there may do that.
         return Holds(fd >= 0, "open failed") && Holds(ReadAt(fd, 2, 2) == "cd", "seek 2") &&
                Holds(ReadAt(fd, 0, 1) == "a", "seek 0") && Holds(PlatformSeek(fd, 100), "seek past the end") &&
                Holds(PlatformClose(fd) && Bytes("a") == kOld, "the file changed");
     }},
    {"seek: fails on a negative offset", [] {
         const int fd = OpenOld("a");
         return Holds(fd >= 0, "open failed") && Holds(!PlatformSeek(fd, -1), "reported success") &&
                Holds(PlatformClose(fd), "close failed");
     }},
    {"write: at the end appends, past the end extends with zeros", [] {
         const int fd = OpenOld("a");
         // Six bytes become eight with "gh"; the write at 10 then leaves a gap at 8 and 9 that
         // must read as zeros, 12 bytes in all. The expected string is given its length, as it
         // would otherwise end at the first zero.
         return Holds(fd >= 0, "open failed") &&
                Holds(PlatformSeek(fd, 6) && PlatformWrite(fd, "gh", 2) == 2, "write at the end") &&
                Holds(PlatformSeek(fd, 10) && PlatformWrite(fd, "xy", 2) == 2, "write past the end") &&
                Holds(PlatformFileLength(fd) == 12, "length") && Holds(PlatformClose(fd), "close failed") &&
                Holds(Bytes("a") == std::string("abcdefgh\0\0xy", 12), "the file holds other bytes");
     }},
    {"length: the file's bytes, also of an empty file", [] {
         // Both files are open together, so a length taken from the wrong handle would show.
         const int fd = OpenOld("a");
         const int empty = Put("e", "") ? PlatformOpenExisting("e") : -1;
         return Holds(fd >= 0 && empty >= 0, "open failed") && Holds(PlatformFileLength(fd) == 6, "length 6") &&
                Holds(PlatformFileLength(empty) == 0, "length 0") &&
                Holds(PlatformClose(fd) && PlatformClose(empty), "close failed");
     }},
    {"truncate: cuts below the end, keeps at the end, extends with zeros past it", [] {
         const int fd = OpenOld("a");
         // The length goes 6, 3, 5. After the cut to "abc" the extension must bring two zeros and
         // not the "de" that stood there before, which a mere change of the recorded size could
         // uncover again.
         return Holds(fd >= 0, "open failed") && Holds(PlatformTruncate(fd, 6), "at the end") &&
                Holds(PlatformFileLength(fd) == 6, "length after the truncate at the end") &&
                Holds(PlatformTruncate(fd, 3), "below the end") &&
                Holds(PlatformFileLength(fd) == 3 && ReadAt(fd, 0, 8) == "abc", "cut") &&
                Holds(PlatformTruncate(fd, 5), "past the end") &&
                Holds(PlatformClose(fd) && Bytes("a") == std::string("abc\0\0", 5), "extended");
     }},
    {"a closed handle: every call fails", [] {
         // As with the commit on a closed handle, no file may be opened after the close, or the
         // number could be valid again. The calls include a second close, and the file's bytes are
         // compared to show that the refused write and truncate did nothing.
         const int fd = OpenOld("a");
         char byte;
         const bool closed = fd >= 0 && PlatformClose(fd);
         return Holds(closed, "open or close failed") && Holds(!PlatformSeek(fd, 0), "seek") &&
                Holds(PlatformRead(fd, &byte, 1) == -1, "read") && Holds(PlatformWrite(fd, "x", 1) == -1, "write") &&
                Holds(PlatformFileLength(fd) == -1, "length") && Holds(!PlatformTruncate(fd, 0), "truncate") &&
                Holds(!PlatformClose(fd), "close") && Holds(Bytes("a") == kOld, "the file changed");
     }},

    // The streams, in the mode the engine opens them with.
    {"stream r+b: opens an existing file and leaves it as it was", [] {
         std::FILE* f = Put("a", kOld) ? PlatformStreamOpen("a", "r+b") : nullptr;
         // The null check stands first in the chain, so the close is never given a null stream.
         return Holds(f != nullptr, "open failed") && Holds(PlatformStreamClose(f), "close failed") &&
                Holds(Bytes("a") == kOld, "the file changed");
     }},
    {"stream r+b: fails on a missing file and makes none", [] {
         std::FILE* f = PlatformStreamOpen("a", "r+b");
         // Closes a stream that should not have opened, so that the row fails by its own message
         // without leaving a file in use.
         if (f) PlatformStreamClose(f);
         return Holds(!f, "opened") && Holds(Absent("a"), "a file was made");
     }},
    {"stream r+b: fails on a folder", [] {
         const bool made = MakeFolder("d");
         std::FILE* f = made ? PlatformStreamOpen("d", "r+b") : nullptr;
         if (f) PlatformStreamClose(f);
         return Holds(made, "no folder") && Holds(!f, "opened");
     }},
    {"stream r+b: fails on a file that will not open", [] {
         const bool held = Put("a", kOld) && HoldUnopenable("a");
         std::FILE* f = held ? PlatformStreamOpen("a", "r+b") : nullptr;
         if (f) PlatformStreamClose(f);
         // The same order as for the open through a handle: the stream is closed, the file let go,
         // and only then is it read back.
         ReleaseHeld();
         return Holds(held, "could not hold the file") && Holds(!f, "opened") &&
                Holds(Bytes("a") == kOld, "the file changed");
     }},
};

// The row's name as a test name: its promise, each run of other characters one '_'.
std::string RowName(const testing::TestParamInfo<Row>& info) { return RowTestName(info.param.promise); }

class Contract : public testing::TestWithParam<Row> {};

TEST_P(Contract, Holds) {
    // Static, so the count runs on from test to test and each row gets a folder number that no
    // earlier row of this run has used.
    static int rowFolders = 0;
    // Cleared for each row, since Holds keeps the first message it is given and would otherwise
    // blame this row for an earlier one's failure.
    g_broken = nullptr;
    const bool entered = EnterRowFolder(++rowFolders);
    // Fatal, because a row run outside its own folder would meet the files of another row, or lay
    // its own out in the wrong place.
    ASSERT_TRUE(entered) << "no row folder";
    // The row runs as the condition, before the message is put together, so g_broken is already
    // set when it is read. "broken" stands in for a row that returned false without noting a part.
    EXPECT_TRUE(GetParam().holds()) << GetParam().promise << ": " << (g_broken ? g_broken : "broken");
}

INSTANTIATE_TEST_SUITE_P(Seam, Contract, testing::ValuesIn(kRows), RowName);

// gtest prints a row by its promise.
void PrintTo(const Row& row, std::ostream* out) { *out << row.promise; }

}  // namespace

// A main of its own, because the row folders have to be cleared up once after the last test. The
// result is kept first and returned afterwards, so the clean-up does not change the exit code.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    LeaveRowFolders();
    return failed;
}
