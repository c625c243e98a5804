#!/usr/bin/python3
"""The real programs under Wine, headless: what only they can show. The merge's
correctness is the native tests' job. Here it is platform_win32.cpp and WinMain
on a real Windows API: the exit code; every dialog's caption, text and style in
the relay trace of MessageBoxW, its text as Wine's message box drew it, and its
caption and text on the screen, on a Japanese Windows and (a few cases of every
program) on a Western one, code page 1252; the real INI lookup from the Windows
folder and its cut of a long value; paths whose Shift_JIS characters end in the
byte 0x5C; the current-folder fallback; and the real file calls: the save
rewritten, the backup of the old save beside it, no temporary file left behind,
and whatever else holds the temporary's name (a link to the game's executable,
to a file outside the folder, to nothing) left as it was, as in a folder that
refuses removal; and in the relay trace of a completed run the kernel calls
that put the window and the new file on the disk (durable_calls.py).

One test per build: a prefix per locale (copied from its template), each with
its Xvfb and wineserver; the cases run in sequence, each printing PASS or FAIL
with its name.
  b=build/native/tests
  tests/e2e/wine_e2e.py --build i686 --dist dist --probe $b/e2e/dlgprobe.exe --savegen $b/savegen \\
      --template $b/e2e/prefix-template --work $b/e2e/i686 [--only RAGOCG.completed ...] [--keep]
A case on the Western Windows is named with its code page (RAGOCG.completed-cp1252)
and runs in WORK/western, in a prefix of its own made under LANG=C.UTF-8 (the
template beside the Japanese one: prefix-template-C.UTF-8).
A failing case keeps its folder (program.err holds the relay and +msgbox traces,
probe.out what the screen showed, shot.png the screen) and the prefixes.
Exit status: 0 pass, 1 fail, 2 set-up error.
"""

import argparse
import dataclasses
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
import testkit as kit  # noqa: E402
import durable_calls  # noqa: E402

# ---------------------------------------------------------------------------
# The cases. A row is the world before the run, the answers given, and what must
# hold afterwards. `checked` / `creating` override the outcome for a program with
# a game check / one that creates a missing save.

OK_DONE = (('confirm', 'ok'), ('done', 'ok'))


@dataclasses.dataclass(frozen=True)
class Case:
    ini: bool = True                # TAVILOJP.INI names save_dir (after a decoy section)
    save: bool = True               # save_dir holds a realistic save before the run
    game_exe: bool = True           # a checked game's executable lies in save_dir
    cwd: str = 'decoy'              # where the program starts: 'decoy' or 'save' (save_dir)
    save_dir: str = 'C:\\games\\{name}'
    dialogs: tuple = OK_DONE        # (text key, answer) in the order they must appear
    exit: int = 0
    result: str = 'merged'          # the save afterwards: merged, unchanged, absent, fresh-merged
    checked: dict = None
    creating: dict = None
    programs: str = 'all'           # run for: all, checked (has a game check), creating (makes a missing save)
    backup: bool = True             # a merged save has NAME.bak beside it afterwards
    leftover: str = None            # NAME.tmp before the run, a symbolic link to: exe, outside, nowhere
    append_only: bool = False       # save_dir refuses removal and renaming away (chattr +a) during the run
    temporary: str = None           # NAME.tmp the run made and could not remove: copy (of the save), fresh


CASES = {
    'completed': Case(),
    'cancel': Case(dialogs=(('confirm', 'cancel'),), exit=1, result='unchanged'),
    'no-ini': Case(ini=False, cwd='save'),
    'missing-save': Case(save=False, dialogs=(('confirm', 'ok'), ('open', 'ok')), exit=1, result='absent',
                         creating=dict(dialogs=OK_DONE, exit=0, result='fresh-merged')),
    'missing-exe': Case(game_exe=False,
                        checked=dict(dialogs=(('confirm', 'ok'), ('folder', 'ok')), exit=1, result='unchanged')),
    # Neither game nor save: a checked game must not create a save in a folder that is not the game's.
    'not-game-folder': Case(save=False, game_exe=False, dialogs=(('confirm', 'ok'), ('open', 'ok')), exit=1,
                            result='absent', checked=dict(dialogs=(('confirm', 'ok'), ('folder', 'ok')))),
    # 301 characters: the INI lookup cuts it to 259, which must stop the run, not name another file.
    'too-long-dir': Case(save_dir='C:\\deep\\' + '\\'.join(['d' * 48] * 6),
                         dialogs=(('confirm', 'ok'), ('too-long', 'ok')), exit=1, result='unchanged'),
    # 表 and ソ end in byte 0x5C, the path separator, in code page 932.
    'sjis-dir': Case(save_dir='C:\\ゲーム\\表示ソフト'),
    # Under Wine a removal follows a link and deletes its target: a run passes over
    # whatever holds the temporary's name and removes only what it made.
    'leftover-link-to-exe': Case(leftover='exe', programs='checked'),
    'leftover-link-to-exe-missing-save': Case(leftover='exe', save=False, programs='creating',
                                              dialogs=OK_DONE, result='fresh-merged'),
    'leftover-link-outside': Case(leftover='outside'),
    # A dangling link looks absent yet takes the name: the run makes no copy rather than guess.
    'leftover-dangling-link': Case(leftover='nowhere', backup=False),
    'leftover-dangling-link-missing-save': Case(leftover='nowhere', save=False, programs='creating',
                                                dialogs=(('confirm', 'ok'), ('create', 'ok'), ('open', 'ok')),
                                                exit=1, result='absent'),
    'append-only-folder': Case(append_only=True, backup=False, temporary='copy'),
    'append-only-folder-missing-save': Case(append_only=True, save=False, programs='creating',
                                            dialogs=(('confirm', 'ok'), ('create', 'ok'), ('open', 'ok')),
                                            exit=1, result='absent', temporary='fresh'),
}

# Also run on a Western Windows (code page 1252), where only the conversion from
# code page 932 keeps the dialogs readable: the completed run, the cancel and the
# failure dialogs every program can show there.
WESTERN_CASES = ('completed', 'cancel', 'missing-save', 'missing-exe', 'too-long-dir')

DECOY_DIR = 'C:\\decoy'
OUTSIDE_FILE = 'keep.dat'  # in DECOY_DIR: what a leftover link outside the save's folder names
OUTSIDE_BYTES = b'not the game\'s, not the program\'s'
DECOY_SECTION = 'DECOY_SEC'
BUTTONS = {'ok': 1, 'cancel': 2}
PROBE_EXITS = {0: 'answered', 3: 'no dialog came in time', 4: 'the button is not shown',
               5: 'the dialog stayed after its button was pressed'}
EXE_BYTES = b'MZ' + bytes(126)
WORK_MARK = '.wine-e2e-work'  # only a folder holding it is ever emptied


def program_cases(p):
    """The cases of one program, each run once: without a game check, a missing
    executable changes nothing, so those rows would repeat another row's run."""
    out = []
    for name, case in CASES.items():
        if not p['exe'] and not case.game_exe:
            continue
        if (case.programs == 'checked' and not p['exe']) or (case.programs == 'creating' and not p['fresh_size']):
            continue
        if p['fresh_size'] and case.creating:
            case = dataclasses.replace(case, **case.creating)
        if p['exe'] and case.checked:
            case = dataclasses.replace(case, **case.checked)
        out.append((name, case))
    return out


# ---------------------------------------------------------------------------
# Bounds, in seconds

T_XVFB = 10       # Xvfb to give its display
T_WARM = 60       # the first Wine process of the new prefix (services, desktop)
T_DIALOG = 20     # a dialog to appear, and an answered one to go
T_EXIT = 20       # the program to end after its last dialog
T_GRACE = 2       # the probe to finish once the program has ended
T_CASE = 60       # one case, start to verdict
T_BUILD = 420     # every case of one build; CTest's limit lies above it
POLL = 0.02


class Interrupted(Exception):
    pass


class Skipped(Exception):
    """The case cannot be set up on this machine; says why."""


def on_signal(signum, _frame):
    raise Interrupted('signal %d' % signum)


# ---------------------------------------------------------------------------
# What the run showed

def unescape_relay(s, wide):
    """Wine's debugstr: printable ASCII as is, \\n \\r \\t \\" \\\\, the rest a byte \\xNN
    (narrow: read here as code page 932) or a UTF-16 unit \\NNNN (wide). Returns the text."""
    simple = {'n': '\n', 'r': '\r', 't': '\t'}
    text = s.decode('latin-1')
    if wide:
        units = re.sub(r'\\([0-9a-fA-F]{4}|.)', lambda m: chr(int(m.group(1), 16)) if len(m.group(1)) == 4
                       else simple.get(m.group(1), m.group(1)), text)
        return units.encode('utf-16-le', 'surrogatepass').decode('utf-16-le', 'replace')
    raw = re.sub(r'\\(x[0-9a-fA-F]{2}|.)',
                 lambda m: chr(int(m.group(1)[1:], 16)) if m.group(1)[0] == 'x' else simple.get(m.group(1), m.group(1)),
                 text)
    return raw.encode('latin-1').decode('cp932', 'replace')


# The text as Wine's message box set it up to be drawn (+msgbox).
MSGBOX_TEXT = re.compile(rb'^[0-9a-f]+:trace:msgbox:MSGBOX_OnInit L"((?:[^"\\]|\\.)*)"(\.\.\.)?$')


@dataclasses.dataclass
class Call:
    api: str
    text: str
    text_cut: bool
    caption: str
    caption_cut: bool
    style: int
    ret: int = None


def drawn_texts(path):
    """The texts the message boxes drew, in order: (text, cut)."""
    return [(unescape_relay(m.group(1), True), bool(m.group(2)))
            for m in map(MSGBOX_TEXT.match, kit.trace_lines(path)) if m]


def dialog_calls(path):
    """The MessageBoxW (or MessageBoxA) calls in order, from the relay trace: text
    and caption (cut: Wine shortened them), style, and the return once it came."""
    calls = []
    for c in kit.relay_calls(path):
        if c.fn not in kit.DIALOG_FUNCTIONS or len(c.args) != 4:
            continue
        text, caption = [None if a.string is None else unescape_relay(a.string, a.wide) for a in c.args[1:3]]
        calls.append(Call(c.fn, text, c.args[1].cut, caption, c.args[2].cut, c.args[3].number, c.ret))
    return calls


def probe_records(path):
    """What the probe found on the screen: (caption, text, buttons, pressed) per dialog."""
    def unescape(field):
        return re.sub(r'\\(.)', lambda m: {'t': '\t', 'n': '\n', 'r': '\r'}.get(m.group(1), m.group(1)), field)
    try:
        with open(path, encoding='utf-8', errors='replace') as f:
            rows = [line.rstrip('\n').split('\t') for line in f if line.endswith('\n')]
    except OSError:
        return []
    return [(unescape(r[0]), unescape(r[1]), r[2], int(r[3])) for r in rows if len(r) == 4]


# ---------------------------------------------------------------------------

class Build:
    """One build's prefix, display and wineserver, shared by its cases in turn."""

    def __init__(self, args, lang=kit.JAPANESE):
        self.args = args
        self.facts = kit.Facts()
        self.lang = lang
        # A case of the Western Windows is named with its code page: RAGOCG.completed-cp1252.
        self.tag = '' if lang == kit.JAPANESE else '-cp%d' % kit.CODE_PAGES[lang]
        self.work = os.path.abspath(args.work) + ('/western' if self.tag else '')
        self.prefix = os.path.join(self.work, 'prefix')
        self.env = kit.wine_env(self.prefix, lang=lang)
        self.xvfb = None
        self.scratch = os.path.join(self.work, 'scratch')

    def unix(self, win_path):
        return os.path.join(self.prefix, 'drive_c', *[p for p in win_path[3:].split('\\') if p])

    def start(self):
        if os.path.exists(self.work) and not os.path.exists(os.path.join(self.work, WORK_MARK)):
            raise kit.SetupError('%s exists and is not a work folder of this harness' % self.work)
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.scratch)
        open(os.path.join(self.work, WORK_MARK), 'w').close()
        kit.copy_template(kit.template_for(self.args.template, self.lang), self.prefix)
        r, w = os.pipe()
        try:
            self.xvfb = subprocess.Popen(
                ['Xvfb', '-displayfd', str(w), '-nolisten', 'tcp', '-screen', '0', '1024x768x24'],
                pass_fds=(w,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=open(os.path.join(self.work, 'xvfb.err'), 'wb'))
            os.close(w)
            w = None
            got = b''
            deadline = time.monotonic() + T_XVFB
            while not got.endswith(b'\n'):
                ready, _, _ = select.select([r], [], [], max(0, deadline - time.monotonic()))
                chunk = os.read(r, 16) if ready else b''
                if not chunk:
                    raise kit.SetupError('Xvfb gave no display number within %d s' % T_XVFB)
                got += chunk
        finally:
            os.close(r)
            if w is not None:
                os.close(w)
        self.env['DISPLAY'] = ':' + got.decode().strip()
        # A server that stays, and the prefix's services and desktop booted now, so a
        # program's start is quick and its trace its own. The probe tells the code page
        # the programs will run under, which must be the locale's.
        kit.run_tool(['wineserver', '-p'], env=self.env, what='wineserver -p')
        r = kit.run_wine_program(['wine', self.args.probe, 'acp'], env=self.env, timeout=T_WARM,
                                 what='the first Wine process')
        if r.returncode != 0:
            raise kit.SetupError('the prefix did not boot: dlgprobe exit %d: %s' % (
                r.returncode, r.stderr.decode('utf-8', 'replace')[-2000:]))
        if r.stdout.strip() != str(kit.CODE_PAGES[self.lang]).encode():
            raise kit.SetupError('LANG=%s gives code page %s, not %d' % (
                self.lang, r.stdout.strip().decode('ascii', 'replace'), kit.CODE_PAGES[self.lang]))

    def stop(self):
        stuck = kit.end_prefix(self.prefix, self.env)
        if self.xvfb and not kit.end_process(self.xvfb):
            stuck.append('%d Xvfb' % self.xvfb.pid)
        return stuck

    def shot(self, path):
        if self.xvfb and self.xvfb.poll() is None:
            try:
                subprocess.run(['import', '-display', self.env['DISPLAY'], '-window', 'root', path],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               timeout=10)
            except (OSError, subprocess.TimeoutExpired):
                pass


class Run:
    """One case of one program: the folders it sets up, the run, the verdict."""

    def __init__(self, build, p, case_name, case):
        self.build, self.p, self.case = build, p, case
        self.title = '%s %s %s%s' % (p['name'], build.args.build, case_name, build.tag)
        self.key = '%s.%s%s' % (p['name'], case_name, build.tag)
        self.dir = os.path.join(build.work, self.key)
        self.exe = os.path.join(build.args.dist, build.args.build, p['name'] + '.EXE')

    def save_dir(self):
        return self.case.save_dir.format(name=self.p['name'])

    def layout(self):
        """Writes the world before the run; returns {folder: {name: bytes}} as it must be afterwards."""
        b, p, case = self.build, self.p, self.case
        drive_c = os.path.join(b.prefix, 'drive_c')
        for win in (DECOY_DIR, self.save_dir()):
            shutil.rmtree(os.path.join(drive_c, win[3:].split('\\')[0]), ignore_errors=True)
        ini = os.path.join(drive_c, 'windows', b.facts.ini['file'])
        if os.path.exists(ini):
            os.remove(ini)
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)

        realistic = kit.savegen_file(b.args.savegen, p['name'], 'realistic', b.scratch)
        fresh = kit.savegen_file(b.args.savegen, p['name'], 'fresh', b.scratch) if p['fresh_size'] else None
        decoy = {p['save']: realistic}
        before = {p['save']: realistic} if case.save else {}
        if p['exe']:
            decoy[p['exe']] = EXE_BYTES
            if case.game_exe:
                before[p['exe']] = EXE_BYTES
        after = dict(before)
        if case.result == 'merged':
            after[p['save']] = self.expect(realistic)
            if case.backup:
                after[kit.swap_extension(p['save'], '.bak')] = realistic
        elif case.result == 'absent':
            after.pop(p['save'], None)
        elif case.result == 'fresh-merged':
            after[p['save']] = self.expect(fresh)
        temporary = kit.swap_extension(p['save'], '.tmp')
        if case.temporary:
            after[temporary] = realistic if case.temporary == 'copy' else fresh
        self.links = {}
        if case.leftover:
            decoy[OUTSIDE_FILE] = OUTSIDE_BYTES
            target = {'exe': p['exe'], 'outside': os.path.join(b.unix(DECOY_DIR), OUTSIDE_FILE),
                      'nowhere': os.path.join(b.unix(self.save_dir()), 'nowhere')}[case.leftover]
            self.links[os.path.join(b.unix(self.save_dir()), temporary)] = target
            # Read through the link afterwards: what it names must be there and unchanged.
            after[temporary] = {'exe': EXE_BYTES, 'outside': OUTSIDE_BYTES, 'nowhere': None}[case.leftover]
        want = {}
        for win, files, result in ((DECOY_DIR, decoy, decoy), (self.save_dir(), before, after)):
            folder = b.unix(win)
            os.makedirs(folder, exist_ok=True)
            for name, data in files.items():
                with open(os.path.join(folder, name), 'wb') as f:
                    f.write(data)
            want[folder] = result
        for link, target in self.links.items():
            os.symlink(target, link)
        if case.append_only:
            self.chattr('+a')
        if case.ini:
            text = '[%s]\r\n%s=%s\r\n\r\n[%s]\r\n%s=%s\r\n' % (DECOY_SECTION, b.facts.ini['key'], DECOY_DIR,
                                                            p['section'], b.facts.ini['key'], self.save_dir())
            with open(ini, 'wb') as f:
                f.write(text.encode('cp932'))
        self.cwd = b.unix(DECOY_DIR if case.cwd == 'decoy' else self.save_dir())
        return want

    def chattr(self, flag):
        folder = self.build.unix(self.save_dir())
        try:
            r = subprocess.run(['chattr', flag, folder], stdin=subprocess.DEVNULL, capture_output=True, timeout=10)
            why = r.stderr.decode('utf-8', 'replace').strip() if r.returncode else None
        except (OSError, subprocess.TimeoutExpired) as e:
            why = str(e)
        if why is None:
            return
        if flag == '+a':
            raise Skipped('chattr +a is not supported here (%s): no folder that refuses removal' % why)
        raise kit.SetupError('chattr %s %s failed: %s' % (flag, folder, why))

    def expect(self, before):
        path = os.path.join(self.build.scratch, 'before-%d.sav' % len(os.listdir(self.build.scratch)))
        with open(path, 'wb') as f:
            f.write(before)
        return kit.savegen_file(self.build.args.savegen, self.p['name'], 'expect', self.build.scratch, path)

    def start(self, args, name, env):
        with open(os.path.join(self.dir, name + '.out'), 'ab') as out, \
                open(os.path.join(self.dir, name + '.err'), 'ab') as err:
            return subprocess.Popen(args, cwd=self.cwd, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err)

    def err_of(self, name, start=0):
        with open(os.path.join(self.dir, name + '.err'), 'rb') as f:
            f.seek(start)
            return f.read()

    def start_probe(self, ids):
        """The probe for these answers; its own part of probe.err begins at self.probe_err."""
        path = os.path.join(self.dir, 'probe.err')
        self.probe_err = os.path.getsize(path) if os.path.exists(path) else 0
        return self.start(['wine', self.build.args.probe, 'answer', str(T_DIALOG * 1000)] + [str(i) for i in ids],
                          'probe', self.build.env)

    def drive(self):
        """Runs the program and answers its dialogs: the script's answers, then Cancel
        (or OK) for any dialog too many. Returns the exit code (None: it did not end)."""
        env = dict(self.build.env, WINEDEBUG='fixme-all,+relay,+msgbox')
        program = self.start(['wine', self.exe], 'program', env)
        ids = [BUTTONS[answer] for _, answer in self.case.dialogs]
        probe = self.start_probe(ids) if ids else None
        probe_starts, extra, idle_since = 1, 0, time.monotonic()
        self.notes = []
        deadline = time.monotonic() + T_CASE
        try:
            while time.monotonic() < deadline:
                if probe is not None and probe.poll() is not None:
                    answered = len(probe_records(os.path.join(self.dir, 'probe.out')))
                    if kit.failed_start(self.err_of('probe', self.probe_err)) and probe_starts < 3 and answered < len(ids):
                        probe_starts += 1
                        self.notes.append('Wine failed to start the probe; started again')
                        probe = self.start_probe(ids[answered:])
                        continue
                    if probe.returncode not in PROBE_EXITS:
                        raise kit.SetupError('dlgprobe did not run (exit %d): %s' % (
                            probe.returncode, self.err_of('probe', self.probe_err).decode('utf-8', 'replace')[-500:]))
                    if probe.returncode != 0:
                        self.notes.append('probe: %s' % PROBE_EXITS[probe.returncode])
                    probe, idle_since = None, time.monotonic()
                if program.poll() is not None:
                    if probe is not None:
                        try:
                            probe.wait(T_GRACE)
                        except subprocess.TimeoutExpired:
                            kit.end_process(probe)
                    return program.returncode
                if probe is None:
                    # A dialog beyond the ones answered: the trace shows its call before it returns.
                    calls = dialog_calls(os.path.join(self.dir, 'program.err'))
                    answered = len(probe_records(os.path.join(self.dir, 'probe.out')))
                    if len(calls) > answered and calls[-1].ret is None and extra < 3:
                        extra += 1
                        probe = self.start_probe([0])
                    elif time.monotonic() - idle_since > T_EXIT:
                        self.notes.append('still running %d s after its last dialog' % T_EXIT)
                        break
                time.sleep(POLL)
            else:
                self.notes.append('the case used up its %d s' % T_CASE)
            self.build.shot(os.path.join(self.dir, 'shot.png'))
            return None
        finally:
            for proc in (probe, program):
                if proc is not None:
                    kit.end_process(proc)

    def execute(self):
        for attempt in (1, 2):
            want = self.layout()
            t = time.monotonic()
            try:
                code = self.drive()
            finally:
                if self.case.append_only:
                    self.chattr('-a')  # or no later case could empty the folder
            self.seconds = time.monotonic() - t
            calls = dialog_calls(os.path.join(self.dir, 'program.err'))
            # The one sound retry: Wine did not even load the program.
            if attempt == 1 and code is not None and not calls and kit.failed_start(self.err_of('program')):
                kit.log('note: %s: Wine failed to start the program; once more' % self.title)
                continue
            return self.verdict(code, calls, drawn_texts(os.path.join(self.dir, 'program.err')),
                                probe_records(os.path.join(self.dir, 'probe.out')), want)

    def expected_dialogs(self):
        """Caption, text, style and button of each dialog: the texts as the program's code
        page 932 bytes convert, which is what MessageBoxW must be given."""
        texts = dict(self.build.facts.texts, create=self.p['create_failed'])
        return [(cp932(self.p['caption']), cp932(texts[key]), self.build.facts.style(key), BUTTONS[answer])
                for key, answer in self.case.dialogs]

    def verdict(self, code, calls, drawn, shown, want):
        problems, lines = [], list(self.notes)
        if code != self.case.exit:
            problems.append('exit code %s, expected %d' % ('none' if code is None else code, self.case.exit))
        expected = self.expected_dialogs()
        for i in range(max(len(expected), len(calls), len(drawn), len(shown))):
            e = expected[i] if i < len(expected) else None
            c = calls[i] if i < len(calls) else None
            d = drawn[i] if i < len(drawn) else None
            s = shown[i] if i < len(shown) else None
            notes = []
            if e is None:
                notes.append('not expected')
            elif c is None:
                notes.append('no MessageBoxW call traced')
            else:
                if c.api != 'MessageBoxW':
                    notes.append('called %s' % c.api)
                for what, want_text, have, cut in (('caption', e[0], c.caption, c.caption_cut),
                                                   ('text', e[1], c.text, c.text_cut)):
                    if not same_text(want_text, have, cut):
                        notes.append('%s %s' % (what, '(null)' if have is None else '"%s"' % have))
                if c.style != e[2]:
                    notes.append('style 0x%02x' % c.style)
                if c.ret != e[3]:
                    notes.append('returned %s' % c.ret)
            if e is not None and (d is None or not same_text(e[1], *d)):
                notes.append('drawn: %s' % ('nothing' if d is None else '"%s"' % d[0]))
            if e is not None and (s is None or s[:2] != e[:2]):
                notes.append('on the screen: %s' % ('nothing' if s is None else '[%s] %s' % s[:2]))
            if notes:
                problems.append('dialog %d' % (i + 1))
                lines.append('dialog %d: expected %s' % (i + 1, '-' if e is None else '[%s] %s, 0x%02x, button %d' % e))
                lines.append('  !! ' + '; '.join(notes))
        for folder, files in want.items():
            have = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
            win = 'C:\\' + os.path.relpath(folder, os.path.join(self.build.prefix, 'drive_c')).replace('/', '\\')
            if have != sorted(files):
                problems.append('folder %s' % win)
                lines.append('folder %s holds %s, expected %s' % (win, have, sorted(files)))
            for name in sorted(set(have) & set(files)):
                path = os.path.join(folder, name)
                data = None  # a dangling link holds nothing
                if os.path.exists(path):
                    with open(path, 'rb') as f:
                        data = f.read()
                if data != files[name]:
                    problems.append('file %s\\%s' % (win, name))
                    lines += ['file %s\\%s:' % (win, name)] + ['  ' + l for l in bytes_diff(files[name], data)]
        for link, target in self.links.items():
            if not os.path.islink(link) or os.readlink(link) != target:
                problems.append('link %s' % os.path.basename(link))
                lines.append('%s is no longer a link to %s' % (link, target))
        # A completed run: the kernel calls that put the window on the disk, and the file the run
        # made whole where one is expected afterwards (the copy of the save, or the fresh save).
        made = {'merged': kit.swap_extension(self.p['save'], '.bak'), 'fresh-merged': self.p['save']}.get(
            self.case.result)
        if code == 0 and made:
            expected = made in want.get(self.build.unix(self.save_dir()), {})
            durable = durable_calls.problems(os.path.join(self.dir, 'program.err'), self.p['save'],
                                             made if expected else None)
            if durable:
                problems.append('durable calls')
                lines += ['durable calls: ' + d for d in durable]
        return problems, lines


def cp932(text):
    """What MultiByteToWideChar(932) makes of the program's bytes for this text."""
    return text.encode('cp932').decode('cp932')


def same_text(want, have, cut):
    """Whether a traced text is the wanted one; one Wine cut short, its beginning."""
    return have is not None and (want.startswith(have) if cut else want == have)


def bytes_diff(want, have, limit=6):
    if want is None or have is None:
        return ['expected %s, seen %s' % tuple('nothing' if b is None else '%d bytes' % len(b) for b in (want, have))]
    n = max(len(want), len(have))
    bad = [i for i in range(n) if i >= len(want) or i >= len(have) or want[i] != have[i]]
    out = ['size: expected %d, seen %d' % (len(want), len(have))] if len(want) != len(have) else []
    rows = sorted({i // 16 * 16 for i in bad})
    out.append('%d bytes differ in %d rows of 16; first rows:' % (len(bad), len(rows)))
    for row in rows[:limit]:
        out.append('%08x expected %s' % (row, want[row:row + 16].hex(' ')))
        out.append('%08x seen     %s' % (row, have[row:row + 16].hex(' ')))
    return out


# ---------------------------------------------------------------------------

def run_build(args):
    build = Build(args)
    western = Build(args, kit.WESTERN)
    runs = [Run(build, build.facts.program(name), case_name, case)
            for name in build.facts.programs
            for case_name, case in program_cases(build.facts.program(name))]
    runs += [Run(western, western.facts.program(name), case_name, case)
             for name in western.facts.programs
             for case_name, case in program_cases(western.facts.program(name)) if case_name in WESTERN_CASES]
    if args.only:
        unknown = set(args.only) - {r.key for r in runs}
        if unknown:
            raise kit.SetupError('no such case: %s' % ', '.join(sorted(unknown)))
        runs = [r for r in runs if r.key in args.only]
    for path in [r.exe for r in runs] + [args.probe, args.savegen]:
        if not os.path.isfile(path):
            raise kit.SetupError('%s does not exist' % path)
    kit.check_locale()
    started = time.monotonic()
    failed = []
    try:
        # The Japanese build owns the work folder, the Western one lives inside it.
        for b in (build, western):
            if b is build or any(r.build is b for r in runs):
                b.start()
                kit.log('prefix ready in %.1f s (LANG=%s)' % (time.monotonic() - started, b.lang))
        for run in runs:
            if time.monotonic() - started > T_BUILD:
                failed.append(run.title)
                kit.log('FAIL: %s: not run, the build used up its %d s' % (run.title, T_BUILD))
                continue
            try:
                problems, lines = run.execute()
            except Skipped as e:
                kit.log('SKIP: %s: %s' % (run.title, e))
                continue
            if problems:
                failed.append(run.title)
                kit.log('FAIL: %s: %s' % (run.title, '; '.join(problems)))
                for line in lines:
                    kit.log('  ' + line)
                kit.log('  case folder kept: %s' % run.dir)
            else:
                kit.log('PASS: %s (%.1f s%s)' % (run.title, run.seconds, ''.join('; ' + n for n in lines)))
                if not args.keep:
                    shutil.rmtree(run.dir, ignore_errors=True)
    finally:
        signal.signal(signal.SIGTERM, signal.SIG_IGN)  # the clean-up is not cut short
        stuck = build.stop() + western.stop()
    if stuck:
        failed.append('clean-up')
        kit.log('FAIL: processes would not end: %s' % stuck)
    kit.log('%s: %d cases, %d failed, %.1f s' % (args.build, len(runs), len(failed), time.monotonic() - started))
    if failed:
        kit.log('failed: %s' % ', '.join(failed))
        kit.log('prefixes kept: %s, %s' % (build.prefix, western.prefix))
        return 1
    if not args.keep:
        shutil.rmtree(build.work, ignore_errors=True)
    return 0


def main(argv):
    for stream in (sys.stdout, sys.stderr):
        stream.reconfigure(encoding='utf-8', errors='backslashreplace')
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--build', required=True, choices=kit.ARCHES)
    parser.add_argument('--dist', required=True, help='folder holding i686/ and x86_64/ with the programs')
    parser.add_argument('--probe', required=True)
    parser.add_argument('--savegen', required=True)
    parser.add_argument('--template', required=True)
    parser.add_argument('--work', required=True, help='folder for the prefix and the cases (emptied first)')
    parser.add_argument('--only', nargs='+', metavar='PROGRAM.CASE', help='run only these cases')
    parser.add_argument('--keep', action='store_true', help='keep every case folder and the prefix')
    args = parser.parse_args(argv)
    for key in ('dist', 'probe', 'savegen', 'template'):  # the programs start in the case's folders
        setattr(args, key, os.path.abspath(getattr(args, key)))
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, on_signal)
    kit.become_subreaper()
    try:
        return run_build(args)
    except kit.SetupError as e:
        kit.log('ERROR: %s' % e)
    except Interrupted as e:
        kit.log('ERROR: interrupted (%s)' % e)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
