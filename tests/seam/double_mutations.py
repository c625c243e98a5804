#!/usr/bin/python3
"""Changes one decision of unlock-engine/platform_win32.cpp at a time, builds the
Windows test programs of one build, runs the double's cases (and, where a
decision is only a C runtime result passed on, the seam's contract) under Wine,
and prints for each change the cases that failed; a change no case fails is
SURVIVED, and the exit code is 1. The file is put back after every change.
  double_mutations.py [--build build/native] [--arch i686] [--only TEXT]"""

import argparse
import os
import re
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
SOURCE = os.path.join(ROOT, 'unlock-engine', 'platform_win32.cpp')

# (what is changed, the text, its replacement, whether the contract's rows run too)
MUTATIONS = [
    # The start
    ('SetDefaultDllDirectories never called', 'if (found) reinterpret_cast', 'if (false) reinterpret_cast', False),
    ('SetDefaultDllDirectories called without looking at GetProcAddress', 'if (found) reinterpret_cast',
     'reinterpret_cast', False),
    ('LOAD_LIBRARY_SEARCH_SYSTEM32 -> LOAD_LIBRARY_SEARCH_DEFAULT_DIRS', '(LOAD_LIBRARY_SEARCH_SYSTEM32)',
     '(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS)', False),
    ('looked up in user32.dll', 'GetModuleHandleW(L"kernel32.dll")', 'GetModuleHandleW(L"user32.dll")', False),
    # The dialogs
    ('dialog bytes read without MB_ERR_INVALID_CHARS', 'MultiByteToWideChar(932, MB_ERR_INVALID_CHARS,',
     'MultiByteToWideChar(932, 0,', False),
    ('dialog bytes read in the system code page', 'MultiByteToWideChar(932, MB_ERR_INVALID_CHARS,',
     'MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS,', False),
    ('dialog buffer one unit short', 'out, kLongestDialogText + 1) > 0', 'out, kLongestDialogText) > 0', False),
    ('a conversion of 0 units taken for success', 'out, kLongestDialogText + 1) > 0',
     'out, kLongestDialogText + 1) >= 0', False),
    ('MessageBoxW when either text converts', 'FromCodePage932(text, wideText) && FromCodePage932',
     'FromCodePage932(text, wideText) || FromCodePage932', False),
    ('no byte form: MessageBoxW with what the conversion left',
     'return MessageBoxA(nullptr, text, caption, style);', 'return MessageBoxW(nullptr, wideText, wideCaption, style);',
     False),
    ('style not passed on', 'MessageBoxW(nullptr, wideText, wideCaption, style)',
     'MessageBoxW(nullptr, wideText, wideCaption, style | MB_TOPMOST)', False),
    # The INI's own open
    ('a backslash does not make a name a path', "bare && *c != L'\\\\' && ", 'bare && ', False),
    ('a slash does not make a name a path', "*c != L'/' && ", '', False),
    ('a drive does not make a name a path', " && *c != L':'", '', False),
    ('no check for a failed GetWindowsDirectoryW', 'if (length == 0 || length >= MAX_PATH)',
     'if (length >= MAX_PATH)', False),
    ('no check for a Windows folder too long', 'if (length == 0 || length >= MAX_PATH)', 'if (length == 0)', False),
    ('no Windows folder taken for missing', 'return true;  // no Windows folder', 'return false;  // no Windows folder',
     False),
    ('opened for writing too', 'CreateFileW(path, GENERIC_READ,', 'CreateFileW(path, GENERIC_READ | GENERIC_WRITE,',
     False),
    ('FILE_SHARE_DELETE dropped', 'FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE',
     'FILE_SHARE_READ | FILE_SHARE_WRITE', False),
    ('FILE_SHARE_WRITE dropped', 'FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE',
     'FILE_SHARE_READ | FILE_SHARE_DELETE', False),
    ('OPEN_EXISTING -> OPEN_ALWAYS (would make the file)', 'OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL',
     'OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL', False),
    ('the handle left open', '        CloseHandle(h);\n', '', False),
    ('ERROR_PATH_NOT_FOUND taken for unreadable', ' && error != ERROR_PATH_NOT_FOUND', '', False),
    ('ERROR_FILE_NOT_FOUND taken for unreadable', 'error != ERROR_FILE_NOT_FOUND && ', '', False),
    ('only ERROR_ACCESS_DENIED and ERROR_SHARING_VIOLATION unreadable',
     'return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;',
     'return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;', False),
    ('the own open not made', 'if (ExistsUnreadable(wideFile))', 'if (false)', False),
    # The wide INI read
    ('an empty buffer not refused', 'if (size == 0 || size > kIniBufferSize)', 'if (size > kIniBufferSize)', False),
    ('a buffer over kIniBufferSize not refused', 'if (size == 0 || size > kIniBufferSize)', 'if (size == 0)', False),
    ('a buffer of kIniBufferSize refused', 'if (size == 0 || size > kIniBufferSize)',
     'if (size == 0 || size >= kIniBufferSize)', False),
    ('a name that does not widen taken for widened', 'out, kIniBufferSize) > 0;', 'out, kIniBufferSize) >= 0;', False),
    ('the lookup given the whole buffer', 'wideFallback, value, size, wideFile)',
     'wideFallback, value, kIniBufferSize, wideFile)', False),
    ('an empty value converted', 'if (units > 0) {', 'if (true) {', False),
    ('65001 not recognised', 'const bool utf8 = GetACP() == CP_UTF8;', 'const bool utf8 = false;', False),
    ('best fit allowed', 'WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS', 'WC_ERR_INVALID_CHARS : 0', False),
    ('65001 without WC_ERR_INVALID_CHARS', 'utf8 ? WC_ERR_INVALID_CHARS :', 'utf8 ? 0 :', False),
    ('a default character used taken for exact', 'if (length <= 0 || inexact)', 'if (length <= 0)', False),
    ('a failed conversion taken for an empty value', 'if (length <= 0 || inexact)', 'if (inexact)', False),
    ('the value not cut to size - 1', ': size - 1;\n', ': size;\n', False),
    ('the fallback not told from a value', 'std::strcmp(out, fallback) == 0 ? IniState::Missing',
     'std::strcmp(out, fallback) != 0 ? IniState::Missing', False),
    ('the buffer left as it was on a refusal', '    out[0] = 0;\n', '', False),
    # The C runtime's opens and the seek
    ('open-existing without _O_BINARY', '_open(path, _O_RDWR | _O_BINARY)', '_open(path, _O_RDWR)', False),
    ('open-existing may create', '_open(path, _O_RDWR | _O_BINARY)', '_open(path, _O_RDWR | _O_CREAT | _O_BINARY)',
     False),
    ('open-read asks for writing', '_open(path, _O_RDONLY | _O_BINARY)', '_open(path, _O_RDWR | _O_BINARY)', False),
    ('create-new not exclusive', '_O_CREAT | _O_EXCL | _O_WRONLY', '_O_CREAT | _O_WRONLY', False),
    ('create-new truncates', '_O_CREAT | _O_EXCL | _O_WRONLY', '_O_CREAT | _O_TRUNC | _O_WRONLY', False),
    ('create-new read-only', '_S_IREAD | _S_IWRITE', '_S_IREAD', False),
    ('a negative seek made', 'return offset >= 0 && _lseek', 'return _lseek', False),
    ('a seek to 0 refused', 'return offset >= 0 && _lseek', 'return offset > 0 && _lseek', False),
    ('a seek from the current place', '_lseek(fd, offset, SEEK_SET)', '_lseek(fd, offset, SEEK_CUR)', False),
    ('a failed seek taken for success', '_lseek(fd, offset, SEEK_SET) == offset', '_lseek(fd, offset, SEEK_SET) != 0',
     False),
    # The free-name check and the rename of a new file
    ('attributes found not taken', 'if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return true;', '',
     False),
    ('ERROR_NO_MORE_FILES taken for free', 'return GetLastError() == ERROR_NO_MORE_FILES;', 'return false;', False),
    ('any code but ERROR_FILE_NOT_FOUND taken', 'return GetLastError() == ERROR_NO_MORE_FILES;',
     'return GetLastError() != ERROR_FILE_NOT_FOUND;', False),
    ('a name the search lists taken for free', '    FindClose(search);\n    return true;',
     '    FindClose(search);\n    return false;', False),
    ('the search left open', '    FindClose(search);\n', '', False),
    ('the free-name check not made', 'return !NameTaken(to) && MoveFileExA', 'return MoveFileExA', False),
    ('rename-new replaces', 'MoveFileExA(from, to, MOVEFILE_WRITE_THROUGH)',
     'MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)', False),
    ('rename-new not written through', 'MoveFileExA(from, to, MOVEFILE_WRITE_THROUGH)', 'MoveFileExA(from, to, 0)',
     False),
    ('a failed rename taken for success', 'MoveFileExA(from, to, MOVEFILE_WRITE_THROUGH) != 0',
     'MoveFileExA(from, to, MOVEFILE_WRITE_THROUGH) >= 0', False),
    # The replace
    ('a folder replaced', 'FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY', 'FILE_ATTRIBUTE_READONLY', False),
    ('a read-only file replaced', 'FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | ',
     'FILE_ATTRIBUTE_DIRECTORY | ', False),
    ('a link replaced', ' | FILE_ATTRIBUTE_REPARSE_POINT;', ';', False),
    ('refused only with every attribute', '(attributes & kNotPlain) != 0', '(attributes & kNotPlain) == kNotPlain',
     False),
    ('replace without MOVEFILE_REPLACE_EXISTING', 'MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0',
     'MOVEFILE_WRITE_THROUGH) != 0', False),
    ('replace not written through', 'MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0',
     'MOVEFILE_REPLACE_EXISTING) != 0', False),
    ('a failed replace taken for success', 'MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0',
     'MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) >= 0', False),
    # C runtime results passed on: held by the seam's contract on Wine's real files
    ('exists inverted', 'GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }',
     'GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES; }', True),
    ('a failed remove taken for success', 'std::remove(path) == 0;', 'std::remove(path) != 1;', True),
    ('a failed commit taken for success', '_commit(fd) == 0;', '_commit(fd) != 1;', True),
    ('a failed truncate taken for success', '_chsize(fd, length) == 0;', '_chsize(fd, length) != 1;', True),
    ('a failed close taken for success', '_close(fd) == 0;', '_close(fd) != 1;', True),
    ('a failed stream close taken for success', 'std::fclose(stream) == 0;', 'std::fclose(stream) != 1;', False),
]


def build(tree, arch):
    r = subprocess.run(['cmake', '--build', os.path.join(tree, 'tests', 'seam', 'win32-' + arch), '-j8', '--target',
                        'seam-double', 'seam-contract'], capture_output=True, text=True)
    return r.returncode == 0


def failed_cases(tree, arch, contract):
    pattern = r'^seam\.win32\.%s\.' % arch if contract else r'^seam\.win32\.%s\.double$' % arch
    r = subprocess.run(['ctest', '--test-dir', tree, '-R', pattern, '-j8', '--output-on-failure'],
                       capture_output=True, text=True)
    names = []
    for line in r.stdout.splitlines():
        m = re.match(r'\[  FAILED  \] Windows/Decides\.Row/(\S+?),', line)
        if m and m.group(1) not in names:
            names.append(m.group(1))
        m = re.match(r'\s*\d+ - seam\.win32\.\S+?\.Seam/Contract\.Holds/(\S+) \(', line)
        if m and 'contract ' + m.group(1) not in names:
            names.append('contract ' + m.group(1))
    if not names and re.search(r'seam\.win32\.\S+\.double \((Failed|SEGFAULT|Exception|Timeout)', r.stdout):
        runs = re.findall(r'\[ RUN      \] Windows/Decides\.Row/(\S+)', r.stdout)
        names.append('(crashed in %s)' % (runs[-1] if runs else 'the double'))
    return r.returncode, names


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--build', default=os.path.join(ROOT, 'build', 'native'))
    parser.add_argument('--arch', default='i686')
    parser.add_argument('--only', default='', help='only the changes whose description holds this text')
    args = parser.parse_args()
    with open(SOURCE, encoding='utf-8') as f:
        original = f.read()
    survived = 0
    try:
        for what, old, new, contract in MUTATIONS:
            if args.only not in what:
                continue
            if original.count(old) != 1:
                print('%s: the text to change is not there once' % what)
                survived += 1
                continue
            with open(SOURCE, 'w', encoding='utf-8') as f:
                f.write(original.replace(old, new))
            if not build(args.build, args.arch):
                print('%s: does not build' % what)
                survived += 1
                continue
            rc, names = failed_cases(args.build, args.arch, contract)
            if rc == 0 or not names:
                survived += 1
                print('%s: SURVIVED' % what)
            else:
                more = ' and %d more' % (len(names) - 2) if len(names) > 2 else ''
                print('%s: %s%s' % (what, ', '.join(names[:2]), more))
            sys.stdout.flush()
    finally:
        with open(SOURCE, 'w', encoding='utf-8') as f:
            f.write(original)
        build(args.build, args.arch)
    return 1 if survived else 0


if __name__ == '__main__':
    sys.exit(main())
