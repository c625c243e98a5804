#!/usr/bin/python3
"""Writes the release zip: one folder named with the version holding the
32-bit programs (tools/programs.txt: the games' and the restore), the players' readmes in Japanese and in
English (UTF-8 with a byte-order mark, CRLF), the licence (CRLF), DIALOGS.HTM with
the picture of every dialog in DIALOGS/ (dialogs_page.py, from docs/dialogs/) and
SHA256SUMS.TXT over those (CRLF); beside the zip a SHA256SUMS for the zip
itself (LF, as sha256sum writes it). The same inputs and SOURCE_DATE_EPOCH give
the same bytes.

  release/package.py --version 1.2.0 --programs dist/i686 --readme docs/players-readme.txt \
      --readme-en docs/players-readme-en.txt --license LICENSE --out dist
"""

import argparse
import hashlib
import os
import sys
import time
import zipfile

import dialogs_page

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
PROGRAM_LIST = os.path.join(SOURCE, 'tools', 'programs.txt')
README = 'README.TXT'
README_EN = 'README-EN.TXT'
LICENSE = 'LICENSE.TXT'
SUMS = 'SHA256SUMS.TXT'
ZIP_SUMS = 'SHA256SUMS'
BOM = b'\xef\xbb\xbf'
ZIP_EPOCH_MIN = 315532800  # 1980-01-01, the earliest time a zip entry can hold


RESTORE_KIND = 'restore'


def program_list(path=PROGRAM_LIST):
    """[(NAME, kind)] of tools/programs.txt, in its order: one a line, "#" comments; a game's
    line is its name ('game'), the restore program's its name and the word "restore"."""
    with open(path, encoding='ascii') as f:
        lines = [line.split() for line in f if line.strip() and not line.startswith('#')]
    return [(words[0], words[1] if len(words) > 1 else 'game') for words in lines]


def program_names(path=PROGRAM_LIST):
    """Every program of the release, games and the restore, in the order of the zip."""
    return [name for name, _ in program_list(path)]


def game_names(path=PROGRAM_LIST):
    """The programs that each serve one game: never the restore."""
    return [name for name, kind in program_list(path) if kind == 'game']


def restore_name(path=PROGRAM_LIST):
    """The program that puts the games' backups back, or None."""
    return next((name for name, kind in program_list(path) if kind == RESTORE_KIND), None)


def folder_name(version):
    """The one folder the zip unpacks to: "extract here" puts nothing loose."""
    return 'flag-unlock-%s' % version


def zip_name(version):
    return folder_name(version) + '.zip'


def crlf_lines(text):
    text = text.replace('\r\n', '\n')
    if not text.endswith('\n'):
        text += '\n'
    return text.replace('\n', '\r\n')


def windows_text(path, version, mark=True):
    """A UTF-8 source as Notepad reads it on a Windows of any language: the mark, then CRLF lines."""
    with open(path, encoding='utf-8') as f:
        text = crlf_lines(f.read().replace('@VERSION@', version)).encode('utf-8')
    return BOM + text if mark else text


def sums(entries, newline='\n'):
    return ''.join('%s  %s%s' % (hashlib.sha256(data).hexdigest(), name, newline)
                   for name, data in entries).encode('ascii')


def source_date_epoch():
    value = os.environ.get('SOURCE_DATE_EPOCH', '')
    if not value.isdigit():
        sys.exit('package.py: SOURCE_DATE_EPOCH must be set to the release time (seconds since 1970)')
    return max(int(value), ZIP_EPOCH_MIN)


def write_zip(path, folder, entries, epoch):
    stamp = time.gmtime(epoch)[:6]
    tmp = path + '.part'
    with zipfile.ZipFile(tmp, 'w') as z:
        top = zipfile.ZipInfo(folder + '/', date_time=stamp)
        top.create_system = 3
        top.external_attr = 0o40755 << 16 | 0x10  # a folder, for Unix and for Windows
        z.writestr(top, b'')
        for name, data in entries:
            info = zipfile.ZipInfo(folder + '/' + name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3
            info.external_attr = 0o100644 << 16
            z.writestr(info, data, compresslevel=9)
    os.replace(tmp, path)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--version', required=True)
    parser.add_argument('--programs', required=True, help='folder with the 32-bit .EXE files')
    parser.add_argument('--readme', required=True, help='players\' readme, UTF-8')
    parser.add_argument('--readme-en', required=True, help='players\' readme in English, UTF-8')
    parser.add_argument('--license', required=True, help='the licence, UTF-8')
    parser.add_argument('--dialogs', default=os.path.join(SOURCE, 'docs', 'dialogs'),
                        help='the pictures of the dialogs and what the page says of each (default: %(default)s)')
    parser.add_argument('--out', required=True, help='folder for the zip and its SHA256SUMS')
    args = parser.parse_args(argv)
    epoch = source_date_epoch()

    entries = []
    for name in program_names():
        with open(os.path.join(args.programs, name + '.EXE'), 'rb') as f:
            entries.append((name + '.EXE', f.read()))
    entries.append((README, windows_text(args.readme, args.version)))
    entries.append((README_EN, windows_text(args.readme_en, args.version)))
    # The licence is ASCII, which Notepad reads right without a mark.
    entries.append((LICENSE, windows_text(args.license, args.version, mark=False)))
    entries += dialogs_page.zip_entries(args.dialogs, args.version, (README, README_EN))
    # CRLF, for Notepad; sha256sum -c reads such lines as well.
    entries.append((SUMS, sums(entries, '\r\n')))

    os.makedirs(args.out, exist_ok=True)
    zip_path = os.path.join(args.out, zip_name(args.version))
    write_zip(zip_path, folder_name(args.version), entries, epoch)
    with open(zip_path, 'rb') as f:
        zip_sums = sums([(os.path.basename(zip_path), f.read())])
    sums_path = os.path.join(args.out, ZIP_SUMS)
    with open(sums_path + '.part', 'wb') as f:
        f.write(zip_sums)
    os.replace(sums_path + '.part', sums_path)
    print('packaged: %s' % zip_path)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
