// The double's side of the system calls: each answers as its case scripts and
// as Windows documents, and writes itself into the record. The conversions are
// Windows' own, run for the case's code page.
#define DOUBLE_KEEPS_REAL_NAMES
#include "double_calls.h"

#include <cerrno>
#include <cstdarg>
#include <cwchar>
#include <cwctype>
#include <initializer_list>
#include <string>

#include "double.h"

namespace {

Script g_script;
std::string g_record;
DWORD g_lastError;

HANDLE const kOpened = reinterpret_cast<HANDLE>(0x1234);
HANDLE const kSearch = reinterpret_cast<HANDLE>(0x5678);

struct Name {
    unsigned long value;
    const char* name;
};

// The set bits by their names, in the order given, any others in hex; "0" for none.
std::string Flags(unsigned long value, std::initializer_list<Name> names) {
    std::string out;
    for (const Name& n : names) {
        if (n.value != 0 && (value & n.value) == n.value) {
            if (!out.empty()) out += '|';
            out += n.name;
            value &= ~n.value;
        }
    }
    if (value != 0 || out.empty()) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%lX", value);
        if (!out.empty()) out += '|';
        out += hex;
    }
    return out;
}

std::string Utf8(const wchar_t* text) {
    if (!text) return "(null)";
    char out[1024];
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr);
    return length > 0 ? std::string(out) : "(unconvertible)";
}

// Byte texts go into the record as they are.
std::string Bytes(const char* text) { return text ? std::string(text) : "(null)"; }

void Record(const std::string& call) {
    if (!g_record.empty()) g_record += "; ";
    g_record += call;
}

UINT Page(UINT page) { return page == CP_ACP ? g_script.codePage : page; }

BOOL WINAPI DoubleSetDefaultDllDirectories(DWORD flags) {
    Record("SetDefaultDllDirectories(" +
           Flags(flags, {{LOAD_LIBRARY_SEARCH_APPLICATION_DIR, "LOAD_LIBRARY_SEARCH_APPLICATION_DIR"},
                         {LOAD_LIBRARY_SEARCH_USER_DIRS, "LOAD_LIBRARY_SEARCH_USER_DIRS"},
                         {LOAD_LIBRARY_SEARCH_SYSTEM32, "LOAD_LIBRARY_SEARCH_SYSTEM32"},
                         {LOAD_LIBRARY_SEARCH_DEFAULT_DIRS, "LOAD_LIBRARY_SEARCH_DEFAULT_DIRS"}}) +
           ")");
    return TRUE;
}

}  // namespace

void ScriptDouble(const Script& script) {
    g_script = script;
    g_record.clear();
    g_lastError = 0;
}

const std::string& DoubleRecord() { return g_record; }

// Never read: the double's fclose only tells it from another.
std::FILE* DoubleStream() {
    static char stream;
    return reinterpret_cast<std::FILE*>(&stream);
}

FARPROC DoubleGetProcAddress(HMODULE module, LPCSTR name) {
    wchar_t path[MAX_PATH] = L"(null)";
    if (module) ::GetModuleFileNameW(module, path, MAX_PATH);
    const wchar_t* base = path;
    for (const wchar_t* c = path; *c; ++c)
        if (*c == L'\\') base = c + 1;
    std::wstring lower(base);
    for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
    Record("GetProcAddress(" + Utf8(lower.c_str()) + "," + name + ")");
    if (g_script.hasDllDirectories && module == ::GetModuleHandleW(L"kernel32.dll") &&
        std::strcmp(name, "SetDefaultDllDirectories") == 0)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&DoubleSetDefaultDllDirectories));
    g_lastError = ERROR_PROC_NOT_FOUND;
    return nullptr;
}

UINT DoubleGetACP() { return g_script.codePage; }

// Without its table a code page is an invalid parameter (MultiByteToWideChar's documentation).
int DoubleMultiByteToWideChar(UINT page, DWORD flags, LPCCH text, int length, LPWSTR out, int size) {
    page = Page(page);
    if (page == 932 && !g_script.has932) {
        g_lastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    const int got = ::MultiByteToWideChar(page, flags, text, length, out, size);
    if (got == 0) g_lastError = ::GetLastError();
    return got;
}

// For UTF-8, Windows refuses any flag but WC_ERR_INVALID_CHARS (ERROR_INVALID_FLAGS) and a
// default character or its flag (ERROR_INVALID_PARAMETER), as WideCharToMultiByte's
// documentation says; Wine lets them pass.
int DoubleWideCharToMultiByte(UINT page, DWORD flags, LPCWCH text, int length, LPSTR out, int size, LPCCH fill,
                              LPBOOL filled) {
    page = Page(page);
    if (page == CP_UTF8 && (flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) != 0) {
        g_lastError = ERROR_INVALID_FLAGS;
        return 0;
    }
    if (page == CP_UTF8 && (fill || filled)) {
        g_lastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    if (page == 932 && !g_script.has932) {
        g_lastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    const int got = ::WideCharToMultiByte(page, flags, text, length, out, size, fill, filled);
    if (got == 0) g_lastError = ::GetLastError();
    return got;
}

static std::string Owner(HWND owner) { return owner ? "an owner" : "NULL"; }

static std::string Style(UINT style) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", style);
    return hex;
}

int DoubleMessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style) {
    Record("MessageBoxW(" + Owner(owner) + "," + Utf8(text) + "," + Utf8(caption) + "," + Style(style) + ")");
    return g_script.button;
}

int DoubleMessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    Record("MessageBoxA(" + Owner(owner) + "," + Bytes(text) + "," + Bytes(caption) + "," + Style(style) + ")");
    return g_script.button;
}

// Copies the value, or the default when there is none, cut to size - 1 units and
// terminated; returns the units copied (GetPrivateProfileStringW's documentation).
DWORD DoubleGetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR fallback, LPWSTR out, DWORD size,
                                     LPCWSTR file) {
    Record("GetPrivateProfileStringW(" + Utf8(section) + "," + Utf8(key) + "," + Utf8(fallback) + "," +
           std::to_string(size) + "," + Utf8(file) + ")");
    const wchar_t* from = g_script.iniValue ? g_script.iniValue : fallback;
    g_lastError = g_script.iniValue ? 0 : ERROR_FILE_NOT_FOUND;
    if (size == 0) return 0;
    DWORD copied = 0;
    for (; copied + 1 < size && from[copied]; ++copied) out[copied] = from[copied];
    out[copied] = 0;
    return copied;
}

// The length without the terminator, or with it when the buffer is too small; 0 on failure.
UINT DoubleGetWindowsDirectoryW(LPWSTR out, UINT size) {
    Record("GetWindowsDirectoryW");
    if (!g_script.windowsFolder) {
        g_lastError = ERROR_PATH_NOT_FOUND;
        return 0;
    }
    const UINT length = static_cast<UINT>(std::wcslen(g_script.windowsFolder));
    if (length + 1 > size) return length + 1;
    std::wcscpy(out, g_script.windowsFolder);
    return length;
}

HANDLE DoubleCreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                         DWORD attributes, HANDLE model) {
    static const char* const kDispositions[] = {"0", "CREATE_NEW", "CREATE_ALWAYS", "OPEN_EXISTING", "OPEN_ALWAYS",
                                                "TRUNCATE_EXISTING"};
    Record("CreateFileW(" + Utf8(path) + "," +
           Flags(access, {{GENERIC_ALL, "GENERIC_ALL"},
                          {GENERIC_READ, "GENERIC_READ"},
                          {GENERIC_WRITE, "GENERIC_WRITE"},
                          {GENERIC_EXECUTE, "GENERIC_EXECUTE"},
                          {DELETE, "DELETE"}}) +
           "," +
           Flags(share, {{FILE_SHARE_READ, "FILE_SHARE_READ"},
                         {FILE_SHARE_WRITE, "FILE_SHARE_WRITE"},
                         {FILE_SHARE_DELETE, "FILE_SHARE_DELETE"}}) +
           "," + (security ? "security" : "NULL") + "," +
           (disposition <= TRUNCATE_EXISTING ? kDispositions[disposition] : Flags(disposition, {})) + "," +
           Flags(attributes, {{FILE_ATTRIBUTE_NORMAL, "FILE_ATTRIBUTE_NORMAL"},
                              {FILE_FLAG_DELETE_ON_CLOSE, "FILE_FLAG_DELETE_ON_CLOSE"},
                              {FILE_FLAG_BACKUP_SEMANTICS, "FILE_FLAG_BACKUP_SEMANTICS"}}) +
           "," + (model ? "a template" : "NULL") + ")");
    if (g_script.openError == 0) return kOpened;
    g_lastError = g_script.openError;
    return INVALID_HANDLE_VALUE;
}

BOOL DoubleCloseHandle(HANDLE handle) {
    Record(handle == kOpened ? "CloseHandle(the opened file)" : "CloseHandle(another handle)");
    return handle == kOpened;
}

DWORD DoubleGetLastError() { return g_lastError; }

DWORD DoubleGetFileAttributesA(LPCSTR path) {
    Record("GetFileAttributesA(" + Bytes(path) + ")");
    if (g_script.attributes == INVALID_FILE_ATTRIBUTES) g_lastError = ERROR_FILE_NOT_FOUND;
    return g_script.attributes;
}

HANDLE DoubleFindFirstFileA(LPCSTR path, LPWIN32_FIND_DATAA found) {
    Record("FindFirstFileA(" + Bytes(path) + ")");
    if (g_script.findError != 0) {
        g_lastError = g_script.findError;
        return INVALID_HANDLE_VALUE;
    }
    *found = {};
    found->dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;
    std::strncpy(found->cFileName, path, MAX_PATH - 1);
    return kSearch;
}

BOOL DoubleFindClose(HANDLE search) {
    Record(search == kSearch ? "FindClose(the search)" : "FindClose(another handle)");
    return search == kSearch;
}

BOOL DoubleMoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
    Record("MoveFileExA(" + Bytes(from) + "," + Bytes(to) + "," +
           Flags(flags, {{MOVEFILE_REPLACE_EXISTING, "MOVEFILE_REPLACE_EXISTING"},
                         {MOVEFILE_COPY_ALLOWED, "MOVEFILE_COPY_ALLOWED"},
                         {MOVEFILE_DELAY_UNTIL_REBOOT, "MOVEFILE_DELAY_UNTIL_REBOOT"},
                         {MOVEFILE_WRITE_THROUGH, "MOVEFILE_WRITE_THROUGH"},
                         {MOVEFILE_CREATE_HARDLINK, "MOVEFILE_CREATE_HARDLINK"},
                         {MOVEFILE_FAIL_IF_NOT_TRACKABLE, "MOVEFILE_FAIL_IF_NOT_TRACKABLE"}}) +
           ")");
    if (g_script.moves) return TRUE;
    g_lastError = ERROR_ACCESS_DENIED;
    return FALSE;
}

// The access mode first (_O_RDONLY is no bit of its own), then the other flags;
// the permission only where the C runtime reads it, with _O_CREAT.
int DoubleOpen(const char* path, int flags, ...) {
    static const char* const kModes[] = {"_O_RDONLY", "_O_WRONLY", "_O_RDWR", "_O_WRONLY|_O_RDWR"};
    std::string call = "_open(" + Bytes(path) + "," + kModes[flags & 3];
    const std::string rest = Flags(static_cast<unsigned>(flags & ~3),
                                   {{_O_APPEND, "_O_APPEND"},
                                    {_O_CREAT, "_O_CREAT"},
                                    {_O_TRUNC, "_O_TRUNC"},
                                    {_O_EXCL, "_O_EXCL"},
                                    {_O_TEXT, "_O_TEXT"},
                                    {_O_BINARY, "_O_BINARY"},
                                    {_O_NOINHERIT, "_O_NOINHERIT"},
                                    {_O_TEMPORARY, "_O_TEMPORARY"}});
    if (rest != "0x0") {
        call += '|';
        call += rest;
    }
    if (flags & _O_CREAT) {
        va_list more;
        va_start(more, flags);
        const int permission = va_arg(more, int);
        va_end(more);
        call += ',';
        call += Flags(static_cast<unsigned>(permission), {{_S_IREAD, "_S_IREAD"}, {_S_IWRITE, "_S_IWRITE"}});
    }
    Record(call + ")");
    if (g_script.opened < 0) errno = ENOENT;
    return g_script.opened;
}

long DoubleLseek(int fd, long offset, int origin) {
    static const char* const kOrigins[] = {"SEEK_SET", "SEEK_CUR", "SEEK_END"};
    Record("_lseek(" + std::to_string(fd) + "," + std::to_string(offset) + "," +
           (origin >= 0 && origin <= 2 ? kOrigins[origin] : std::to_string(origin)) + ")");
    if (g_script.seeks) return offset;
    errno = EINVAL;
    return -1;
}

int DoubleFclose(std::FILE* stream) {
    Record(stream == DoubleStream() ? "fclose(the stream)" : "fclose(another stream)");
    return g_script.closes ? 0 : EOF;
}
