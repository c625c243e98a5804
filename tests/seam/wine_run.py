#!/usr/bin/python3
"""Runs the seam's contract program of a Windows build under Wine, in a prefix
that CTest's rows share (a copy of the Japanese template, its wineserver kept
between them), each run in a new folder of its own; the program's output and
exit code are its own (GoogleTest's), Wine's failed starts tried again.
  wine_run.py start WORK TEMPLATE    the prefix WORK/prefix, from TEMPLATE
  wine_run.py run WORK EXE [ARG...]  EXE under Wine in it: --gtest_filter=... picks rows
  wine_run.py run-rows WORK EXE LOG  every row of EXE in one run, its output kept in LOG
                                     for row_verdict.py; fails where it could not run, or
                                     ended with a crash's code once every row had run
  wine_run.py stop WORK              every process of that prefix ended"""

import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
import testkit as kit  # noqa: E402


GTEST_DONE = re.compile(r'^\[==========\] \d+ tests? from .* ran\.', re.M)  # GoogleTest's last summary


def session(work, template=None):
    return kit.WineSession(work, template, screen=False)


def main(argv):
    if len(argv) == 3 and argv[0] == 'start':
        s = session(*argv[1:])
        kit.end_prefix(s.prefix, s.env)  # what an earlier run left
        s.start()
        return 0
    if len(argv) == 2 and argv[0] == 'stop':
        stuck = session(argv[1]).stop()
        if stuck:
            print('Wine processes would not end: %s' % stuck)
        return 1 if stuck else 0
    if len(argv) >= 3 and argv[0] == 'run':
        code, out = run(argv[1], argv[2], argv[3:])
        sys.stdout.write(out)
        return code
    if len(argv) == 4 and argv[0] == 'run-rows':
        if os.path.lexists(argv[3]):
            os.remove(argv[3])  # no verdict from an earlier run
        code, out = run(argv[1], argv[2], [])
        with open(argv[3], 'w', encoding='utf-8') as f:
            f.write('%s\nexit code %d\n' % (out, code))
        sys.stdout.write(out)
        # A failed row is its own entry's to report, and so is a run that ended inside a row;
        # one that ended otherwise once every row had run is this entry's.
        if GTEST_DONE.search(out) and code not in (0, 1):
            print('wine_run: every row ran, then the program ended with %d' % code)
            return 1
        return 0
    print(__doc__, file=sys.stderr)
    return 2


def run(work, exe, args):
    """EXE with ARGS under Wine in WORK's prefix: (exit code, what it printed)."""
    s = session(work)
    if not os.path.isdir(s.prefix):
        raise kit.SetupError('no prefix in %s: run "wine_run.py start" first' % s.work)
    rows = os.path.join(s.prefix, 'drive_c', 'rows')
    os.makedirs(rows, exist_ok=True)
    cwd = tempfile.mkdtemp(prefix=os.path.basename(exe) + '-', dir=rows)
    # The rows' own deadline is CTest's.
    r = kit.run_wine_program(kit.wine_command(os.path.abspath(exe)) + args, env=s.env, timeout=None,
                             what=os.path.basename(exe), cwd=cwd, speaks_first=True)
    if r.returncode == 0:
        shutil.rmtree(cwd, ignore_errors=True)
    return r.returncode, (r.stdout.decode('utf-8', 'replace').replace('\r\n', '\n') +
                          r.stderr.decode('utf-8', 'replace')[-4000:])


if __name__ == '__main__':
    try:
        sys.exit(main(sys.argv[1:]))
    except kit.SetupError as e:
        print('wine_run: %s' % e, file=sys.stderr)
        sys.exit(2)
