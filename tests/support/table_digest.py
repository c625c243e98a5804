#!/usr/bin/env python3
"""Digest of a flag table, for facts.ini: the table's rows as the game's list
gives them, pasted on standard input as double-quoted names in row order
("@A", "@B", ...), anything between them ignored. Prints the row count and
the SHA-256 of every name followed by one NUL byte, in row order:
    tests/support/table_digest.py < rows.txt
"""
import hashlib
import re
import sys


def digest(names):
    return hashlib.sha256(b''.join(n.encode('ascii') + b'\0' for n in names)).hexdigest()


def main():
    names = re.findall(r'"(@[^"]*)"', sys.stdin.read())
    print('rows = %d' % len(names))
    print('table_sha256 = %s' % digest(names))


if __name__ == '__main__':
    main()
