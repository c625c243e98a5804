#!/usr/bin/python3
"""Runs flagdump over a table of cases: saves from savegen (before and after a
run, for every program), hand-made windows whose every row is known, and the
ways a call can go wrong. Standard library only.

  flagdump_test.py --flagdump FLAGDUMP --savegen SAVEGEN [--wine-exe FLAGDUMP.EXE --template PREFIX]

With --wine-exe it runs some of the cases with the Windows build under Wine
instead (in a copy of the template prefix), which must print what the native
one prints.
Exit status: 0 pass, 1 fail, 2 set-up error.
"""

import argparse
import dataclasses
import hashlib
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
import testkit as kit  # noqa: E402

PROGRAMS = tuple(kit.Facts().programs)
FAMILY = re.compile(r'^  (.+): (\d+) of (\d+) set(?: \((\d+) missing\))?$', re.M)
TOTAL = re.compile(r'^total: (\d+) of (\d+) set \((\d+) %\)$', re.M)
TABLE_LINE = re.compile(r'^ *\d+  \S.* table row (\d+) \(skip rule \d+ [^)]*\), (set|not set)$', re.M)


def record(name, value, size=32, field=28):
    """A record as the game writes it: name bytes (leftovers after the NUL allowed), value bytes."""
    assert len(name) <= field and len(value) == size - field
    return name.ljust(field, b'\0') + value


def rago2_window(records):
    """RAGO2CG's save: the window at byte 14, 512 wide records, then 24 bytes of the game's own."""
    window = b''.join(records).ljust(512 * 32, b'\0')
    return b'\xa5' * 14 + window + b'\x5a' * 24


# Every row of this window is known: each mark and the summary follow from RAGO2CG's profile.
RAGO2_KNOWN = rago2_window([
    record(b'@END_PICT01', b'\x00\x00\x01\x00'),          # 0: table row 0, set
    record(b'@SYS_VOICE\0~x', b'\x05\x00\x00\x00'),       # 1: carried to the first free row, leftovers kept
    record(b'@END_AB_9', b'\x01\x00\x00\x00'),            # 2: '_' at byte 7: the marker rule drops it
    record(b'@END_ABCD', b'\x01\x00\x00\x00'),            # 3: no '_' at byte 7: an ordinary flag, carried
    record(b'@CHK_QXM_END', b'\x07\x00\x00\x00'),         # 4: its value goes to table row 114
    record(b'@END_07_1', b'\x00\x00\x01\x00'),            # 5: table row 115 through the marker rule
    record(b'XYZ', b'\x01\x00\x00\x00'),                  # 6: no '@': the scan ends here
    record(b'', b'\x00\x00\x00\x00'),                     # 7: zero
    record(b'@LATE', b'\x02\x00\x00\x00'),                # 8: never read by a run
])

# More flags to keep than free rows: every one of the 512 records asks to be carried.
RAGO2_FULL = rago2_window([record(b'@KEEP%03d' % i, b'\x01\x00\x00\x00') for i in range(512)])


@dataclasses.dataclass
class Case:
    name: str
    args: list                      # {file} is replaced by the fixture's path
    file: object = None             # bytes, or ('savegen', NAME, verb) / ('expect', NAME)
    exit: int = 0
    out: tuple = ()                 # substrings stdout must hold
    out_re: tuple = ()              # patterns (multiline) stdout must match
    not_out: tuple = ()
    err: tuple = ()                 # substrings stderr must hold
    quiet: bool = False             # nothing on stdout (the error cases)
    check: object = None            # function(stdout) -> list of problems


def summary_problems(out, complete):
    """The families add up to the total; after a run every one is whole, before it not."""
    problems = []
    families = FAMILY.findall(out)
    total = TOTAL.search(out)
    if not families or not total:
        return ['no family lines or total line']
    set_sum = sum(int(f[1]) for f in families)
    rows_sum = sum(int(f[2]) for f in families)
    if (set_sum, rows_sum) != (int(total.group(1)), int(total.group(2))):
        problems.append('families add up to %d of %d, total says %s of %s' % (set_sum, rows_sum, *total.groups()[:2]))
    # The listing's set table rows are the ones the summary counts (each row once, first record).
    listed = {}
    for row, state in TABLE_LINE.findall(out):
        listed.setdefault(row, state)
    if sum(1 for s in listed.values() if s == 'set') != int(total.group(1)):
        problems.append('listing shows %d set table rows, total says %s' % (
            sum(1 for s in listed.values() if s == 'set'), total.group(1)))
    whole = all(f[1] == f[2] and not f[3] for f in families)
    if complete and not (whole and total.group(3) == '100'):
        problems.append('after a run not every family is whole: %s' % families)
    if not complete and (whole or int(total.group(1)) == 0):
        problems.append('a realistic save before a run shows %s set' % total.group(0))
    return problems


def cases():
    out = []
    for p in PROGRAMS:
        out.append(Case(
            'before %s' % p, [p, '{file}'], ('savegen', p, 'realistic'),
            out=('%s: ' % p, 'the window lies whole in the file', 'carried to row', 'dropped (skip rule',
                 '[after NUL: 7e 6f 6c 64]', 'a run now: rewrites the window', "---- the scan ends at row"),
            check=lambda o: summary_problems(o, complete=False)))
        out.append(Case(
            'after %s' % p, [p, '{file}'], ('expect', p),
            out=('a run now: leaves the window as it is',),
            not_out=('not set', 'dropped (', 'not carried: no room'),
            check=lambda o: summary_problems(o, complete=True)))
    out += [
        Case('known rows', ['RAGO2CG', '{file}'], RAGO2_KNOWN,
             out_re=(
                 r'^ +0  @END_PICT01 +00 00 01 00  table row 0 \(skip rule 1 "@END_PICT"\), set$',
                 r'^ +1  @SYS_VOICE +05 00 00 00  carried to row 125  \[after NUL: 7e 78\]$',
                 r'^ +2  @END_AB_9 +01 00 00 00  dropped \(skip rule 3 "@END_" with \'_\' at byte 7\)$',
                 r'^ +3  @END_ABCD +01 00 00 00  carried to row 126$',
                 r'^ +4  @CHK_QXM_END +07 00 00 00  carry into row 114$',
                 r'^ +5  @END_07_1 +00 00 01 00  table row 115 \(skip rule 3 "@END_" with \'_\' at byte 7\), set$',
                 r"^---- the scan ends at row 6: its name does not start with '@' ----$",
                 r"^ +6  XYZ +01 00 00 00  beyond the scan's end$",
                 r'^ +7  \(all zero\)$',
                 r"^ +8  @LATE +02 00 00 00  beyond the scan's end$",
                 r'^ +9-511  \(all zero\)$',
                 r'^scan: 6 records; 2 table rows, 1 dropped, 2 carried, 0 not carried, 1 carry into a row$',
                 r'^  @END_PICT: 1 of 103 set \(102 missing\)$',
                 r'^  @END_OKAZ: 0 of 11 set \(11 missing\)$',
                 r"^  @END_ with '_' at byte 7: 1 of 10 set \(9 missing\)$",
                 r'^  @CHK_QXM_END \(carry rule, .*\): 1 in the scan; a run writes 07 00 00 00 to row 114$',
                 r'^total: 2 of 124 set \(1 %\)$',
             )),
        Case('no room', ['RAGO2CG', '{file}'], RAGO2_FULL,
             out=("---- the scan reached the window's end ----",),
             out_re=(r'^ +511  @KEEP511 +01 00 00 00  not carried: no room$',
                     r'^a run now: stops, 512 flags to keep and only 387 free rows$',
                     r'^scan: 512 records; 0 table rows, 0 dropped, 387 carried, 125 not carried, 0 carry into a row$')),
        Case('fresh save', ['RAGOCG', '{file}'], ('savegen', 'RAGOCG', 'fresh'),
             out_re=(r"^---- the scan ends at row 0: its name does not start with '@' ----$",
                     r'^ +0-127  \(all zero\)$', r'^total: 0 of 87 set \(0 %\)$')),
        Case('short file', ['RAGO2CG', '{file}'], RAGO2_KNOWN[:14 + 32 * 4 + 20],
             out=('162 bytes; 148 of the window\'s 16384 bytes are in it, the rest read as zero',),
             out_re=(r'^ +4  @CHK_QXM_END +00 00 00 00  carry into row 114$',
                     r"^---- the scan ends at row 5: its name does not start with '@' ----$")),
        Case('empty file', ['YELDCG', '{file}'], b'',
             out=("0 bytes; 0 of the window's 16384 bytes are in it",),
             out_re=(r'^total: 0 of \d+ set \(0 %\)$',)),
        Case('help', ['--help'], exit=0, out=('usage: flagdump PROFILE FILE',) + PROGRAMS + ('never writes',)),
        Case('no arguments', [], exit=2, quiet=True, err=('usage: flagdump PROFILE FILE',)),
        Case('one argument', ['RAGOCG'], exit=2, quiet=True, err=('usage:',)),
        Case('unknown program', ['NOPE', '{file}'], b'', exit=2, quiet=True,
             err=('no program called "NOPE"',) + PROGRAMS),
        Case('name is case-sensitive', ['rago2cg', '{file}'], b'', exit=2, quiet=True, err=('"rago2cg"',)),
        Case('missing file', ['RAGOCG', '{dir}/absent.sav'], exit=2, quiet=True, err=('cannot open', 'absent.sav')),
        Case('a folder', ['RAGOCG', '{dir}'], exit=2, quiet=True, err=('cannot read',)),
    ]
    return out


def run(args, cwd=None, env=None, timeout=60):
    r = kit.run_tool(args, env=env, timeout=timeout, cwd=cwd)
    return r.returncode, r.stdout.decode('utf-8', 'replace'), r.stderr.decode('utf-8', 'replace'), r.stdout


def make_fixture(source, path, savegen, work):
    if source is None:
        return None
    if isinstance(source, bytes):
        data = source
    elif source[0] == 'savegen':
        kit.savegen(savegen, source[1], source[2], path)
        with open(path, 'rb') as f:
            return f.read()
    else:
        before = os.path.join(work, 'before-' + os.path.basename(path))
        kit.savegen(savegen, source[1], 'realistic', before)
        kit.savegen(savegen, source[1], 'expect', before, path)
        with open(path, 'rb') as f:
            return f.read()
    with open(path, 'wb') as f:
        f.write(data)
    return data


def check_case(case, code, out, err, data_before, path):
    problems = []
    if code != case.exit:
        problems.append('exit %d, expected %d' % (code, case.exit))
    for s in case.out:
        if s not in out:
            problems.append('stdout lacks %r' % s)
    for pattern in case.out_re:
        if not re.search(pattern, out, re.M):
            problems.append('stdout has no line like %r' % pattern)
    for s in case.not_out:
        if s in out:
            problems.append('stdout holds %r' % s)
    for s in case.err:
        if s not in err:
            problems.append('stderr lacks %r' % s)
    if case.quiet and out:
        problems.append('stdout not empty on failure')
    if case.exit == 0 and err:
        problems.append('stderr not empty: %r' % err[:200])
    if not out.isascii():
        problems.append('stdout is not ASCII')
    if case.check and code == 0:
        problems += case.check(out)
    if data_before is not None:
        with open(path, 'rb') as f:
            if hashlib.sha256(f.read()).digest() != hashlib.sha256(data_before).digest():
                problems.append('the file changed')
    return problems


def wine_cases(all_cases):
    """The cases worth a Windows run: a full listing, a known window, and the failures."""
    wanted = ('before RAGO2CG', 'after PLORIXCG', 'known rows', 'short file', 'unknown program', 'missing file')
    return [c for c in all_cases if c.name in wanted]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--flagdump', required=True)
    parser.add_argument('--savegen', required=True)
    parser.add_argument('--wine-exe')
    parser.add_argument('--template', help='the Wine prefix to copy (with --wine-exe)')
    args = parser.parse_args(argv)
    if args.wine_exe and not args.template:
        parser.error('--wine-exe needs --template')
    args.flagdump, args.savegen = os.path.abspath(args.flagdump), os.path.abspath(args.savegen)
    work = tempfile.mkdtemp(prefix='flagdump-test-')
    failed = passed = 0
    prefix = None
    kit.become_subreaper()
    try:
        all_cases = cases()
        native = {}
        for i, case in enumerate(all_cases):
            path = os.path.join(work, 'case%02d.sav' % i)
            data = make_fixture(case.file, path, args.savegen, work)
            words = [a.format(file=path, dir=work) for a in case.args]
            native[case.name] = words
            if args.wine_exe:
                continue  # the native cases are their own test
            code, out, err, _ = run([args.flagdump] + words)
            problems = check_case(case, code, out, err, data, path)
            if problems:
                failed += 1
                print('FAIL: %s: %s' % (case.name, '; '.join(problems)))
                print('  flagdump %s\n  stderr: %s' % (' '.join(words), err.strip()))
            else:
                passed += 1
                print('ok: %s' % case.name)

        if args.wine_exe:
            # Same words, relative paths: the output names the file as it was given.
            # Beside the template, so the copy can hard-link into it.
            prefix = tempfile.mkdtemp(prefix='flagdump-prefix-', dir=os.path.dirname(os.path.abspath(args.template)))
            env = kit.wine_env(prefix)
            kit.copy_template(args.template, prefix)
            for case in wine_cases(all_cases):
                words = native[case.name]
                words = [os.path.basename(w) if w.startswith(work) else w for w in words]
                ncode, _, _, nraw = run([args.flagdump] + words, cwd=work)
                r = kit.run_wine_program(['wine', os.path.abspath(args.wine_exe)] + words, env=env, timeout=120,
                                         cwd=work)
                wcode, wraw = r.returncode, r.stdout.replace(b'\r\n', b'\n')
                problems = []
                if wcode != ncode:
                    problems.append('exit %d under Wine, %d natively' % (wcode, ncode))
                if wraw != nraw:
                    problems.append('stdout differs from the native one:\n%s' % first_diff(nraw, wraw))
                if problems:
                    failed += 1
                    print('FAIL: wine %s: %s' % (case.name, '; '.join(problems)))
                else:
                    passed += 1
                    print('ok: wine %s' % case.name)
    except kit.SetupError as e:
        print('ERROR: %s' % e)
        return 2
    finally:
        if prefix:
            stuck = kit.end_prefix(prefix, kit.wine_env(prefix))
            if stuck:
                print('FAIL: processes would not end: %s' % stuck)
                failed += 1
            shutil.rmtree(prefix, ignore_errors=True)
        shutil.rmtree(work, ignore_errors=True)
    print('%d passed, %d failed' % (passed, failed))
    return 1 if failed else 0


def first_diff(a, b):
    la, lb = a.decode('utf-8', 'replace').splitlines(), b.decode('utf-8', 'replace').splitlines()
    for i in range(max(len(la), len(lb))):
        x = la[i] if i < len(la) else '<none>'
        y = lb[i] if i < len(lb) else '<none>'
        if x != y:
            return '  line %d native: %s\n  line %d wine:   %s' % (i + 1, x, i + 1, y)
    return '  (line ends only)'


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
