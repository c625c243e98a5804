// platform_win32.cpp against the Windows double: every code, attribute, code
// page and answer the Windows side decides on, one row each, with what the
// engine receives and the system calls made, in order, with their arguments.
// What Wine cannot make fail is scripted here; the seam's contract
// (contract.cpp) holds the same functions on Wine's real files.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "double.h"
#include "platform.h"
#include "row_name.h"

namespace {

enum class Call { Start, ReadIni, MessageBox, NameTaken, RenameNew, Replace, OpenRead, OpenExisting, CreateNew, Seek, StreamClose };

struct Case {
    const char* name;  // the Windows code or answer, and what the engine receives
    Call call;
    std::string text = "TAVILOJP.INI";  // the INI's file, or the dialog's text
    std::string caption = "\x91\xE8";   // the dialog's caption, 題 in code page 932
    long number = kIniBufferSize;       // the INI's buffer size, or the seek's offset
    Script script = {};                 // what the double answers
    std::string receives;               // what the seam function returns
    std::string calls;                  // the double's record
};

// The INI lookup as the engine makes it, and the open of the Windows folder's file.
std::string Lookup(const char* file = "TAVILOJP.INI", unsigned size = kIniBufferSize) {
    return "GetPrivateProfileStringW(S,SaveDir,none," + std::to_string(size) + "," + file + ")";
}
std::string Open(const char* path = "C:\\windows\\TAVILOJP.INI") {
    return std::string("CreateFileW(") + path +
           ",GENERIC_READ,FILE_SHARE_READ|FILE_SHARE_WRITE|FILE_SHARE_DELETE,NULL,OPEN_EXISTING,"
           "FILE_ATTRIBUTE_NORMAL,NULL)";
}
const std::string kOpenBare = "GetWindowsDirectoryW; " + Open();
// A lookup in an INI that opens: the case gives the value and the code page.
const std::string kRead = Lookup() + "; " + kOpenBare + "; CloseHandle(the opened file)";

const std::wstring kLongFolder(MAX_PATH, L'w');
const std::string kLongName(kIniBufferSize + 40, 'a');
const std::string kLongestText(kLongestDialogText, 'a');

const char kTestText[] = "\x83\x65\x83\x58\x83\x67";  // テスト in code page 932
const std::string kAsked = "GetFileAttributesA(a.k01); FindFirstFileA(a.k01)";
const std::string kRenamed = kAsked + "; MoveFileExA(a.tmp,a.k01,MOVEFILE_WRITE_THROUGH)";
const std::string kReplaced =
    "GetFileAttributesA(a.sav); MoveFileExA(a.new,a.sav,MOVEFILE_REPLACE_EXISTING|MOVEFILE_WRITE_THROUGH)";

const Case kCases[] = {
    // The start: the DLL search narrowed where kernel32 has the call, looked up, never imported. The
    // Wine cases' relay trace shows Wine granting it before the first dialog, and the engine's tests
    // (DialogsBeforeStart) that it comes first; these rows show the flag, and the start without the call.
    {.name = "start: GetProcAddress finds SetDefaultDllDirectories, called with LOAD_LIBRARY_SEARCH_SYSTEM32",
     .call = Call::Start,
     .calls = "GetProcAddress(kernel32.dll,SetDefaultDllDirectories); "
              "SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)"},
    {.name = "start: GetProcAddress finds none (Windows 7 without its update), the program goes on",
     .call = Call::Start,
     .script = {.hasDllDirectories = false},
     .calls = "GetProcAddress(kernel32.dll,SetDefaultDllDirectories)"},

    // The INI's own open, after the lookup gave its default: only a name that is not there is missing.
    // The contract's "ini: a file held open without sharing ..." and "ini: a folder of the file's
    // name ..." show what Wine's real codes (32, 5) come to; these rows show each code, the codes Wine
    // never gives among them, and the open's flags.
    {.name = "ini open: ERROR_FILE_NOT_FOUND, missing",
     .call = Call::ReadIni,
     .script = {.openError = ERROR_FILE_NOT_FOUND},
     .receives = "Missing:none",
     .calls = Lookup() + "; " + kOpenBare},
    {.name = "ini open: ERROR_PATH_NOT_FOUND, missing",
     .call = Call::ReadIni,
     .script = {.openError = ERROR_PATH_NOT_FOUND},
     .receives = "Missing:none",
     .calls = Lookup() + "; " + kOpenBare},
    {.name = "ini open: ERROR_ACCESS_DENIED (a folder of that name, no read access), unreadable",
     .call = Call::ReadIni,
     .script = {.openError = ERROR_ACCESS_DENIED},
     .receives = "Unreadable:",
     .calls = Lookup() + "; " + kOpenBare},
    {.name = "ini open: ERROR_SHARING_VIOLATION (held without sharing), unreadable",
     .call = Call::ReadIni,
     .script = {.openError = ERROR_SHARING_VIOLATION},
     .receives = "Unreadable:",
     .calls = Lookup() + "; " + kOpenBare},
    {.name = "ini open: ERROR_INVALID_NAME, unreadable",
     .call = Call::ReadIni,
     .script = {.openError = ERROR_INVALID_NAME},
     .receives = "Unreadable:",
     .calls = Lookup() + "; " + kOpenBare},
    {.name = "ini open: ERROR_BAD_NETPATH, unreadable",
     .call = Call::ReadIni,
     .script = {.openError = ERROR_BAD_NETPATH},
     .receives = "Unreadable:",
     .calls = Lookup() + "; " + kOpenBare},
    {.name = "ini open: any other code (ERROR_NOT_READY), unreadable",
     .call = Call::ReadIni,
     .script = {.openError = ERROR_NOT_READY},
     .receives = "Unreadable:",
     .calls = Lookup() + "; " + kOpenBare},
    {.name = "ini open: it opens and the lookup found the key, found; the handle closed",
     .call = Call::ReadIni,
     .script = {.iniValue = L"C:\\saves", .openError = 0},
     .receives = "Found:C:\\saves",
     .calls = kRead},
    {.name = "ini open: it opens and the lookup gave the default (no such section or key), missing",
     .call = Call::ReadIni,
     .script = {.openError = 0},
     .receives = "Missing:none",
     .calls = kRead},
    {.name = "ini open: a name with a backslash is opened as it is, not in the Windows folder",
     .call = Call::ReadIni,
     .text = "ini\\TAVILOJP.INI",
     .script = {.openError = ERROR_SHARING_VIOLATION},
     .receives = "Unreadable:",
     .calls = Lookup("ini\\TAVILOJP.INI") + "; " + Open("ini\\TAVILOJP.INI")},
    {.name = "ini open: a name with a slash is opened as it is",
     .call = Call::ReadIni,
     .text = "ini/TAVILOJP.INI",
     .script = {.openError = ERROR_SHARING_VIOLATION},
     .receives = "Unreadable:",
     .calls = Lookup("ini/TAVILOJP.INI") + "; " + Open("ini/TAVILOJP.INI")},
    {.name = "ini open: a name on a drive is opened as it is",
     .call = Call::ReadIni,
     .text = "D:TAVILOJP.INI",
     .script = {.openError = ERROR_SHARING_VIOLATION},
     .receives = "Unreadable:",
     .calls = Lookup("D:TAVILOJP.INI") + "; " + Open("D:TAVILOJP.INI")},
    {.name = "ini open: no Windows folder (GetWindowsDirectoryW fails), unreadable: not known to be missing",
     .call = Call::ReadIni,
     .script = {.windowsFolder = nullptr},
     .receives = "Unreadable:",
     .calls = Lookup() + "; GetWindowsDirectoryW"},
    {.name = "ini open: a Windows folder of MAX_PATH characters, no room for it, unreadable",
     .call = Call::ReadIni,
     .script = {.windowsFolder = kLongFolder.c_str()},
     .receives = "Unreadable:",
     .calls = Lookup() + "; GetWindowsDirectoryW"},

    // The wide INI read: converted to the code page without best fit, or not nameable. The contract's
    // "ini: a UTF-16 value the code page ..." rows show it on a real file under Wine's 932; these rows
    // show 932, 1252 and 65001, with the flags Windows would refuse for 65001 refused.
    {.name = "ini read, code page 932: a value it writes, in its bytes",
     .call = Call::ReadIni,
     .script = {.codePage = 932, .iniValue = L"C:\\セーブ", .openError = 0},
     .receives = "Found:C:\\\x83\x5A\x81\x5B\x83\x75",
     .calls = kRead},
    {.name = "ini read, code page 932: a letter it lacks (é, best fit e), NotNameable",
     .call = Call::ReadIni,
     .script = {.codePage = 932, .iniValue = L"C:\\Café", .openError = 0},
     .receives = "NotNameable:",
     .calls = kRead},
    {.name = "ini read, code page 1252: é, in its byte",
     .call = Call::ReadIni,
     .script = {.codePage = 1252, .iniValue = L"C:\\Café", .openError = 0},
     .receives = "Found:C:\\Caf\xE9",
     .calls = kRead},
    {.name = "ini read, code page 1252: a letter it lacks (セ), NotNameable",
     .call = Call::ReadIni,
     .script = {.codePage = 1252, .iniValue = L"C:\\セーブ", .openError = 0},
     .receives = "NotNameable:",
     .calls = kRead},
    {.name = "ini read, code page 1252: full-width letters (best fit ASCII), NotNameable",
     .call = Call::ReadIni,
     .script = {.codePage = 1252, .iniValue = L"ＳａｖｅＤａｔａ", .openError = 0},
     .receives = "NotNameable:",
     .calls = kRead},
    {.name = "ini read, code page 65001: every character, in UTF-8",
     .call = Call::ReadIni,
     .script = {.codePage = CP_UTF8, .iniValue = L"C:\\Café\\セーブ", .openError = 0},
     .receives = "Found:C:\\Café\\セーブ",
     .calls = kRead},
    {.name = "ini read, code page 65001: a lone surrogate, which no code page writes, NotNameable",
     .call = Call::ReadIni,
     .script = {.codePage = CP_UTF8, .iniValue = L"C:\\\xD800", .openError = 0},
     .receives = "NotNameable:",
     .calls = kRead},
    {.name = "ini read: an empty value (SaveDir=), found empty",
     .call = Call::ReadIni,
     .script = {.iniValue = L"", .openError = 0},
     .receives = "Found:",
     .calls = kRead},
    {.name = "ini read: bytes past the buffer, cut to size - 1",
     .call = Call::ReadIni,
     .number = 8,
     .script = {.codePage = 932, .iniValue = L"C:\\セーブ", .openError = 0},
     .receives = "Found:C:\\\x83\x5A\x81\x5B",
     .calls = Lookup("TAVILOJP.INI", 8) + "; " + kOpenBare + "; CloseHandle(the opened file)"},
    {.name = "ini read: an empty buffer, NotNameable, no call",
     .call = Call::ReadIni,
     .number = 0,
     .receives = "NotNameable:"},
    {.name = "ini read: a buffer over kIniBufferSize, NotNameable, no call",
     .call = Call::ReadIni,
     .number = kIniBufferSize + 1,
     .receives = "NotNameable:"},
    {.name = "ini read: a file name longer than the buffer, NotNameable, no call",
     .call = Call::ReadIni,
     .text = kLongName,
     .receives = "NotNameable:"},

    // The free-name check, through the rename of a new file: never over anything there. The
    // contract's "rename-new: refuses a dangling link as target and leaves it" shows Wine's real
    // ERROR_NO_MORE_FILES and the link left; these rows show each code and whether a move is asked.
    {.name = "rename-new: GetFileAttributesA finds the name, taken, nothing moved",
     .call = Call::RenameNew,
     .script = {.attributes = FILE_ATTRIBUTE_ARCHIVE},
     .receives = "false",
     .calls = "GetFileAttributesA(a.k01)"},
    {.name = "rename-new: FindFirstFileA finds nothing, ERROR_FILE_NOT_FOUND, free: moved without replace",
     .call = Call::RenameNew,
     .script = {.findError = ERROR_FILE_NOT_FOUND},
     .receives = "true",
     .calls = kRenamed},
    {.name = "rename-new: ERROR_NO_MORE_FILES (the dangling link Wine hides), taken, nothing moved",
     .call = Call::RenameNew,
     .script = {.findError = ERROR_NO_MORE_FILES},
     .receives = "false",
     .calls = kAsked},
    {.name = "rename-new: any other code (ERROR_PATH_NOT_FOUND), free: the rename without replace is the last guard",
     .call = Call::RenameNew,
     .script = {.findError = ERROR_PATH_NOT_FOUND},
     .receives = "true",
     .calls = kRenamed},
    {.name = "rename-new: any other code (ERROR_ACCESS_DENIED), free: the rename without replace is the last guard",
     .call = Call::RenameNew,
     .script = {.findError = ERROR_ACCESS_DENIED},
     .receives = "true",
     .calls = kRenamed},
    {.name = "rename-new: FindFirstFileA lists what GetFileAttributesA did not (a FIFO under Wine), taken",
     .call = Call::RenameNew,
     .script = {.findError = 0},
     .receives = "false",
     .calls = kAsked + "; FindClose(the search)"},
    {.name = "rename-new: MoveFileExA fails, false",
     .call = Call::RenameNew,
     .script = {.moves = false},
     .receives = "false",
     .calls = kRenamed},

    // The test of a taken name on its own, as the restore's offer and keep ask it: the rename's
    // own check, so the offer never names what the rename would refuse.
    {.name = "name-taken: GetFileAttributesA finds the name, taken",
     .call = Call::NameTaken,
     .script = {.attributes = FILE_ATTRIBUTE_ARCHIVE},
     .receives = "true",
     .calls = "GetFileAttributesA(a.k01)"},
    {.name = "name-taken: FindFirstFileA finds nothing, ERROR_FILE_NOT_FOUND, free",
     .call = Call::NameTaken,
     .script = {.findError = ERROR_FILE_NOT_FOUND},
     .receives = "false",
     .calls = kAsked},
    {.name = "name-taken: ERROR_NO_MORE_FILES (the dangling link Wine hides), taken",
     .call = Call::NameTaken,
     .script = {.findError = ERROR_NO_MORE_FILES},
     .receives = "true",
     .calls = kAsked},

    // The replace: only a plain file, in one move that replaces and writes through. The contract's
    // "replace: refuses ..." rows show Wine's real folder, read-only file and links left as they were;
    // these rows show the attribute each is refused on (the reparse point Wine never reports) and the
    // one move's flags.
    {.name = "replace: FILE_ATTRIBUTE_DIRECTORY, refused, nothing moved",
     .call = Call::Replace,
     .script = {.attributes = FILE_ATTRIBUTE_DIRECTORY},
     .receives = "false",
     .calls = "GetFileAttributesA(a.sav)"},
    {.name = "replace: FILE_ATTRIBUTE_READONLY, refused, nothing moved",
     .call = Call::Replace,
     .script = {.attributes = FILE_ATTRIBUTE_READONLY},
     .receives = "false",
     .calls = "GetFileAttributesA(a.sav)"},
    {.name = "replace: FILE_ATTRIBUTE_REPARSE_POINT, refused, nothing moved",
     .call = Call::Replace,
     .script = {.attributes = FILE_ATTRIBUTE_REPARSE_POINT},
     .receives = "false",
     .calls = "GetFileAttributesA(a.sav)"},
    {.name = "replace: all three together, refused, nothing moved",
     .call = Call::Replace,
     .script = {.attributes = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_REPARSE_POINT},
     .receives = "false",
     .calls = "GetFileAttributesA(a.sav)"},
    {.name = "replace: INVALID_FILE_ATTRIBUTES (cannot be read), refused, nothing moved",
     .call = Call::Replace,
     .script = {.attributes = INVALID_FILE_ATTRIBUTES},
     .receives = "false",
     .calls = "GetFileAttributesA(a.sav)"},
    {.name = "replace: FILE_ATTRIBUTE_ARCHIVE, a plain file, replaced in one move",
     .call = Call::Replace,
     .script = {.attributes = FILE_ATTRIBUTE_ARCHIVE},
     .receives = "true",
     .calls = kReplaced},
    {.name = "replace: FILE_ATTRIBUTE_NORMAL, a plain file, replaced in one move",
     .call = Call::Replace,
     .script = {.attributes = FILE_ATTRIBUTE_NORMAL},
     .receives = "true",
     .calls = kReplaced},
    {.name = "replace: MoveFileExA fails, false",
     .call = Call::Replace,
     .script = {.attributes = FILE_ATTRIBUTE_ARCHIVE, .moves = false},
     .receives = "false",
     .calls = kReplaced},

    // The dialogs: MessageBoxW from code page 932 whatever the system's page; the bytes only when that
    // fails. The Wine cases show every real dialog as MessageBoxW; these rows show when it is not.
    {.name = "dialog: code page 932 texts, MessageBoxW, its button returned",
     .call = Call::MessageBox,
     .text = kTestText,
     .script = {.button = IDCANCEL},
     .receives = "2",
     .calls = "MessageBoxW(NULL,テスト,題,0x21)"},
    {.name = "dialog: code page 932 texts on a code page 1252 system, MessageBoxW",
     .call = Call::MessageBox,
     .text = kTestText,
     .script = {.codePage = 1252},
     .receives = "1",
     .calls = "MessageBoxW(NULL,テスト,題,0x21)"},
    {.name = "dialog: a text of kLongestDialogText bytes, MessageBoxW",
     .call = Call::MessageBox,
     .text = kLongestText,
     .receives = "1",
     .calls = "MessageBoxW(NULL," + kLongestText + ",題,0x21)"},
    {.name = "dialog: no 932 table (MultiByteToWideChar fails), MessageBoxA with the bytes",
     .call = Call::MessageBox,
     .text = kTestText,
     .script = {.has932 = false, .button = IDCANCEL},
     .receives = "2",
     .calls = std::string("MessageBoxA(NULL,") + kTestText + ",\x91\xE8,0x21)"},
    {.name = "dialog: a text that is not code page 932 (a lead byte without its trail), MessageBoxA",
     .call = Call::MessageBox,
     .text = "a\x83",
     .receives = "1",
     .calls = "MessageBoxA(NULL,a\x83,\x91\xE8,0x21)"},
    {.name = "dialog: a caption that is not code page 932, MessageBoxA",
     .call = Call::MessageBox,
     .text = kTestText,
     .caption = "a\x83",
     .receives = "1",
     .calls = std::string("MessageBoxA(NULL,") + kTestText + ",a\x83,0x21)"},
    {.name = "dialog: a text longer than kLongestDialogText, MessageBoxA",
     .call = Call::MessageBox,
     .text = kLongestText + "a",
     .receives = "1",
     .calls = "MessageBoxA(NULL," + kLongestText + "a,\x91\xE8,0x21)"},

    // The C runtime's opens and the seek. The contract's "open-read: opens a read-only file",
    // "create-new: refuses an existing file and never truncates it" and "seek: fails on a negative
    // offset" show the outcome on Wine's files; these rows show the flags asked and the call not made.
    {.name = "open-read: _O_RDONLY|_O_BINARY, never for writing",
     .call = Call::OpenRead,
     .receives = "3",
     .calls = "_open(a.sav,_O_RDONLY|_O_BINARY)"},
    {.name = "open-existing: _O_RDWR|_O_BINARY, never creating or truncating",
     .call = Call::OpenExisting,
     .receives = "3",
     .calls = "_open(a.sav,_O_RDWR|_O_BINARY)"},
    {.name = "create-new: exclusive, write-only, binary, made readable and writable",
     .call = Call::CreateNew,
     .receives = "3",
     .calls = "_open(a.new,_O_WRONLY|_O_CREAT|_O_EXCL|_O_BINARY,_S_IREAD|_S_IWRITE)"},
    {.name = "create-new: _open fails, -1",
     .call = Call::CreateNew,
     .script = {.opened = -1},
     .receives = "-1",
     .calls = "_open(a.new,_O_WRONLY|_O_CREAT|_O_EXCL|_O_BINARY,_S_IREAD|_S_IWRITE)"},
    {.name = "seek: a negative offset, refused without a call",
     .call = Call::Seek,
     .number = -1,
     .receives = "false"},
    {.name = "seek: offset 0, from the start",
     .call = Call::Seek,
     .number = 0,
     .receives = "true",
     .calls = "_lseek(3,0,SEEK_SET)"},
    {.name = "seek: offset 10, from the start",
     .call = Call::Seek,
     .number = 10,
     .receives = "true",
     .calls = "_lseek(3,10,SEEK_SET)"},
    {.name = "seek: _lseek fails, false",
     .call = Call::Seek,
     .number = 10,
     .script = {.seeks = false},
     .receives = "false",
     .calls = "_lseek(3,10,SEEK_SET)"},
    {.name = "stream close: fclose gives 0, true", .call = Call::StreamClose, .receives = "true",
     .calls = "fclose(the stream)"},
    {.name = "stream close: fclose gives EOF, false",
     .call = Call::StreamClose,
     .script = {.closes = false},
     .receives = "false",
     .calls = "fclose(the stream)"},
};

std::string Flag(bool value) { return value ? "true" : "false"; }

// The INI lookup of "SaveDir" in [S] with the default "none", into a buffer of '@':
// the state, ':', the bytes it gave, and anything past them that is wrong. A size
// out of range is refused before the buffer is touched.
std::string ReadIni(const Case& c) {
    static const char* const kStates[] = {"Found", "Missing", "Unreadable", "NotNameable"};
    char out[kIniBufferSize + 8];
    std::memset(out, '@', sizeof out);
    const unsigned size = static_cast<unsigned>(c.number);
    const IniValue got = PlatformReadIni("S", "SaveDir", "none", out, size, c.text.c_str());
    std::string result = kStates[static_cast<int>(got.state)] + std::string(":");
    if (size > 0 && got.length >= size) return result + "(a length past the buffer)";
    result.append(out, got.length);
    if (size > 0 && size <= kIniBufferSize && out[got.length] != 0) result += "(not terminated)";
    return result;
}

std::string Make(const Case& c) {
    switch (c.call) {
        case Call::Start: PlatformStart(); return "";
        case Call::ReadIni: return ReadIni(c);
        case Call::MessageBox:
            return std::to_string(PlatformMessageBox(c.text.c_str(), c.caption.c_str(), kStyleOkCancelQuestion));
        case Call::NameTaken: return Flag(PlatformNameTaken("a.k01"));
        case Call::RenameNew: return Flag(PlatformRenameNew("a.tmp", "a.k01"));
        case Call::Replace: return Flag(PlatformReplace("a.new", "a.sav"));
        case Call::OpenRead: return std::to_string(PlatformOpenRead("a.sav"));
        case Call::OpenExisting: return std::to_string(PlatformOpenExisting("a.sav"));
        case Call::CreateNew: return std::to_string(PlatformCreateNew("a.new"));
        case Call::Seek: return Flag(PlatformSeek(3, c.number));
        case Call::StreamClose: return Flag(PlatformStreamClose(DoubleStream()));
    }
    return "(no such call)";
}

class Decides : public testing::TestWithParam<Case> {};

TEST_P(Decides, Row) {
    const Case& c = GetParam();
    ScriptDouble(c.script);
    const std::string receives = Make(c);
    EXPECT_EQ(receives, c.receives) << c.name << ": what the engine receives";
    EXPECT_EQ(DoubleRecord(), c.calls) << c.name << ": the calls made";
}

std::string CaseName(const testing::TestParamInfo<Case>& info) { return RowTestName(info.param.name); }

INSTANTIATE_TEST_SUITE_P(Windows, Decides, testing::ValuesIn(kCases), CaseName);

// gtest prints a row by its name.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

}  // namespace
