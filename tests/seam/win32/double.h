// The Windows double: what a case tells the system calls of platform_win32.cpp
// to answer, and the record of the calls they were asked, in its test build
// (double_calls.h renames those calls to the double's).
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

struct Script {
    UINT codePage = 932;  // GetACP, and the page CP_ACP converts with
    bool has932 = true;   // false: Windows lacks the 932 table
    // The value GetPrivateProfileStringW finds; null: none, the default is copied.
    const wchar_t* iniValue = nullptr;
    // GetWindowsDirectoryW's folder; null: the call fails.
    const wchar_t* windowsFolder = L"C:\\windows";
    DWORD openError = ERROR_FILE_NOT_FOUND;             // CreateFileW's last error; 0: it opens
    DWORD attributes = INVALID_FILE_ATTRIBUTES;         // GetFileAttributesA's answer
    DWORD findError = ERROR_FILE_NOT_FOUND;             // FindFirstFileA's last error; 0: it finds one
    bool moves = true;                                  // whether MoveFileExA succeeds
    bool hasDllDirectories = true;                      // whether GetProcAddress finds SetDefaultDllDirectories
    int button = IDOK;                                  // what a dialog returns
    int opened = 3;                                     // _open's handle; -1: it fails
    bool seeks = true;                                  // whether _lseek succeeds
    bool closes = true;                                 // whether fclose succeeds
};

// Sets the answers for the calls that follow and empties the record.
void ScriptDouble(const Script& script);
// The calls made since, "; " between them, each as Name(argument,...) with
// flags by their Windows names, wide texts in UTF-8 and byte texts as they are.
const std::string& DoubleRecord();
// The stream the double's fclose takes for one PlatformStreamOpen gave.
std::FILE* DoubleStream();
