// Included ahead of platform_win32.cpp (-include) in its test build only: each
// system call whose answer it decides on is renamed to the double's
// (double.cpp). The system headers come first, so their declarations keep the
// real names; the release build never sees this file.
#pragma once

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

FARPROC DoubleGetProcAddress(HMODULE module, LPCSTR name);
UINT DoubleGetACP();
int DoubleMultiByteToWideChar(UINT page, DWORD flags, LPCCH text, int length, LPWSTR out, int size);
int DoubleWideCharToMultiByte(UINT page, DWORD flags, LPCWCH text, int length, LPSTR out, int size, LPCCH fill,
                              LPBOOL filled);
int DoubleMessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style);
int DoubleMessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style);
DWORD DoubleGetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR fallback, LPWSTR out, DWORD size,
                                     LPCWSTR file);
UINT DoubleGetWindowsDirectoryW(LPWSTR out, UINT size);
HANDLE DoubleCreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                         DWORD attributes, HANDLE model);
BOOL DoubleCloseHandle(HANDLE handle);
DWORD DoubleGetLastError();
DWORD DoubleGetFileAttributesA(LPCSTR path);
HANDLE DoubleFindFirstFileA(LPCSTR path, LPWIN32_FIND_DATAA found);
BOOL DoubleFindClose(HANDLE search);
BOOL DoubleMoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);
int DoubleOpen(const char* path, int flags, ...);
long DoubleLseek(int fd, long offset, int origin);
int DoubleFclose(std::FILE* stream);
// platform_win32.cpp names it std::fclose.
namespace std {
using ::DoubleFclose;
}

// double.cpp, which defines the doubles, keeps the real names to reach Windows.
#ifndef DOUBLE_KEEPS_REAL_NAMES
#define GetProcAddress DoubleGetProcAddress
#define GetACP DoubleGetACP
#define MultiByteToWideChar DoubleMultiByteToWideChar
#define WideCharToMultiByte DoubleWideCharToMultiByte
#define MessageBoxW DoubleMessageBoxW
#define MessageBoxA DoubleMessageBoxA
#define GetPrivateProfileStringW DoubleGetPrivateProfileStringW
#define GetWindowsDirectoryW DoubleGetWindowsDirectoryW
#define CreateFileW DoubleCreateFileW
#define CloseHandle DoubleCloseHandle
#define GetLastError DoubleGetLastError
#define GetFileAttributesA DoubleGetFileAttributesA
#define FindFirstFileA DoubleFindFirstFileA
#define FindClose DoubleFindClose
#define MoveFileExA DoubleMoveFileExA
#define _open DoubleOpen
#define _lseek DoubleLseek
#define fclose DoubleFclose
#endif
