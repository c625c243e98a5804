#!/usr/bin/python3
"""Runs one unlock program (.EXE) headless under Wine through one scripted case and
checks its dialogs (caption, text, MessageBoxA style), its exit code and the save
file's bytes. Standard library only.

One case by hand, from the source tree, after `cmake --build --preset native`
(or `ctest --preset native -R e2e.PLORIXCG.i686.completed`, which does the same):
  b=build/native/tests
  tests/e2e/wine_e2e.py make-template $b/e2e/prefix-template      # once, ~20 s; kept while current
  tests/e2e/wine_e2e.py run --exe dist/i686/PLORIXCG.EXE --name PLORIXCG \\
      --probe $b/e2e/dlgprobe.exe --savegen $b/savegen \\
      --template $b/e2e/prefix-template --case completed --keep
  tests/e2e/wine_e2e.py cases                                      # the case names
--keep leaves the run folder (the prefix, program.err with the relay trace; also
shot.png of the screen after a failure, which always keeps it) and prints where it is.
Exit status: 0 pass, 1 fail, 2 usage or set-up error (also a failure to CTest).
"""

import argparse
import ctypes
import dataclasses
import fcntl
import hashlib
import json
import locale
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# ---------------------------------------------------------------------------
# What the programs show

TEXTS = {
    'confirm': '【おまけ】を１００％に改造しても宜しいですか？',
    'done': '【おまけ】を１００％に改造しました。',
    'open': 'ファイルのオープンに失敗しました。',
    'read': 'ファイルの読み込みに失敗しました。',
    'write': 'ファイルの書き込みに失敗しました。',
    'no-room': 'フラグの空きが足りないため、改造を中止しました。',
    'too-long': '保存先のパスが長すぎます。',
    'folder': 'フォルダの確認に失敗しました。',
    'create': '"{save}"の作成に失敗しました。',
}
STYLES = {'confirm': 0x21, 'done': 0x40}  # every other dialog is an error box
ERROR_STYLE = 0x10
BUTTONS = {'ok': 1, 'cancel': 2}
# dlgprobe's own exit codes: 0 done; press: 3 no such dialog, 4 no such button, 5 not sent.
# Anything else means the probe never ran (a failed Wine start) and is tried again.
PROBE_ANSWERS = (0, 3, 4, 5)

# ---------------------------------------------------------------------------
# The cases. A row is the world before the run, the answers given, and what must
# hold afterwards. `checked` / `creating` override the outcome for a program with a
# game check / one that creates a missing save, so every row runs for every program.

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
}

DECOY_DIR = 'C:\\decoy'
DECOY_SECTION = 'DECOY_SEC'

# ---------------------------------------------------------------------------
# Bounds, in seconds

T_XVFB = 10          # Xvfb to accept clients
T_WARM = 40          # first wine process of a fresh prefix copy (services, desktop)
T_DIALOG = 20        # a dialog to appear
T_ANSWER = 5         # an answered dialog to go, before the answer is sent again
T_EXIT = 20          # the program to end after its last dialog
T_TOOL = 30          # one probe, savegen or wineserver call
T_CLEANUP = 10       # processes to end after being told to
T_TEMPLATE = 180     # building the template prefix
T_RUN = 100          # everything of one case but the clean-up; CTest's limit is set above this
POLL = 0.05

# Files of the template that Wine never rewrites in a run: hard-linked into each
# copy instead of copied, which takes a copy from 2.5 s and 1.3 GB to well under 0.1 s.
LINKED_SUFFIXES = ('.dll', '.exe', '.nls', '.sys', '.drv', '.ocx', '.acm', '.cpl', '.tlb', '.ds', '.com',
                   '.vxd', '.msstyles')
STAMP = 'e2e-template.json'
STAMP_FORMAT = 1
TEMPLATE_REG = '''REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]
"Managed"="N"

[HKEY_CURRENT_USER\\Software\\Wine\\Debug]
"RelayInclude"="user32.MessageBoxA"
'''
RUN_MARK = '.wine-e2e-run'


class SetupError(Exception):
    """The harness could not set the case up: not a verdict on the program."""


class Interrupted(Exception):
    pass


class Budget:
    """The time left for a case: every wait is cut to it, so the case ends before CTest's timeout."""
    end = None

    @classmethod
    def bound(cls, seconds):
        if cls.end is None:
            return seconds
        left = cls.end - time.monotonic()
        if left <= 0:
            raise SetupError('the case used up its %d s' % T_RUN)
        return min(seconds, left)


class Signals:
    cleaning = False  # a signal during the clean-up is not allowed to cut it short
    pending = None


def on_signal(signum, _frame):
    if Signals.cleaning:
        Signals.pending = signum
        return
    raise Interrupted('signal %d' % signum)


def log(msg):
    print(msg, flush=True)


# ---------------------------------------------------------------------------
# Processes: every child is tracked, and as child subreaper the harness also
# adopts what Wine daemonises (wineserver, services), so it can end and reap them.

PR_SET_CHILD_SUBREAPER = 36


def become_subreaper():
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        return libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0
    except (OSError, AttributeError):
        return False


def proc_ppid(pid):
    try:
        with open('/proc/%d/stat' % pid, 'rb') as f:
            stat = f.read()
        fields = stat.rsplit(b')', 1)[1].split()
        return int(fields[1]), fields[0]
    except (OSError, IndexError, ValueError):
        return None, None


def proc_has_env(pid, entry):
    try:
        with open('/proc/%d/environ' % pid, 'rb') as f:
            return entry in f.read().split(b'\0')
    except OSError:
        return False


def proc_cmd(pid):
    try:
        with open('/proc/%d/cmdline' % pid, 'rb') as f:
            return f.read().replace(b'\0', b' ').decode('utf-8', 'replace').strip()
    except OSError:
        return '?'


def all_pids():
    return [int(p) for p in os.listdir('/proc') if p.isdigit()]


class Processes:
    def __init__(self, prefix):
        self.prefix_entry = ('WINEPREFIX=' + prefix).encode()
        self.tracked = []  # Popen objects, reaped through Popen only
        self.me = os.getpid()

    def start(self, args, **kw):
        p = subprocess.Popen(args, **kw)
        self.tracked.append(p)
        return p

    def ours(self):
        """Live or zombie processes this run started or adopted, not tracked by Popen."""
        tracked = {p.pid for p in self.tracked}
        found = []
        for pid in all_pids():
            if pid == self.me or pid in tracked:
                continue
            ppid, state = proc_ppid(pid)
            if ppid == self.me or (state not in (None, b'Z') and proc_has_env(pid, self.prefix_entry)):
                found.append((pid, ppid == self.me))
        return found

    def end_tracked(self, p):
        if p.poll() is not None:
            return
        p.terminate()
        try:
            p.wait(T_CLEANUP / 2)
        except subprocess.TimeoutExpired:
            p.kill()
            try:
                p.wait(T_CLEANUP / 2)
            except subprocess.TimeoutExpired:
                pass

    def sweep(self):
        """Ends and reaps every remaining process of this run; returns the ones that would not go."""
        deadline = time.monotonic() + T_CLEANUP
        sig = signal.SIGTERM
        while True:
            left = self.ours()
            for pid, child in left:
                if child:
                    try:
                        if os.waitpid(pid, os.WNOHANG)[0] == pid:
                            continue
                    except ChildProcessError:
                        pass
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
            left = [(pid, child) for pid, child in self.ours() if proc_ppid(pid)[1] != b'Z' or child]
            if not left:
                return []
            if time.monotonic() > deadline:
                return ['%d %s' % (pid, proc_cmd(pid)) for pid, _ in left]
            if time.monotonic() > deadline - T_CLEANUP / 2:
                sig = signal.SIGKILL
            time.sleep(0.1)


# ---------------------------------------------------------------------------
# Wine environment

def base_env():
    env = {k: v for k, v in os.environ.items()
           if not (k.startswith('LC_') or k.startswith('WINE') or k in ('LANG', 'LANGUAGE', 'DISPLAY'))}
    env.setdefault('HOME', os.path.expanduser('~'))  # Wine refuses to start without one
    env['LANG'] = 'ja_JP.UTF-8'         # ANSI code page 932
    env['WINEDEBUG'] = '-all'
    env['WINEDLLOVERRIDES'] = 'mscoree,mshtml='  # no Mono/Gecko installer prompts
    return env


def check_locale():
    try:
        locale.setlocale(locale.LC_CTYPE, 'ja_JP.UTF-8')
    except locale.Error:
        raise SetupError('locale ja_JP.UTF-8 is not generated: Wine would use code page 1252')
    finally:
        locale.setlocale(locale.LC_CTYPE, 'C')


def run_tool(args, env=None, timeout=T_TOOL, what=None):
    """Output goes to files, not pipes: Wine's daemons inherit the handles and would hold a pipe open."""
    timeout = Budget.bound(timeout)
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        try:
            p = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise SetupError('%s did not finish within %d s' % (what or args[0], timeout))
        except OSError as e:
            raise SetupError('%s: %s' % (what or args[0], e))
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(args, p.returncode, out.read(), err.read())


# ---------------------------------------------------------------------------
# Template prefix

def wine_inf_mtime():
    for path in ('/usr/share/wine/wine.inf', '/usr/local/share/wine/wine.inf', '/opt/wine/share/wine/wine.inf'):
        if os.path.exists(path):
            return str(int(os.stat(path).st_mtime))
    return None


def linked(rel):
    return rel.startswith('drive_c/windows/') and rel.lower().endswith(LINKED_SUFFIXES)


def linked_digest(template):
    """Size and mtime of every hard-linked file: a run that wrote through a link changes it."""
    h = hashlib.sha256()
    for root, dirs, files in os.walk(template):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(root, name)
            rel = os.path.relpath(path, template)
            if linked(rel) and not os.path.islink(path):
                st = os.stat(path)
                h.update(('%s %d %d\n' % (rel, st.st_size, st.st_mtime_ns)).encode('utf-8', 'surrogateescape'))
    return h.hexdigest()


def wine_version():
    r = run_tool(['wine', '--version'], env=base_env())
    return r.stdout.decode().strip()


def template_problem(template):
    try:
        with open(os.path.join(template, STAMP)) as f:
            stamp = json.load(f)
    except (OSError, ValueError):
        return 'no stamp'
    if stamp.get('format') != STAMP_FORMAT:
        return 'older harness'
    if stamp.get('wine') != wine_version():
        return 'other Wine version'
    try:
        with open(os.path.join(template, '.update-timestamp')) as f:
            timestamp = f.read().split()[0]
    except (OSError, IndexError):
        return 'no .update-timestamp'
    # A mismatch makes Wine update the prefix in every copy, through the hard links.
    if wine_inf_mtime() not in (None, timestamp):
        return 'Wine was reinstalled since'
    if stamp.get('linked') != linked_digest(template):
        return 'its system files changed'
    return None


def make_template(template):
    template = os.path.abspath(template)
    os.makedirs(os.path.dirname(template), exist_ok=True)
    with open(template + '.lock', 'w') as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        problem = template_problem(template) if os.path.exists(template) else 'absent'
        if problem is None:
            log('template %s is current' % template)
            return 0
        log('building template %s (%s)' % (template, problem))
        started = time.monotonic()
        work = '%s.new.%d' % (template, os.getpid())
        shutil.rmtree(work, ignore_errors=True)
        procs = Processes(work)
        env = base_env()
        env['WINEPREFIX'] = work
        try:
            r = run_tool(['wineboot', '-i'], env=env, timeout=T_TEMPLATE, what='wineboot -i')
            if r.returncode != 0:
                raise SetupError('wineboot -i failed (%d): %s' % (r.returncode, r.stderr.decode('utf-8', 'replace')))
            reg = os.path.join(work, 'e2e.reg')
            with open(reg, 'w', newline='\r\n') as f:
                f.write(TEMPLATE_REG)
            r = run_tool(['wine', 'regedit', '/S', reg], env=env, timeout=T_TEMPLATE, what='regedit')
            os.remove(reg)
            if r.returncode != 0:
                raise SetupError('regedit failed (%d)' % r.returncode)
            # Waiting for the server to end is what writes the registry files.
            run_tool(['wineserver', '-w'], env=env, timeout=T_TEMPLATE, what='wineserver -w')
            with open(os.path.join(work, 'user.reg'), encoding='utf-8', errors='replace') as f:
                user_reg = f.read()
            if '"Managed"="N"' not in user_reg or '"RelayInclude"="user32.MessageBoxA"' not in user_reg:
                raise SetupError('the template registry lacks the e2e settings')
            if not os.path.isdir(os.path.join(work, 'drive_c/windows/syswow64')):
                raise SetupError('the template has no 32-bit side: is wine32 installed?')
            with open(os.path.join(work, STAMP), 'w') as f:
                json.dump({'format': STAMP_FORMAT, 'wine': wine_version(), 'linked': linked_digest(work)}, f)
            shutil.rmtree(template, ignore_errors=True)
            os.rename(work, template)
        finally:
            run_tool(['wineserver', '-k'], env=env, what='wineserver -k')
            stuck = procs.sweep()
            shutil.rmtree(work, ignore_errors=True)
        if stuck:
            raise SetupError('processes would not end: %s' % stuck)
        log('template built in %.1f s' % (time.monotonic() - started))
        return 0


def link_or_copy(src, out):
    try:
        os.link(src, out)
        return True
    except OSError:  # another file system: a plain copy, slower but the same
        return False


def copy_prefix(template, dest):
    for root, dirs, files in os.walk(template):
        rel_root = os.path.relpath(root, template)
        out_root = os.path.normpath(os.path.join(dest, rel_root))
        os.makedirs(out_root, exist_ok=True)
        for name in list(dirs):
            src = os.path.join(root, name)
            if os.path.islink(src):
                os.symlink(os.readlink(src), os.path.join(out_root, name))
                dirs.remove(name)
        for name in files:
            src = os.path.join(root, name)
            out = os.path.join(out_root, name)
            rel = os.path.normpath(os.path.join(rel_root, name))
            if os.path.islink(src):
                os.symlink(os.readlink(src), out)
            elif rel == STAMP:
                continue
            elif linked(rel) and link_or_copy(src, out):
                pass
            else:
                shutil.copy2(src, out)


# ---------------------------------------------------------------------------
# Dialog observation

@dataclasses.dataclass
class Seen:
    hwnd: str
    caption: str
    text: str
    buttons: str
    call: dict = None     # the MessageBoxA call that made it, from the relay trace
    presses: int = 0


def unescape_probe(field):
    return re.sub(r'\\(.)', lambda m: {'t': '\t', 'n': '\n', 'r': '\r'}.get(m.group(1), m.group(1)), field)


def unescape_relay(s):
    """Wine's debugstr: printable ASCII as is, \\n \\r \\t \\" \\\\ and \\xNN for the rest."""
    out = bytearray()
    i = 0
    while i < len(s):
        c = s[i]
        if c != '\\':
            out += c.encode('latin-1')
            i += 1
        elif s[i + 1] == 'x':
            out.append(int(s[i + 2:i + 4], 16))
            i += 4
        else:
            out += {'n': b'\n', 'r': b'\r', 't': b'\t'}.get(s[i + 1], s[i + 1].encode('latin-1'))
            i += 2
    return bytes(out)


RELAY_CALL = re.compile(r'^([0-9a-f]+):Call user32\.MessageBoxA\((.*)\) ret=[0-9a-f]+$')
RELAY_RET = re.compile(r'^([0-9a-f]+):Ret  user32\.MessageBoxA\(\) retval=([0-9a-f]+) ret=[0-9a-f]+$')
RELAY_ARG = re.compile(r'\s*([0-9a-f]+)(?: "((?:[^"\\]|\\.)*)"(\.\.\.)?)?\s*(?:,|$)')


def parse_relay(path):
    """The MessageBoxA calls in order: text/caption bytes (cut=True when Wine shortened them), style, return."""
    calls = []
    try:
        with open(path, 'rb') as f:
            lines = f.read().decode('latin-1').splitlines()
    except OSError:
        return calls
    for line in lines:
        m = RELAY_CALL.match(line)
        if m:
            args = [(a.group(1), a.group(2), bool(a.group(3))) for a in RELAY_ARG.finditer(m.group(2))]
            if len(args) != 4:
                calls.append({'bad': line})
                continue
            call = {'thread': m.group(1), 'style': int(args[3][0], 16), 'ret': None}
            for key, (_, s, cut) in zip(('text', 'caption'), args[1:3]):
                call[key] = None if s is None else unescape_relay(s)
                call[key + '_cut'] = cut
            calls.append(call)
            continue
        m = RELAY_RET.match(line)
        if m:
            for call in calls:
                if call.get('thread') == m.group(1) and call.get('ret') is None:
                    call['ret'] = int(m.group(2), 16)
    return calls


class Run:
    def __init__(self, args, name, info, case, run_dir):
        self.args = args
        self.name = name
        self.info = info
        self.case = case
        self.dir = run_dir
        self.prefix = os.path.join(run_dir, 'prefix')
        self.procs = Processes(self.prefix)
        self.env = base_env()
        self.env['WINEPREFIX'] = self.prefix
        self.xvfb = None
        self.program = None
        self.timings = {}
        self.probe_failures = []  # starts of the probe that failed before it could answer

    # -- paths inside the prefix
    def unix(self, win_path):
        assert win_path[:3].upper() == 'C:\\'
        return os.path.join(self.prefix, 'drive_c', *[p for p in win_path[3:].split('\\') if p])

    def save_dir(self):
        return self.case.save_dir.format(name=self.name)

    # -- processes
    def start_xvfb(self):
        r, w = os.pipe()
        try:
            self.xvfb = self.procs.start(
                ['Xvfb', '-displayfd', str(w), '-nolisten', 'tcp', '-screen', '0', '1024x768x24'],
                pass_fds=(w,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=open(os.path.join(self.dir, 'xvfb.err'), 'wb'))
            os.close(w)
            w = None
            got = b''
            deadline = time.monotonic() + Budget.bound(T_XVFB)
            while not got.endswith(b'\n'):
                ready, _, _ = select.select([r], [], [], max(0, deadline - time.monotonic()))
                chunk = os.read(r, 16) if ready else b''
                if not chunk:
                    raise SetupError('Xvfb gave no display number within %d s' % T_XVFB)
                got += chunk
        finally:
            os.close(r)
            if w is not None:
                os.close(w)
        self.env['DISPLAY'] = ':' + got.decode().strip()

    def probe(self, *words, timeout=T_TOOL):
        r = run_tool(['wine', self.args.probe] + list(words), env=dict(self.env, WINEDEBUG='err+all,fixme-all'),
                     timeout=timeout, what='dlgprobe ' + words[0])
        if r.returncode not in PROBE_ANSWERS:
            last = r.stderr.decode('utf-8', 'replace').strip().splitlines()[-1:] or ['no output']
            self.probe_failures.append('%s: exit %d, %s' % (words[0], r.returncode, last[0]))
            with open(os.path.join(self.dir, 'probe.err'), 'ab') as f:
                f.write(b'--- dlgprobe %s: exit %d\n' % (' '.join(words).encode(), r.returncode) + r.stderr)
        return r

    def list_dialogs(self, timeout=T_TOOL):
        # Under heavy load a probe start now and then fails; only repeated failures stop the case.
        for _ in range(3):
            r = self.probe('list', timeout=timeout)
            if r.returncode in PROBE_ANSWERS:
                break
        else:
            raise SetupError('dlgprobe list failed 3 times (exit %d), see probe.err' % r.returncode)
        out = []
        for line in r.stdout.decode('utf-8', 'replace').splitlines():
            fields = line.split('\t')
            if len(fields) == 4:
                out.append(Seen(fields[0], unescape_probe(fields[1]), unescape_probe(fields[2]), fields[3]))
        return out

    def shown(self, hwnd):
        return any(d.hwnd == hwnd for d in self.list_dialogs())

    def press(self, dialog, answer):
        dialog.presses += 1
        for _ in range(3):
            r = self.probe('press', dialog.hwnd, str(BUTTONS[answer]))
            if r.returncode in PROBE_ANSWERS:
                return r.returncode == 0
        return False

    def relay_calls(self):
        return parse_relay(os.path.join(self.dir, 'program.err'))

    def wait_dialog(self, known, seconds):
        """The next dialog not yet answered, or None when the program ended or none came in time."""
        deadline = time.monotonic() + Budget.bound(seconds)
        while time.monotonic() < deadline:
            exited = self.program.poll() is not None
            fresh = [d for d in self.list_dialogs() if d.hwnd not in known]
            if fresh:
                return fresh[0]
            if exited:
                return None
            time.sleep(POLL)
        return None

    def answer(self, dialog, answer, index):
        """Presses the button, then waits for MessageBoxA to return; sends again only while the same box stays."""
        for _ in range(3):
            if not self.press(dialog, answer) and not self.shown(dialog.hwnd):
                return True
            deadline = time.monotonic() + Budget.bound(T_ANSWER)
            while time.monotonic() < deadline:
                calls = self.relay_calls()
                if len(calls) > index and calls[index].get('ret') is not None:
                    return True
                if self.program.poll() is not None:
                    return True
                time.sleep(POLL)
            if not self.shown(dialog.hwnd):
                return True
        return False

    def drive(self):
        """Answers the scripted dialogs, then any unexpected ones, until the program ends.
        Returns the exit code (None: still running after T_EXIT), the dialogs seen and the traced calls."""
        seen = []
        known = set()
        script = list(self.case.dialogs)
        end_by = None  # once the script is done, one T_EXIT covers both the end and any dialog too many
        while len(seen) < len(script) + 10:
            if len(seen) >= len(script):
                if end_by is None:
                    end_by = time.monotonic() + T_EXIT
                try:
                    self.program.wait(Budget.bound(min(0.5, max(0.01, end_by - time.monotonic()))))
                except subprocess.TimeoutExpired:
                    pass
            left = T_DIALOG if end_by is None else end_by - time.monotonic()
            if left <= 0:
                break
            dialog = self.wait_dialog(known, left)
            if dialog is None:
                break
            index = len(seen)
            seen.append(dialog)
            known.add(dialog.hwnd)
            if index < len(script):
                answer = script[index][1]
            else:
                answer = 'cancel' if '2' in dialog.buttons.split(',') else 'ok'
            if not self.answer(dialog, answer, index):
                raise SetupError('dialog %s stayed after %d answers' % (dialog.hwnd, dialog.presses))
        try:
            code = self.program.wait(Budget.bound(max(0.01, T_EXIT if end_by is None else end_by - time.monotonic())))
        except subprocess.TimeoutExpired:
            code = None
        calls = self.relay_calls()
        for i, d in enumerate(seen):
            d.call = calls[i] if i < len(calls) else None
        self.resent = sum(d.presses - 1 for d in seen)
        return code, seen, calls

    # -- the case
    def layout(self):
        game_exe = self.info['game_exe']
        save = self.info['save']
        self.files = {}  # unix path -> bytes it must hold afterwards (None: must not exist)

        def put(path, data):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'wb') as f:
                f.write(data)

        realistic = os.path.join(self.dir, 'realistic.sav')
        savegen(self.args.savegen, self.name, 'realistic', realistic)
        with open(realistic, 'rb') as f:
            realistic_bytes = f.read()
        exe_bytes = b'MZ' + bytes(126)

        # A decoy save (and game) where a wrong lookup would find one: the start folder and another section.
        decoy = self.unix(DECOY_DIR)
        put(os.path.join(decoy, save), realistic_bytes)
        self.files[os.path.join(decoy, save)] = realistic_bytes
        if game_exe:
            put(os.path.join(decoy, game_exe), exe_bytes)
            self.files[os.path.join(decoy, game_exe)] = exe_bytes

        save_dir = self.unix(self.save_dir())
        os.makedirs(save_dir, exist_ok=True)
        self.expected_names = set()
        save_path = os.path.join(save_dir, save)
        if self.case.save:
            put(save_path, realistic_bytes)
        if game_exe and self.case.game_exe:
            put(os.path.join(save_dir, game_exe), exe_bytes)
            self.files[os.path.join(save_dir, game_exe)] = exe_bytes
            self.expected_names.add(game_exe)

        result = self.case.result
        if result == 'merged':
            self.files[save_path] = savegen_expect(self.args.savegen, self.name, realistic, self.dir)
        elif result == 'unchanged':
            self.files[save_path] = realistic_bytes
        elif result == 'absent':
            self.files[save_path] = None
        elif result == 'fresh-merged':
            fresh = os.path.join(self.dir, 'fresh.sav')
            savegen(self.args.savegen, self.name, 'fresh', fresh)
            self.files[save_path] = savegen_expect(self.args.savegen, self.name, fresh, self.dir)
        else:
            raise SetupError('unknown result %r' % result)
        if self.files[save_path] is not None:
            self.expected_names.add(save)
        self.save_dir_unix = save_dir

        if self.case.ini:
            ini = '[%s]\r\nSaveDir=%s\r\n\r\n[%s]\r\nSaveDir=%s\r\n' % (
                DECOY_SECTION, DECOY_DIR, self.info['section'], self.save_dir())
            put(os.path.join(self.prefix, 'drive_c/windows/TAVILOJP.INI'), ini.encode('cp932'))
        self.cwd = decoy if self.case.cwd == 'decoy' else save_dir

    def expected_dialogs(self):
        caption = self.info['caption']
        out = []
        for key, answer in self.case.dialogs:
            text = TEXTS[key].format(save=self.info['save'])
            out.append((caption, text, STYLES.get(key, ERROR_STYLE), answer))
        return out

    def execute(self):
        t0 = time.monotonic()
        copy_prefix(self.args.template, self.prefix)
        self.timings['copy'] = time.monotonic() - t0
        self.layout()
        t1 = time.monotonic()
        self.start_xvfb()
        # Boot the copy's services now, so the program's own start is quick and its trace is its own.
        run_tool(['wineserver', '-p'], env=self.env, what='wineserver -p')
        early = self.list_dialogs(timeout=T_WARM)
        if early:
            raise SetupError('dialogs shown before the program ran: %s' % early)
        self.timings['boot'] = time.monotonic() - t1
        t2 = time.monotonic()
        env = dict(self.env, WINEDEBUG='fixme-all,+relay')
        self.program = self.procs.start(
            ['wine', os.path.abspath(self.args.exe)], cwd=self.cwd, env=env, stdin=subprocess.DEVNULL,
            stdout=open(os.path.join(self.dir, 'program.out'), 'wb'),
            stderr=open(os.path.join(self.dir, 'program.err'), 'wb'))
        code, seen, calls = self.drive()
        self.timings['program'] = time.monotonic() - t2
        return code, seen, calls

    def verdict(self, code, seen, calls):
        problems = []
        lines = []
        if code != self.case.exit:
            problems.append('exit code: expected %d, seen %s' % (
                self.case.exit, 'none (still running %d s after its last dialog)' % T_EXIT if code is None else code))

        # Dialogs: what the window shows (probe) and what the program passed (relay).
        expected = self.expected_dialogs()
        caption_bytes = bytes.fromhex(self.info['caption_hex'])
        dialog_bad = len(seen) != len(expected) or len(calls) != len(seen)
        rows = []
        for i in range(max(len(expected), len(seen))):
            e = expected[i] if i < len(expected) else None
            s = seen[i] if i < len(seen) else None
            notes = []
            style = s.call['style'] if s and s.call and 'style' in s.call else None
            if e and s:
                if (s.caption, s.text, style) != e[:3]:
                    notes.append('differs')
                if s.call and 'style' in s.call:
                    c = s.call
                    if not bytes_match(caption_bytes, c['caption'], c['caption_cut']):
                        notes.append('caption bytes %s' % shown_bytes(c['caption']))
                    want = e[1].encode('cp932')
                    if not bytes_match(want, c['text'], c['text_cut']):
                        notes.append('text bytes %s' % shown_bytes(c['text']))
                    if c['ret'] != BUTTONS[e[3]]:
                        notes.append('returned %s, not %s' % (c['ret'], e[3]))
                else:
                    notes.append('no MessageBoxA call traced for it')
            elif s:
                notes.append('not expected')
            else:
                notes.append('never shown')
            if notes:
                dialog_bad = True
            rows.append((e, s, style, notes))
        if dialog_bad:
            problems.append('dialogs differ')
            lines.append('dialogs (expected | seen):')
            for i, (e, s, style, notes) in enumerate(rows, 1):
                lines.append('  %d. expected %s' % (i, fmt_dialog(e[0], e[1], e[2]) + ' -> ' + e[3] if e else '-'))
                lines.append('     seen     %s' % (fmt_dialog(s.caption, s.text, style) + ' buttons ' + s.buttons
                                                  if s else '-'))
                if notes:
                    lines.append('     !! ' + '; '.join(notes))
            if len(calls) != len(seen):
                lines.append('  MessageBoxA calls traced: %d, dialogs seen: %d' % (len(calls), len(seen)))
                for c in calls[len(seen):]:
                    lines.append('     untraced window for call: %s' % c)

        # Files
        for path, want in sorted(self.files.items()):
            rel = os.path.relpath(path, os.path.join(self.prefix, 'drive_c'))
            have = read_or_none(path)
            if have == want:
                continue
            problems.append('file C:\\%s' % rel.replace('/', '\\'))
            lines.append('file C:\\%s:' % rel.replace('/', '\\'))
            lines.extend('  ' + l for l in bytes_diff(want, have))
        names = set(os.listdir(self.save_dir_unix)) if os.path.isdir(self.save_dir_unix) else set()
        if names != self.expected_names:
            problems.append('save folder contents')
            lines.append('save folder %s holds %s, expected %s' % (self.save_dir(), sorted(names),
                                                                  sorted(self.expected_names)))
        return problems, lines


def bytes_match(want, have, cut):
    if have is None:
        return False
    return want.startswith(have) if cut else want == have


def shown_bytes(b):
    return '(null)' if b is None else b.hex(' ')


def fmt_dialog(caption, text, style):
    return '[%s] %s | %s' % ('----' if style is None else '0x%02x' % style, caption, text)


def read_or_none(path):
    try:
        with open(path, 'rb') as f:
            return f.read()
    except FileNotFoundError:
        return None


def hexrow(data, start):
    chunk = data[start:start + 16]
    return ' '.join('%02x' % b for b in chunk).ljust(47)


def bytes_diff(want, have, limit=8):
    if want is None:
        return ['expected absent, seen %d bytes' % len(have)]
    if have is None:
        return ['expected %d bytes, seen absent' % len(want)]
    out = []
    if len(want) != len(have):
        out.append('size: expected %d, seen %d' % (len(want), len(have)))
    rows = sorted({i // 16 * 16 for i in range(max(len(want), len(have)))
                   if i >= len(want) or i >= len(have) or want[i] != have[i]})
    ndiff = sum(1 for i in range(max(len(want), len(have)))
                if i >= len(want) or i >= len(have) or want[i] != have[i])
    out.append('%d bytes differ in %d rows of 16; first rows:' % (ndiff, len(rows)))
    for row in rows[:limit]:
        out.append('%08x expected %s' % (row, hexrow(want, row)))
        out.append('%08x seen     %s' % (row, hexrow(have, row)))
    return out


# ---------------------------------------------------------------------------
# savegen

INFO_KEYS = ('caption_hex', 'section', 'save', 'game_exe', 'fresh_size')


def savegen(tool, name, *words):
    r = run_tool([tool, name] + list(words), what='savegen %s %s' % (name, words[0]))
    if r.returncode != 0:
        raise SetupError('savegen %s %s failed (%d): %s' % (name, ' '.join(words), r.returncode,
                                                           r.stderr.decode('utf-8', 'replace')))
    return r.stdout


def savegen_expect(tool, name, source, run_dir):
    out = os.path.join(run_dir, 'expected-' + os.path.basename(source))
    savegen(tool, name, 'expect', source, out)
    with open(out, 'rb') as f:
        return f.read()


def savegen_info(tool, name):
    info = {}
    for line in savegen(tool, name, 'info').decode('utf-8').splitlines():
        key, sep, value = line.partition('=')
        if sep:
            info[key.strip()] = value.strip()
    missing = [k for k in INFO_KEYS if k not in info]
    if missing:
        raise SetupError('savegen %s info lacks %s' % (name, ', '.join(missing)))
    info['caption'] = bytes.fromhex(info['caption_hex']).decode('cp932')
    info['fresh_size'] = int(info['fresh_size'])
    return info


def resolve(case, info):
    if info['fresh_size'] and case.creating:
        case = dataclasses.replace(case, **case.creating)
    if info['game_exe'] and case.checked:
        case = dataclasses.replace(case, **case.checked)
    return case


# ---------------------------------------------------------------------------

def run_case(args):
    for what, path in (('program', args.exe), ('probe', args.probe), ('savegen', args.savegen)):
        if not os.path.isfile(path):
            log('FAIL: %s %s does not exist' % (what, path))
            return 1
    if args.case not in CASES:
        raise SetupError('unknown case %r; cases: %s' % (args.case, ', '.join(CASES)))
    problem = template_problem(args.template) if os.path.isdir(args.template) else 'absent'
    if problem:
        raise SetupError('template prefix %s is not usable (%s): run make-template' % (args.template, problem))
    check_locale()
    info = savegen_info(args.savegen, args.name)
    case = resolve(CASES[args.case], info)

    if args.work:
        run_dir = os.path.abspath(args.work)
        if os.path.exists(run_dir):
            if not os.path.exists(os.path.join(run_dir, RUN_MARK)):
                raise SetupError('%s exists and is not a run folder of this harness' % run_dir)
            shutil.rmtree(run_dir)
        os.makedirs(run_dir)
    else:
        # Beside the template, so the copy can hard-link into it.
        run_dir = tempfile.mkdtemp(prefix='run-', dir=os.path.dirname(os.path.abspath(args.template)))
    open(os.path.join(run_dir, RUN_MARK), 'w').close()

    title = '%s %s %s' % (args.name, os.path.basename(os.path.dirname(os.path.abspath(args.exe))), args.case)
    run = Run(args, args.name, info, case, run_dir)
    Budget.end = time.monotonic() + T_RUN
    verdict = None
    try:
        code, seen, calls = run.execute()
        problems, lines = run.verdict(code, seen, calls)
        if problems:
            shot(run)
        verdict = (problems, lines)
    except SetupError:
        shot(run)
        log('run folder kept: %s' % run_dir)
        raise
    finally:
        Budget.end = None
        Signals.cleaning = True
        t = time.monotonic()
        stuck = cleanup(run)
        run.timings['cleanup'] = time.monotonic() - t
        Signals.cleaning = False
        if Signals.pending:
            raise Interrupted('signal %d' % Signals.pending)
        if verdict is not None and stuck:
            verdict[0].append('processes left behind')
            verdict[1].append('would not end: %s' % stuck)
        if verdict is None and stuck:
            log('processes left behind: %s' % stuck)
    problems, lines = verdict
    timing = ', '.join('%s %.1f s' % kv for kv in run.timings.items())
    if getattr(run, 'resent', 0):
        timing += ', answers sent again: %d' % run.resent
    if run.probe_failures:
        timing += ', failed probe starts: %d (%s)' % (len(run.probe_failures), '; '.join(run.probe_failures))
    if problems:
        log('FAIL: %s: %s' % (title, '; '.join(problems)))
        for line in lines:
            log(line)
        log('timings: %s' % timing)
        log('run folder kept: %s' % run_dir)
        return 1
    log('PASS: %s (%s)' % (title, timing))
    if args.keep:
        log('run folder kept: %s' % run_dir)
    else:
        shutil.rmtree(run_dir, ignore_errors=True)
    return 0


def shot(run):
    display = run.env.get('DISPLAY')
    if display and run.xvfb and run.xvfb.poll() is None:
        try:
            subprocess.run(['import', '-display', display, '-window', 'root', os.path.join(run.dir, 'shot.png')],
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=T_TOOL)
        except (OSError, subprocess.TimeoutExpired):
            pass


def cleanup(run):
    """wineserver -k for the prefix, then the program and Xvfb by pid, then whatever is left of the run."""
    try:
        subprocess.run(['wineserver', '-k'], env=run.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=T_CLEANUP)
    except (OSError, subprocess.TimeoutExpired):
        pass
    for p in run.procs.tracked:
        if p is not run.xvfb:
            run.procs.end_tracked(p)
    stuck = run.procs.sweep()
    if run.xvfb:
        run.procs.end_tracked(run.xvfb)
        if run.xvfb.poll() is None:
            stuck.append('%d Xvfb' % run.xvfb.pid)
    return stuck


def main(argv):
    for stream in (sys.stdout, sys.stderr):
        stream.reconfigure(encoding='utf-8', errors='backslashreplace')
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    sub = parser.add_subparsers(dest='command', required=True)
    p = sub.add_parser('make-template', help='create (or keep, if current) the template prefix')
    p.add_argument('template')
    p = sub.add_parser('run', help='run one case')
    p.add_argument('--exe', required=True)
    p.add_argument('--name', required=True)
    p.add_argument('--probe', required=True)
    p.add_argument('--savegen', required=True)
    p.add_argument('--template', required=True)
    p.add_argument('--case', required=True)
    p.add_argument('--work', help='run folder (emptied first); default: a new temporary one')
    p.add_argument('--keep', action='store_true', help='keep the run folder after a pass')
    sub.add_parser('cases', help='print the case names')
    args = parser.parse_args(argv)

    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, on_signal)
    become_subreaper()
    try:
        if args.command == 'cases':
            print('\n'.join(CASES))
            return 0
        if args.command == 'make-template':
            return make_template(args.template)
        return run_case(args)
    except SetupError as e:
        log('ERROR: %s' % e)
        return 2
    except Interrupted as e:
        log('ERROR: interrupted (%s)' % e)
        return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
