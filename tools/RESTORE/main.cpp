// The program has no window of its own: one restore over every game is its whole life.
#include <windows.h>

#include "unlock.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return RunRestore(); }
