// Answers the message boxes shown in this Wine prefix, one after the other, for
// the end-to-end harness:
//   dlgprobe answer TIMEOUT_MS ID...
//   dlgprobe answer-new TIMEOUT_MS ID...
//   dlgprobe acp            prints the system's ANSI code page (932, 1252, ...)
//   dlgprobe serve CANCEL   starts the desktop, prints "acp N", then takes one command a line on standard
//                           input, "answer TIMEOUT_MS ID...", answers as "answer" does
//                           and prints "end CODE" (its exit code); a file at CANCEL
//                           (a Windows path) cuts the command short with code 7. One
//                           probe a session: a Wine process a case fewer. Ends at EOF.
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
// dialog stayed after its button was pressed, 2 for a bad call, 7 when cancelled.
// "answer-new" leaves alone the dialogs already shown when it starts, and prints
// "ready" once it has seen them: a program started after that line is the one it answers.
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

// Between looks for a dialog: each look is a round trip to the session's wineserver, and
// what a case waits for a dialog, every case of its group waits.
constexpr DWORD kPollMs = 10;
// How long a pressed button's dialog may take to take the click before the probe waits as for any dialog.
constexpr UINT kTakeMs = 1000;

// A serving probe's command ends early once this file exists (its harness's "never mind").
const wchar_t* g_cancel = nullptr;

bool Cancelled() { return g_cancel && GetFileAttributesW(g_cancel) != INVALID_FILE_ATTRIBUTES; }

constexpr int kNoDialog = 3;
constexpr int kCancelled = 7;

// The next dialog not seen before, or nullptr with `why` (kNoDialog, kCancelled).
HWND WaitDialog(DWORD timeoutMs, int* why) {
    const DWORD start = GetTickCount();
    for (;;) {
        for (HWND d = NextDialog(nullptr); d; d = NextDialog(d)) {
            if (!IsOld(d)) return d;
        }
        *why = Cancelled() ? kCancelled : kNoDialog;
        if (*why == kCancelled || GetTickCount() - start >= timeoutMs) return nullptr;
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

int Answer(DWORD timeoutMs, int count, const int* ids) {
    for (int i = 0; i < count; ++i) {
        int why = 0;
        HWND dialog = WaitDialog(timeoutMs, &why);
        if (!dialog) return why;
        const int id = Describe(dialog, ids[i]);
        if (id == 0) return 4;
        // What a click on the button delivers to the dialog; independent of focus and of the X server.
        // Sent, as the button sends it: once the dialog has taken it, the dialog is hidden and
        // nothing is left to wait for; one that is hung or slower than kTakeMs gets it later,
        // and the wait below (which a cancel cuts short) bounds it. The key goes through the
        // dialog's own message loop, which turns Esc into Cancel.
        const DWORD start = GetTickCount();
        if (id == VK_ESCAPE) {
            PostMessageW(dialog, WM_KEYDOWN, VK_ESCAPE, 1);
        } else {
            DWORD_PTR result = 0;
            SendMessageTimeoutW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                                reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)), SMTO_ABORTIFHUNG, kTakeMs, &result);
        }
        while (IsWindow(dialog) && IsWindowVisible(dialog)) {
            if (Cancelled()) return kCancelled;
            if (GetTickCount() - start >= timeoutMs) return 5;
            Sleep(kPollMs);
        }
    }
    return 0;
}

constexpr int kMaxIds = 64;

int AnswerArgs(const wchar_t* timeout, int count, wchar_t** args) {
    int ids[kMaxIds];
    if (count > kMaxIds) return 2;
    for (int i = 0; i < count; ++i) ids[i] = static_cast<int>(std::wcstol(args[i], nullptr, 10));
    return Answer(static_cast<DWORD>(std::wcstoul(timeout, nullptr, 10)), count, ids);
}

// One line of standard input without its LF (CR dropped too); false at EOF or an overlong line.
bool ReadLine(HANDLE in, char* line, int room) {
    int n = 0;
    for (;;) {
        char c;
        DWORD got = 0;
        if (!ReadFile(in, &c, 1, &got, nullptr) || got == 0) return false;
        if (c == '\n') break;
        if (c == '\r') continue;
        if (n == room - 1) return false;
        line[n++] = c;
    }
    line[n] = 0;
    return true;
}

// "answer TIMEOUT_MS ID..." in ASCII: the code Answer gives, or 2 for another line.
int Command(char* line) {
    char* next = nullptr;
    if (std::strncmp(line, "answer ", 7) != 0) return 2;
    const unsigned long timeout = std::strtoul(line + 7, &next, 10);
    int ids[kMaxIds];
    int count = 0;
    for (;;) {
        while (*next == ' ') ++next;
        if (!*next) break;
        char* end = nullptr;
        const long id = std::strtol(next, &end, 10);
        if (end == next || count == kMaxIds) return 2;
        ids[count++] = static_cast<int>(id);
        next = end;
    }
    return count ? Answer(static_cast<DWORD>(timeout), count, ids) : 2;
}

int Serve(const wchar_t* cancel) {
    g_cancel = cancel;
    // The desktop (Wine's explorer) started now, by this process alone: a program and the
    // probe asking for it at once can each start one, and the loser's windows then fail.
    GetDesktopWindow();
    char acp[32];
    wsprintfA(acp, "acp %u\n", GetACP());
    WriteAscii(acp);
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    static char line[1024];
    while (ReadLine(in, line, sizeof line)) {
        char end[32];
        wsprintfA(end, "end %d\n", Command(line));
        WriteAscii(end);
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
    if (argc >= 4 && std::wcscmp(argv[1], L"answer") == 0) return AnswerArgs(argv[2], argc - 3, argv + 3);
    if (argc >= 4 && std::wcscmp(argv[1], L"answer-new") == 0) {
        RememberOld();
        WriteAscii("ready\n");
        return AnswerArgs(argv[2], argc - 3, argv + 3);
    }
    if (argc == 3 && std::wcscmp(argv[1], L"serve") == 0) return Serve(argv[2]);
    if (argc == 2 && std::wcscmp(argv[1], L"acp") == 0) {
        char acp[16];
        wsprintfA(acp, "%u\n", GetACP());
        WriteAscii(acp);
        return 0;
    }
    if (argc == 3 && std::wcscmp(argv[1], L"glyphs") == 0) return Glyphs(argv[2]);
    WriteAscii("usage: dlgprobe answer TIMEOUT_MS ID... | dlgprobe answer-new TIMEOUT_MS ID... | dlgprobe acp | "
               "dlgprobe serve CANCEL | dlgprobe glyphs TEXT\n");
    return 2;
}
