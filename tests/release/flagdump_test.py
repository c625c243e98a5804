"""flagdump over a table of cases: saves from savegen (before and after a run,
for every program), hand-made windows whose every row is known, and the ways a
call can go wrong; then some of them with the Windows build under Wine (in a
copy of the template prefix), which must print what the native one prints.
Windows, rows, rules and the tables' rows come from tests/support/facts.ini.

  /usr/bin/python3 -m pytest tests/release/flagdump_test.py -k 'not windows and known-rows'
  /usr/bin/python3 -m pytest tests/release/flagdump_test.py -k windows     # needs ctest -R e2e.template once
"""

import dataclasses
import hashlib
import os
import re
import shutil
import tempfile

import pytest

import testkit as kit

FACTS = kit.Facts()
PROGRAMS = tuple(FACTS.programs)
FAMILY = re.compile(r'^  (.+): (\d+) of (\d+) set(?: \((\d+) missing\))?$', re.M)
TOTAL = re.compile(r'^total: (\d+) of (\d+) set \((\d+) %\)$', re.M)
TABLE_LINE = re.compile(r'^ *\d+  \S.* table row (\d+) \(skip rule \d+ [^)]*\), (set|not set)$', re.M)

# The program whose hand-made windows show every kind of line: it has a marker rule and a carry rule.
KNOWN = 'RAGO2CG'
W = FACTS.window(KNOWN)
ROWS = FACTS.rows(KNOWN)  # the first free row after the table
SET = FACTS.set_value(KNOWN)
CARRY_PREFIX, CARRY_ROW = FACTS.carry(KNOWN)
RULES = FACTS.skip_rules(KNOWN)


def value(first):
    """A value whose first byte is FIRST, the rest zero."""
    return bytes([first]) + bytes(W['value'] - 1)


def hexbytes(data):
    return ' '.join('%02x' % b for b in data)


def record(name, data):
    """A record as the game writes it: name bytes (leftovers after the NUL allowed), value bytes."""
    assert len(name) <= W['field'] and len(data) == W['value']
    return name.ljust(W['field'], b'\0') + data


def known_save(records):
    """The save with RECORDS from the window's first row, the header and a tail of the game's own around them."""
    return b'\xa5' * W['offset'] + b''.join(records).ljust(W['size'], b'\0') + b'\x5a' * 24


def family_of(name, rules):
    """The skip rule that takes a name first (its index), or None: as the facts describe the rules."""
    field = name.ljust(8, b'\0')
    for i, (prefix, marker) in enumerate(rules):
        if field.startswith(prefix.encode()) and (not marker or field[7:8] == b'_'):
            return i
    return None


def rule_text(i):
    prefix, marker = RULES[i]
    return 'skip rule %d "%s"%s' % (i + 1, prefix, " with '_' at byte 7" if marker else '')


def family_line(i, set_count, present, table):
    """The summary line of skip rule I when SET_COUNT of its PRESENT table rows hold the set value."""
    prefix, marker = RULES[i]
    rows = table.families[i]
    missing = ' \\(%d missing\\)' % (rows - present) if present < rows else ''
    return '^  %s%s: %d of %d set%s$' % (re.escape(prefix), " with '_' at byte 7" if marker else '', set_count,
                                         rows, missing)


# Every row of this window is known: each mark and the summary follow from the facts.
KNOWN_RECORDS = [
    (b'@END_PICT01', SET),              # 0: a table row of the first rule, set
    (b'@SYS_VOICE\0~x', value(5)),      # 1: kept at the first free row, leftovers too
    (b'@END_AB_9', value(1)),           # 2: '_' at byte 7: the marker rule drops it
    (b'@END_ABCD', value(1)),           # 3: no '_' at byte 7: an ordinary flag, kept
    (CARRY_PREFIX.encode(), value(7)),  # 4: its value goes to the carry rule's row
    (b'@END_07_1', SET),                # 5: a table row through the marker rule
    (b'XYZ', value(1)),                 # 6: no '@': the scan ends here
    (b'', bytes(W['value'])),           # 7: zero
    (b'@LATE', value(2)),               # 8: never read by a run
]
RAGO2_KNOWN = known_save([record(n, v) for n, v in KNOWN_RECORDS])
# Cut inside record 4's name field: its name whole, its value missing.
SHORT = W['offset'] + W['record'] * 4 + 20
# More flags to keep than free rows: every record of the window asks to be kept.
RAGO2_FULL = known_save([record(b'@KEEP%03d' % i, value(1)) for i in range(W['records'])])


def known_rows(t):
    first, marker = family_of(b'@END_PICT01', RULES), family_of(b'@END_07_1', RULES)
    sets = [(first == i) + (marker == i) for i in range(len(RULES))]
    return (
        r'^ +0  @END_PICT01 +%s  table row %d \(%s\), set$' % (hexbytes(SET), t.row_of[b'@END_PICT01'],
                                                                 re.escape(rule_text(first))),
        r'^ +1  @SYS_VOICE +%s  kept at row %d  \[after NUL: 7e 78\]$' % (hexbytes(value(5)), ROWS),
        r'^ +2  @END_AB_9 +%s  dropped \(%s\)$' % (hexbytes(value(1)), re.escape(rule_text(marker))),
        r'^ +3  @END_ABCD +%s  kept at row %d$' % (hexbytes(value(1)), ROWS + 1),
        r'^ +4  %s +%s  carry into row %d$' % (CARRY_PREFIX, hexbytes(value(7)), CARRY_ROW),
        r'^ +5  @END_07_1 +%s  table row %d \(%s\), set$' % (hexbytes(SET), t.row_of[b'@END_07_1'],
                                                               re.escape(rule_text(marker))),
        r"^---- the scan ends at row 6: its name does not start with '@' ----$",
        r"^ +6  XYZ +%s  beyond the scan's end$" % hexbytes(value(1)),
        r'^ +7  \(all zero\)$',
        r"^ +8  @LATE +%s  beyond the scan's end$" % hexbytes(value(2)),
        r'^ +9-%d  \(all zero\)$' % (W['records'] - 1),
        r'^scan: 6 records; 2 table rows, 1 dropped, 2 kept, 0 not kept, 1 carry into a row$',
        *(family_line(i, sets[i], sets[i], t) for i in range(len(RULES))),
        r'^  %s \(carry rule, .*\): 1 in the scan; a run writes %s to row %d$' % (CARRY_PREFIX, hexbytes(value(7)),
                                                                               CARRY_ROW),
        r'^total: 2 of %d set \(%d %%\)$' % (sum(t.families), 200 // sum(t.families)),
    )


@dataclasses.dataclass
class Case:
    name: str
    args: list                      # {file} is replaced by the fixture's path, {dir} by its folder
    file: object = None             # bytes, or ('savegen', NAME, verb) / ('expect', NAME)
    exit: int = 0
    out: tuple = ()                 # substrings stdout must hold
    out_re: object = ()             # patterns (multiline) stdout must match, or a function(table) giving them
    not_out: tuple = ()
    err: tuple = ()                 # substrings stderr must hold
    quiet: bool = False             # nothing on stdout (the error cases)


def cases():
    out = []
    for p in PROGRAMS:
        out.append(Case(
            'before-%s' % p, [p, '{file}'], ('savegen', p, 'realistic'),
            out=('%s: ' % p, 'the window lies whole in the file', 'kept at row', 'dropped (skip rule',
                 '[after NUL: 7e 6f 6c 64]', 'a run now: rewrites the window', "---- the scan ends at row")))
        out.append(Case(
            'after-%s' % p, [p, '{file}'], ('expect', p),
            out=('a run now: leaves the window as it is',),
            not_out=('not set', 'dropped (', 'not kept: no room')))
    fresh = FACTS.window('RAGOCG')
    empty = FACTS.window('YELDCG')
    out += [
        Case('known-rows', [KNOWN, '{file}'], RAGO2_KNOWN, out_re=known_rows),
        Case('no-room', [KNOWN, '{file}'], RAGO2_FULL,
             out=("---- the scan reached the window's end ----",),
             out_re=(r'^ +%d  @KEEP%03d +%s  not kept: no room$' % (W['records'] - 1, W['records'] - 1,
                                                                        hexbytes(value(1))),
                     r'^a run now: stops, %d flags to keep and only %d free rows$' % (W['records'],
                                                                                      W['records'] - ROWS),
                     r'^scan: %d records; 0 table rows, 0 dropped, %d kept, %d not kept, 0 carry into a row$'
                     % (W['records'], W['records'] - ROWS, ROWS))),
        Case('fresh-save', ['RAGOCG', '{file}'], ('savegen', 'RAGOCG', 'fresh'),
             out_re=lambda t: (r"^---- the scan ends at row 0: its name does not start with '@' ----$",
                               r'^ +0-%d  \(all zero\)$' % (fresh['records'] - 1),
                               r'^total: 0 of %d set \(0 %%\)$' % sum(t.of('RAGOCG').families))),
        Case('short-file', [KNOWN, '{file}'], RAGO2_KNOWN[:SHORT],
             out=("%d bytes; %d of the window's %d bytes are in it, the rest read as zero" % (
                 SHORT, SHORT - W['offset'], W['size']),),
             out_re=(r'^ +4  %s +%s  carry into row %d$' % (CARRY_PREFIX, hexbytes(bytes(W['value'])), CARRY_ROW),
                     r"^---- the scan ends at row 5: its name does not start with '@' ----$")),
        Case('empty-file', ['YELDCG', '{file}'], b'',
             out=("0 bytes; 0 of the window's %d bytes are in it" % empty['size'],),
             out_re=(r'^total: 0 of \d+ set \(0 %\)$',)),
        Case('help', ['--help'], exit=0, out=('usage: flagdump PROFILE FILE',) + PROGRAMS + ('never writes',)),
        Case('no-arguments', [], exit=2, quiet=True, err=('usage: flagdump PROFILE FILE',)),
        Case('one-argument', ['RAGOCG'], exit=2, quiet=True, err=('usage:',)),
        Case('unknown-program', ['NOPE', '{file}'], b'', exit=2, quiet=True,
             err=('no program called "NOPE"',) + PROGRAMS),
        Case('name-is-case-sensitive', ['rago2cg', '{file}'], b'', exit=2, quiet=True, err=('"rago2cg"',)),
        Case('missing-file', ['RAGOCG', '{dir}/absent.sav'], exit=2, quiet=True, err=('cannot open', 'absent.sav')),
        Case('a-folder', ['RAGOCG', '{dir}'], exit=2, quiet=True, err=('cannot read',)),
    ]
    return out


CASES = {c.name: c for c in cases()}
# The cases worth a Windows run: a full listing, a known window, and the failures.
WINE_CASES = ('before-RAGO2CG', 'after-PLORIXCG', 'known-rows', 'short-file', 'unknown-program', 'missing-file')
assert len(CARRY_PREFIX) < SHORT - W['offset'] - 4 * W['record'] < W['field']


# ---------------------------------------------------------------------------
# The tools, the table, and one run of a case.

@dataclasses.dataclass
class Tools:
    flagdump: str
    savegen: str


@pytest.fixture(scope='module')
def tools(native_build):
    found = Tools(str(native_build / 'flagdump' / 'flagdump'), str(native_build / 'tests' / 'savegen'))
    for path in (found.flagdump, found.savegen):
        if not shutil.which(path):
            pytest.fail('%s is not built: cmake --preset native && cmake --build --preset native' % path)
    return found


@dataclasses.dataclass
class Table:
    names: list           # the table's rows, in row order
    row_of: dict          # name -> row
    families: list        # rows each skip rule takes first, in the rules' order
    of: object            # the Table of another program


def write_fixture(source, path, savegen):
    """Writes the case's file to PATH; its bytes, or None where the case has no file."""
    if source is None:
        return None
    if isinstance(source, bytes):
        path.write_bytes(source)
    elif source[0] == 'savegen':
        kit.savegen(savegen, source[1], source[2], str(path))
    else:
        before = path.with_name('before-' + path.name)
        kit.savegen(savegen, source[1], 'realistic', str(before))
        kit.savegen(savegen, source[1], 'expect', str(before), str(path))
    return path.read_bytes()


@pytest.fixture(scope='module')
def table():
    """The Table of KNOWN (and, through .of, of any program): the facts' list of its rows."""
    tables = {}

    def of(name):
        if name not in tables:
            names = [n.encode('ascii') for n in FACTS.table(name)]
            families = [0] * len(FACTS.skip_rules(name))
            for n in names:
                family = family_of(n, FACTS.skip_rules(name))
                if family is not None:
                    families[family] += 1
            tables[name] = Table(names, {n: i for i, n in enumerate(names)}, families, of)
        return tables[name]
    return of(KNOWN)


@dataclasses.dataclass
class Run:
    words: list
    code: int
    out: str
    err: str
    raw: bytes   # stdout as printed
    data: bytes  # the file's bytes before the run, or None


def run_case(case, tools, folder, file_word=None, dir_word=None):
    """Writes the case's file into FOLDER and runs flagdump on it there."""
    path = folder / 'case.sav'
    data = write_fixture(case.file, path, tools.savegen)
    words = [a.format(file=file_word or path, dir=dir_word or folder) for a in case.args]
    r = kit.run_tool([tools.flagdump] + words, timeout=60, cwd=str(folder))
    run = Run(words, r.returncode, r.stdout.decode('utf-8', 'replace'), r.stderr.decode('utf-8', 'replace'),
              r.stdout, data)
    # Shown when the test fails.
    print('flagdump %s\nexit %d\nstderr: %s\nstdout:\n%s' % (' '.join(run.words), run.code, run.err, run.out))
    return run


def digest(data):
    return None if data is None else hashlib.sha256(data).hexdigest()


@pytest.mark.parametrize('case', CASES.values(), ids=CASES)
def test_flagdump(case, tools, table, tmp_path):
    """Exit status, the lines stdout and stderr must and must not hold, and the file left as it was."""
    r = run_case(case, tools, tmp_path)
    patterns = case.out_re(table) if callable(case.out_re) else case.out_re
    seen = {
        'exit': r.code,
        'stdout lacks': [s for s in case.out if s not in r.out],
        'stdout has no line like': [p for p in patterns if not re.search(p, r.out, re.M)],
        'stdout holds': [s for s in case.not_out if s in r.out],
        'stderr lacks': [s for s in case.err if s not in r.err],
        'stdout on a failure': r.out if case.quiet else '',
        'stderr on success': r.err[:200] if case.exit == 0 else '',
        'stdout is ASCII': r.out.isascii(),
        'sha256 of the file after': digest((tmp_path / 'case.sav').read_bytes() if r.data is not None else None),
    }
    assert seen == {'exit': case.exit, 'stdout lacks': [], 'stdout has no line like': [], 'stdout holds': [],
                    'stderr lacks': [], 'stdout on a failure': '', 'stderr on success': '', 'stdout is ASCII': True,
                    'sha256 of the file after': digest(r.data)}


def summary(out):
    """([(family, set, rows, missing)], (set, rows, percent)) of flagdump's summary."""
    total = TOTAL.search(out)
    return FAMILY.findall(out), total and tuple(int(x) for x in total.groups())


@pytest.mark.parametrize('when', ['before', 'after'])
@pytest.mark.parametrize('program', PROGRAMS)
def test_summary_adds_up(program, when, tools, table, tmp_path):
    """The families are the facts' rules over the table, they add up to the total, and the
    listing's set table rows (each row once, its first record) are the ones the total counts."""
    r = run_case(CASES['%s-%s' % (when, program)], tools, tmp_path)
    families, total = summary(r.out)
    assert families and total, 'no family lines or total line'
    listed = {}
    for row, state in TABLE_LINE.findall(r.out):
        listed.setdefault(row, state)
    seen = {'rows per family': [int(f[2]) for f in families],
            'families\' set rows, rows': (sum(int(f[1]) for f in families), sum(int(f[2]) for f in families)),
            'set table rows the listing shows': sum(s == 'set' for s in listed.values())}
    assert seen == {'rows per family': table.of(program).families, 'families\' set rows, rows': total[:2],
                    'set table rows the listing shows': total[0]}


@pytest.mark.parametrize('program', PROGRAMS)
def test_summary_before_a_run(program, tools, tmp_path):
    """A realistic save before a run: some extras set, not every family whole."""
    families, total = summary(run_case(CASES['before-' + program], tools, tmp_path).out)
    assert total and total[0] > 0, 'nothing set in a realistic save: %s' % (total,)
    assert not all(f[1] == f[2] and not f[3] for f in families), 'every family whole before a run: %s' % families


@pytest.mark.parametrize('program', PROGRAMS)
def test_summary_after_a_run(program, tools, tmp_path):
    """After a run: every family whole, 100 %."""
    families, total = summary(run_case(CASES['after-' + program], tools, tmp_path).out)
    assert families and all(f[1] == f[2] and not f[3] for f in families), 'not every family whole: %s' % families
    assert total and total[2] == 100, 'total: %s' % (total,)


# ---------------------------------------------------------------------------
# The Windows build, under Wine.

@pytest.fixture(scope='module')
def wine(native_build):
    """The environment of a prefix of its own, copied from the template beside it (to hard-link into it)."""
    template = kit.template_in(native_build)
    kit.become_subreaper()
    prefix = tempfile.mkdtemp(prefix='flagdump-prefix-', dir=os.path.dirname(template))
    env = kit.wine_env(prefix)
    try:
        kit.copy_template(str(template), prefix)
        yield env
    except kit.SetupError as e:
        pytest.fail(str(e))
    finally:
        stuck = kit.end_prefix(prefix, env)
        shutil.rmtree(prefix, ignore_errors=True)
    assert not stuck, 'processes would not end: %s' % stuck


def first_diff(a, b):
    la, lb = a.decode('utf-8', 'replace').splitlines(), b.decode('utf-8', 'replace').splitlines()
    for i in range(max(len(la), len(lb))):
        x = la[i] if i < len(la) else '<none>'
        y = lb[i] if i < len(lb) else '<none>'
        if x != y:
            return 'line %d native: %s\nline %d wine:   %s' % (i + 1, x, i + 1, y)
    return '(line ends only)'


@pytest.mark.parametrize('name', WINE_CASES)
def test_windows_prints_what_native_prints(name, tools, wine, dist, tmp_path):
    """The same words, relative paths (the output names the file as it was given), the same exit and stdout."""
    exe = dist / 'i686' / 'FLAGDUMP.EXE'
    if not exe.is_file():
        pytest.fail('%s is missing: run scripts/build' % exe)
    native = run_case(CASES[name], tools, tmp_path, file_word='case.sav', dir_word='.')
    r = kit.run_wine_program(kit.wine_command(str(exe)) + native.words, env=wine, timeout=120, cwd=str(tmp_path))
    raw = r.stdout.replace(b'\r\n', b'\n')
    assert r.returncode == native.code, 'exit %d under Wine, %d natively' % (r.returncode, native.code)
    if raw != native.raw:  # not an assert: pytest would diff the whole listing
        pytest.fail('stdout differs from the native one:\n%s' % first_diff(native.raw, raw))
