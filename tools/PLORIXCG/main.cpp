// The program has no window of its own: one run of the engine is its whole life.
#include <windows.h>

#include "profiles.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return RunUnlock(kPlorixcgProfile); }
