#!/usr/bin/python3
"""One row's verdict from the run of every row of a Windows build (wine_run.py
run-rows LOG): its GoogleTest output, and exit 0 only when it passed; a row the
run never reached, or one it ended in, fails and says so.
  row_verdict.py LOG NAME"""

import sys

RUN, OK, FAILED = '[ RUN      ] ', '[       OK ] ', '[  FAILED  ] '


def row_verdict(log, name):
    """Prints row NAME's part of a run-rows LOG; 0 when GoogleTest passed it."""
    try:
        with open(log, encoding='utf-8') as f:
            lines = f.read().splitlines()
    except OSError:
        print('no run of the rows in %s (seam.win32.*.rows makes it)' % log)
        return 1
    start = RUN + name
    if start not in lines:
        ran = [line[len(RUN):] for line in lines if line.startswith(RUN)]
        print('%s did not run: the run%s' % (name, ' ended in %s' % ran[-1] if ran else ' ran no row'))
        print('\n'.join(lines[-40:]))
        return 1
    part = lines[lines.index(start):]
    for n, line in enumerate(part):
        # A failed row's line may add ", where GetParam() = ..." to its name.
        for mark, code in ((OK, 0), (FAILED, 1)):
            if line.startswith(mark + name) and line[len(mark + name):][:1] in (' ', ','):
                print('\n'.join(part[:n + 1]))
                return code
        if n and line.startswith(RUN):
            break
    print('\n'.join(part[:40]))
    print('%s did not end: the program ended in it (%s)' % (name, lines[-1]))
    return 1


if __name__ == '__main__':
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(row_verdict(*sys.argv[1:]))
