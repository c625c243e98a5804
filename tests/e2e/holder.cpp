// Another program in the same Wine prefix, for the Wine cases:
//   holder hold PATH STOP   opens PATH as a program that shares nothing does
//                           (read and write, share mode 0) and holds it
//   holder share PATH STOP  the same, sharing read and write as the C
//                           runtime's opens do: another of these programs
//                           with the file open, as at its closing dialog
//   holder wait STOP        only runs: copied as a game's .EXE, the running game
// Prints "ready" once it holds (or runs), then waits until the file STOP
// exists, at most two minutes, so a case cut off never leaves it behind.
// Exit 0 when told to stop, 3 when PATH would not open, 4 when STOP never
// came, 2 for a bad call.
#include <windows.h>

#include <cwchar>

namespace {

void Say(const char* text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, lstrlenA(text), &written, nullptr);
}

int WaitFor(const wchar_t* stop) {
    Say("ready\n");
    for (DWORD start = GetTickCount(); GetTickCount() - start < 120000; Sleep(20))
        if (GetFileAttributesW(stop) != INVALID_FILE_ATTRIBUTES) return 0;
    return 4;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wcscmp(argv[1], L"wait") == 0) return WaitFor(argv[2]);
    const bool share = argc == 4 && std::wcscmp(argv[1], L"share") == 0;
    if (argc == 4 && (share || std::wcscmp(argv[1], L"hold") == 0)) {
        const HANDLE h = CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE, share ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            char why[64];
            wsprintfA(why, "open failed: error %lu\n", GetLastError());
            Say(why);
            return 3;
        }
        const int code = WaitFor(argv[3]);
        CloseHandle(h);
        return code;
    }
    Say("usage: holder hold PATH STOP | holder share PATH STOP | holder wait STOP\n");
    return 2;
}
