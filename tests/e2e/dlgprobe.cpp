// Answers the message boxes shown in this Wine prefix, one after the other, for
// the end-to-end harness:
//   dlgprobe answer TIMEOUT_MS ID...
//   dlgprobe answer-new TIMEOUT_MS ID...
//   dlgprobe acp            prints the system's ANSI code page (932, 1252, ...)
//   dlgprobe show STYLE CAPTION TEXT MANIFEST   (Show, below)
//   dlgprobe glyphs TEXT    prints the message box font's face and how many characters
//                           of TEXT it has no glyph for (what a dialog draws as boxes)
// For each ID (1 = OK, 2 = Cancel, 0 = Cancel if shown, else OK, 27 = the Esc
// key where Cancel is shown) it waits up to
// TIMEOUT_MS for a visible dialog, prints one line for it in UTF-8
//   caption <TAB> text <TAB> button ids shown (hex) <TAB> id pressed
// ('\\', TAB, CR and LF escaped, so a line is always one record), presses the
// button and waits until the dialog is gone. Exit 0 when every ID was answered,
// 3 when no dialog came in time, 4 when the ID's button is not shown, 5 when a
// dialog stayed after its button was pressed, 2 for a bad call. "answer-new"
// leaves alone the dialogs already shown when it starts, and prints "ready"
// once it has seen them: a program started after that line is the one it answers.
// A 64-bit probe sees the windows of 32-bit programs: they share the wineserver.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

HANDLE g_out;

void WriteUtf8(const wchar_t* text, int length) {
    if (length <= 0) return;
    char buffer[4 * 1024];
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, buffer, sizeof buffer, nullptr, nullptr);
    DWORD written = 0;
    if (bytes > 0) WriteFile(g_out, buffer, static_cast<DWORD>(bytes), &written, nullptr);
}

void WriteAscii(const char* text) {
    DWORD written = 0;
    WriteFile(g_out, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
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

bool Showable(HWND button) { return button && IsWindowVisible(button) && IsWindowEnabled(button); }

// The dialogs an "answer-new" probe leaves alone.
HWND g_old[64];
int g_oldCount = 0;

bool IsOld(HWND hwnd) {
    for (int i = 0; i < g_oldCount; ++i) {
        if (g_old[i] == hwnd) return true;
    }
    return false;
}

// The next visible top-level dialog after `after` (nullptr: the first), in Z order. The
// server picks the dialogs by their class, so a look costs a request or two, not a
// request for every window of the session.
HWND NextDialog(HWND after) {
    while ((after = FindWindowExW(nullptr, after, L"#32770", nullptr)) != nullptr) {
        if (IsWindowVisible(after)) return after;
    }
    return nullptr;
}

void RememberOld() {
    for (HWND d = NextDialog(nullptr); d && g_oldCount < 64; d = NextDialog(d)) g_old[g_oldCount++] = d;
}

constexpr DWORD kPollMs = 40;

HWND WaitDialog(DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        for (HWND d = NextDialog(nullptr); d; d = NextDialog(d)) {
            if (!IsOld(d)) return d;
        }
        if (GetTickCount() - start >= timeoutMs) return nullptr;
        // Each look is a round trip to the wineserver, which every session's probe shares the machine with.
        Sleep(kPollMs);
    }
}

// Another process's window text comes from the server without a message to
// that process, so a hung program cannot hang the probe; no box text is this long.
wchar_t g_text[8192];

void WriteText(HWND hwnd) {
    g_text[0] = 0;
    if (hwnd) GetWindowTextW(hwnd, g_text, sizeof g_text / sizeof g_text[0]);
    WriteField(g_text);
    WriteAscii("\t");
}

// Prints the dialog's record; returns the button to press, or 0 when it is not shown.
int Describe(HWND dialog, int wanted) {
    WriteText(dialog);
    WriteText(GetDlgItem(dialog, 0xFFFF));
    bool first = true;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t cls[16];
        if (!IsWindowVisible(child) || GetClassNameW(child, cls, 16) == 0 || lstrcmpiW(cls, L"Button") != 0) continue;
        char id[16];
        wsprintfA(id, first ? "%x" : ",%x", GetDlgCtrlID(child));
        WriteAscii(id);
        first = false;
    }
    if (wanted == 0) wanted = Showable(GetDlgItem(dialog, IDCANCEL)) ? IDCANCEL : IDOK;
    const bool shown = Showable(GetDlgItem(dialog, wanted == VK_ESCAPE ? IDCANCEL : wanted));
    char pressed[16];
    wsprintfA(pressed, "\t%d\n", shown ? wanted : 0);
    WriteAscii(pressed);
    return shown ? wanted : 0;
}

int Answer(DWORD timeoutMs, int count, wchar_t** ids) {
    for (int i = 0; i < count; ++i) {
        HWND dialog = WaitDialog(timeoutMs);
        if (!dialog) return 3;
        const int id = Describe(dialog, static_cast<int>(std::wcstol(ids[i], nullptr, 10)));
        if (id == 0) return 4;
        // What a click on the button delivers to the dialog; independent of focus and of the X server.
        // The key goes through the dialog's own message loop, which turns Esc into Cancel.
        if (id == VK_ESCAPE)
            PostMessageW(dialog, WM_KEYDOWN, VK_ESCAPE, 1);
        else
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
        const DWORD start = GetTickCount();
        while (IsWindow(dialog) && IsWindowVisible(dialog)) {
            if (GetTickCount() - start >= timeoutMs) return 5;
            Sleep(kPollMs);
        }
    }
    return 0;
}

// dlgprobe show STYLE CAPTION TEXT MANIFEST shows one message box as a program
// does: CAPTION and TEXT are code page 932 bytes in hex, converted with
// MultiByteToWideChar(932) for MessageBoxW, STYLE is hex, and the program's
// manifest (a file) is active, so the box has the program's controls. Prints
// the button that closed it. For a dialog no Wine case brings about.

// Hex digits to the bytes they spell, then code page 932 to UTF-16, as the programs convert.
bool FromCp932Hex(const wchar_t* hex, wchar_t* out, int room) {
    char bytes[2048];
    int n = 0;
    for (; hex[0] && hex[1]; hex += 2) {
        if (n == static_cast<int>(sizeof bytes) - 1) return false;
        const wchar_t pair[3] = {hex[0], hex[1], 0};
        wchar_t* end = nullptr;
        bytes[n++] = static_cast<char>(std::wcstoul(pair, &end, 16));
        if (*end) return false;
    }
    if (*hex) return false;
    bytes[n] = 0;
    return MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes, n + 1, out, room) > 0;
}

int Show(const wchar_t* style, const wchar_t* captionHex, const wchar_t* textHex, const wchar_t* manifest) {
    static wchar_t caption[1024], text[4096];
    if (!FromCp932Hex(captionHex, caption, 1024) || !FromCp932Hex(textHex, text, 4096)) return 2;
    ACTCTXW context = {};
    context.cbSize = sizeof context;
    context.lpSource = manifest;
    HANDLE active = CreateActCtxW(&context);
    ULONG_PTR cookie = 0;
    if (active == INVALID_HANDLE_VALUE || !ActivateActCtx(active, &cookie)) return 2;
    char pressed[16];
    wsprintfA(pressed, "%d\n", MessageBoxW(nullptr, text, caption, static_cast<UINT>(std::wcstoul(style, nullptr, 16))));
    WriteAscii(pressed);
    return 0;
}

// The font MessageBoxW draws its text in, with Wine's substitutes and links as this prefix has them.
int Glyphs(const wchar_t* text) {
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return 2;
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    HGDIOBJ old = SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    const int length = static_cast<int>(std::wcslen(text));
    WORD indices[256];
    int missing = -1;
    if (length < 256 && GetGlyphIndicesW(dc, text, length, indices, GGI_MARK_NONEXISTING_GLYPHS) != GDI_ERROR) {
        missing = 0;
        for (int i = 0; i < length; ++i) missing += indices[i] == 0xFFFF;
    }
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    WriteField(face);
    char count[16];
    wsprintfA(count, "\t%d\n", missing);
    WriteAscii(count);
    return missing == 0 ? 0 : 6;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    g_out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (argc == 6 && std::wcscmp(argv[1], L"show") == 0) return Show(argv[2], argv[3], argv[4], argv[5]);
    if (argc >= 4 && std::wcscmp(argv[1], L"answer") == 0)
        return Answer(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)), argc - 3, argv + 3);
    if (argc >= 4 && std::wcscmp(argv[1], L"answer-new") == 0) {
        RememberOld();
        WriteAscii("ready\n");
        return Answer(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)), argc - 3, argv + 3);
    }
    if (argc == 2 && std::wcscmp(argv[1], L"acp") == 0) {
        char acp[16];
        wsprintfA(acp, "%u\n", GetACP());
        WriteAscii(acp);
        return 0;
    }
    if (argc == 3 && std::wcscmp(argv[1], L"glyphs") == 0) return Glyphs(argv[2]);
    WriteAscii("usage: dlgprobe answer TIMEOUT_MS ID... | dlgprobe answer-new TIMEOUT_MS ID... | dlgprobe acp | dlgprobe glyphs TEXT\n");
    return 2;
}
