// The least a program of this project can be: one message box, nothing else.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return MessageBoxA(nullptr, "", "", MB_OK) == 0; }
