// Reads (and optionally answers) the message boxes shown in this Wine prefix,
// for the end-to-end harness. One line per visible top-level dialog:
//   hwnd <TAB> caption <TAB> text <TAB> button ids (hex)
// in UTF-8, with '\\', TAB, CR and LF escaped so a line is always one record.
//   dlgprobe list                 print the dialogs, exit 0
//   dlgprobe press HWND ID        send button ID (1 = OK, 2 = Cancel) to dialog HWND
// A 64-bit probe sees the windows of 32-bit programs: they share the wineserver.
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <cstdlib>

namespace {

HANDLE g_out;

void WriteUtf8(const wchar_t* text, int length) {
    if (length <= 0) return;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return;
    char* buffer = static_cast<char*>(std::malloc(bytes));
    if (!buffer) return;
    WideCharToMultiByte(CP_UTF8, 0, text, length, buffer, bytes, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(g_out, buffer, static_cast<DWORD>(bytes), &written, nullptr);
    std::free(buffer);
}

void WriteAscii(const char* text) {
    DWORD written = 0;
    WriteFile(g_out, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

// wsprintf has no 64-bit conversion; handles are printed in hex.
void WriteHex(UINT_PTR value) {
    char digits[2 * sizeof value + 1];
    char* p = digits + sizeof digits - 1;
    *p = 0;
    do {
        *--p = "0123456789abcdef"[value & 15];
        value >>= 4;
    } while (value != 0);
    WriteAscii(p);
}

// Escapes the characters that would split a record.
void WriteField(const wchar_t* text) {
    const wchar_t* run = text;
    for (const wchar_t* p = text;; ++p) {
        const wchar_t c = *p;
        const char* escape = c == L'\\' ? "\\\\" : c == L'\t' ? "\\t" : c == L'\n' ? "\\n" : c == L'\r' ? "\\r" : nullptr;
        if (c != 0 && !escape) continue;
        WriteUtf8(run, static_cast<int>(p - run));
        if (c == 0) return;
        WriteAscii(escape);
        run = p + 1;
    }
}

bool IsDialog(HWND hwnd) {
    wchar_t cls[16];
    return GetClassNameW(hwnd, cls, 16) > 0 && std::wcscmp(cls, L"#32770") == 0;
}

// Another process's window text comes from the server without a message to
// that process, so a hung program cannot hang the probe; no box text is this long.
constexpr int kTextSize = 8192;
wchar_t* ReadText(HWND hwnd) {
    wchar_t* text = static_cast<wchar_t*>(std::calloc(kTextSize, sizeof(wchar_t)));
    if (text) GetWindowTextW(hwnd, text, kTextSize);
    return text;
}

BOOL CALLBACK ListOne(HWND hwnd, LPARAM) {
    if (!IsWindowVisible(hwnd) || !IsDialog(hwnd)) return TRUE;
    WriteHex(reinterpret_cast<UINT_PTR>(hwnd));
    WriteAscii("\t");
    wchar_t* caption = ReadText(hwnd);
    HWND textControl = GetDlgItem(hwnd, 0xFFFF);
    wchar_t* text = textControl ? ReadText(textControl) : nullptr;
    WriteField(caption ? caption : L"");
    WriteAscii("\t");
    WriteField(text ? text : L"");
    WriteAscii("\t");
    std::free(caption);
    std::free(text);
    // The push buttons shown, by control id: tells an OK box from an OK/Cancel box.
    bool first = true;
    for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t cls[16];
        if (!IsWindowVisible(child) || GetClassNameW(child, cls, 16) == 0 || lstrcmpiW(cls, L"Button") != 0) continue;
        if (!first) WriteAscii(",");
        WriteHex(static_cast<UINT_PTR>(GetDlgCtrlID(child)));
        first = false;
    }
    WriteAscii("\n");
    return TRUE;
}

int Press(const wchar_t* hwndText, const wchar_t* idText) {
    HWND hwnd = reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::wcstoull(hwndText, nullptr, 16)));
    const int id = static_cast<int>(std::wcstol(idText, nullptr, 10));
    if (!IsWindow(hwnd) || !IsDialog(hwnd)) return 3;
    // Only a button a user could press: a hidden Cancel of an OK box does not count.
    HWND button = GetDlgItem(hwnd, id);
    if (!button || !IsWindowVisible(button) || !IsWindowEnabled(button)) return 4;
    // What a click on the button delivers to the dialog; independent of focus and of the X server.
    if (!PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button))) return 5;
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    g_out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (argc == 2 && std::wcscmp(argv[1], L"list") == 0) {
        EnumWindows(ListOne, 0);
        return 0;
    }
    if (argc == 4 && std::wcscmp(argv[1], L"press") == 0) return Press(argv[2], argv[3]);
    WriteAscii("usage: dlgprobe list | dlgprobe press HWND ID\n");
    return 2;
}
