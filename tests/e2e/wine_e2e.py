#!/usr/bin/python3
"""The Wine cases: the real programs under Wine, headless, and what only they
can show. The merge's correctness is the native tests' job. Here it is
platform_win32.cpp and WinMain on a real Windows API: the exit code; every
dialog's caption, text and style in the relay trace of MessageBoxW, its text as
Wine's message box drew it, and its caption and text on the screen, on a
Japanese Windows and (a few cases of every program) on a Western one, code page
1252; the real INI lookup from the Windows folder, its cut of a long value and
its reading of a UTF-16 or UTF-8 INI; paths whose Shift_JIS characters end in
the byte 0x5C; the current-folder fallback; and the real file calls: the save
rewritten, the backup of the old save beside it, no temporary file left behind,
a save Wine may not open left as it was, and whatever else holds the
temporary's name (a link to the game's executable, to a file outside the
folder, to nothing) left as it was, as in a folder that refuses removal; and in
the relay trace of a completed run the kernel calls that put the window and the
new file on the disk (durable_calls.py).

This module is their one import and the commands of the front: the cases as
a table (case_table.py), one run of a case in a session of the test kit
(case_run.py), how a run is held against its case (case_verdict.py), the front
of scripts/try (try_front.py), the readmes in Wine's Notepad
(notepad_shots.py) and the picture of every dialog (dialog_shots.py). e2e_test.py is the test over the cases (pytest), scripts/try
the front that runs one to watch:
  wine_e2e.py try NAME [CASE] [LANG] --dist D --probe P --savegen S --template T --flagdump F --out DIR
  wine_e2e.py cases NAME         the cases of one program, one a line
  wine_e2e.py groups ARCH.. -- NAME..
                                 each build and program with the count of its groups (case_groups.py),
                                 then each group's measured seconds
  wine_e2e.py record-times DIR.. the seconds the runs in DIR.. measured, into case_times.txt
  wine_e2e.py notepad-shots ZIP TEMPLATE PROBE OUT WORK
                                 both readmes of the zip in Wine's Notepad, each locale:
                                 OUT/readme[-en]-{ja,c}.png
  wine_e2e.py dialog-shots DIST TEMPLATE PROBE SAVEGEN OUT WORK [--all]
                                 a picture of each dialog that has none in OUT or
                                 shows another text (of every one with --all), and
                                 OUT/shots.ini (scripts/dialog-shots)
"""

import argparse
import os
import signal
import sys

from case_table import *  # noqa: F401,F403
from case_groups import *  # noqa: F401,F403
from case_verdict import *  # noqa: F401,F403
from case_run import *  # noqa: F401,F403
from try_front import *  # noqa: F401,F403
from notepad_shots import *  # noqa: F401,F403
from dialog_shots import dialog_shots


def main(argv):
    for stream in (sys.stdout, sys.stderr):
        stream.reconfigure(encoding='utf-8', errors='backslashreplace')
    if len(argv) == 6 and argv[0] == 'notepad-shots':
        kit.become_subreaper()
        try:
            for shot in notepad_shots(*[os.path.abspath(a) for a in argv[1:]]):
                print(shot)
        except kit.SetupError as e:
            print('notepad-shots: %s' % e, file=sys.stderr)
            return 2
        return 0
    if len(argv) in (7, 8) and argv[0] == 'dialog-shots' and argv[7:] in ([], ['--all']):
        kit.become_subreaper()
        try:
            kit.check_locale()
            taken = dialog_shots(*[os.path.abspath(a) for a in argv[1:7]], every=argv[7:] == ['--all'])
        except kit.SetupError as e:
            print('dialog-shots: %s' % e, file=sys.stderr)
            return 2
        print('dialog-shots: %s' % ('took %s' % ' '.join(taken) if taken else 'every picture is current'))
        return 0
    if argv[:1] == ['groups'] and '--' in argv:
        arches, names = argv[1:argv.index('--')], argv[argv.index('--') + 1:]
        facts, times = kit.Facts(), read_times()
        for arch in arches:
            for name in names:
                # A program the facts lack gets one group, whose cases fail naming what is missing.
                cases = [(c, lang) for lang in kit.CODE_PAGES for c, _ in cases_of(facts, name, lang)] \
                    if name == RESTORE or name in facts.programs else [None]
                ids = [case_id(arch, name, *c) for c in cases if c]
                seconds, langs = seconds_of(ids, times), [c[1] for c in cases if c]
                n = locale_group_count(seconds, langs) or 1
                print(arch, name, n, *['%.1f' % sum(seconds[i] for i in g) for g in locale_groups(seconds, langs, n)])
        return 0
    if len(argv) >= 2 and argv[0] == 'record-times':
        found = measured_in(argv[1:])
        write_times(found)
        print('%d cases measured, in %s' % (len(found), TIMES_FILE))
        return 0
    if len(argv) == 2 and argv[0] == 'cases':
        try:
            facts = kit.Facts()
            for lang in kit.CODE_PAGES:
                for name, case in cases_of(facts, argv[1], lang):
                    print(name if lang == kit.JAPANESE else '%s %s' % (name, lang))
        except kit.SetupError as e:
            print(e, file=sys.stderr)
            return 2
        return 0
    parser = argparse.ArgumentParser(description='One Wine case of one program, to watch (scripts/try).')
    parser.add_argument('verb', choices=['try'])
    parser.add_argument('name')
    parser.add_argument('case', nargs='?', default='completed')
    parser.add_argument('lang', nargs='?', default=kit.JAPANESE, choices=list(kit.CODE_PAGES))
    for key in ('dist', 'probe', 'savegen', 'template', 'flagdump', 'out', 'work'):
        parser.add_argument('--' + key, required=True)
    args = parser.parse_args(argv)
    for key in ('dist', 'probe', 'savegen', 'template', 'flagdump', 'out', 'work'):
        setattr(args, key, os.path.abspath(getattr(args, key)))
    kit.become_subreaper()
    for sig in (signal.SIGTERM, signal.SIGHUP):  # the session still ends every process it started
        signal.signal(sig, signal.default_int_handler)
    try:
        kit.check_locale()
        return try_case(args)
    except (kit.SetupError, Skipped) as e:
        print('try: %s' % e, file=sys.stderr)
        return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
