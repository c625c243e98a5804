"""One Wine case run in a session of the test kit: the world laid out, the
program and the probe started, every dialog answered, and what the run left
held against the case."""

import errno
import os
import shutil
import subprocess
import time

import testkit as kit
import durable_calls
from case_table import (
    BUTTONS, DECOY_DIR, DECOY_SECTION, DISK_BLOCK, ELSEWHERE_DIR, EXE_BYTES, Folder, GAME_EXE, HOLDER, INI_BYTES,
    OUTSIDE_BYTES, OUTSIDE_FILE, PROBE_EXITS, RESTORE, RETURNS)
from case_verdict import bytes_diff, cp932, dll_search_problems, same_text


# ---------------------------------------------------------------------------
# Bounds, in seconds

T_DIALOG = 20     # a dialog to appear, and an answered one to go
T_EXIT = 20       # the program to end after its last dialog
T_GRACE = 2       # the probe to finish once the program has ended
T_CASE = 120      # one case, start to verdict, with the session it may start first (pytest-timeout)
T_PERSON = 900    # a person to answer the dialogs (scripts/try on their display)
POLL = 0.02
FILL_ROUNDS = 10  # of filling a small disk, each until no byte fits


class Skipped(Exception):
    """The case cannot be set up on this machine; says why."""


def overfull(save, window):
    """SAVE with every record of its window a flag of its own that no rule of a program drops."""
    records = b''.join(('@KEEP%05d' % n).encode('ascii').ljust(window['field'], b'\0') +
                       b'\1'.ljust(window['value'], b'\0') for n in range(window['records']))
    return save[:window['offset']] + records + save[window['offset'] + window['size']:]


class Run:
    """One case of one program in a session: the world it lays out, the run, what it left."""

    def __init__(self, session, facts, p, case, exe, savegen, folder):
        self.session, self.facts, self.p, self.case = session, facts, p, case
        self.exe, self.savegen, self.dir = exe, savegen, folder
        self.scratch = os.path.join(folder, 'scratch')
        self.notes = []
        self.mounted = None  # the small disk of a full-disk case, once laid out

    def save_dir(self):
        return self.case.save_dir.format(name=self.p['name'])

    def home(self):
        """Where the save and the game lie before the run."""
        return self.case.lookalike or self.save_dir()

    def layout(self):
        """Writes the world before the run; returns {folder: {name: bytes}} as it must be afterwards."""
        s, p, case = self.session, self.p, self.case
        ini = self.clear_world((DECOY_DIR, ELSEWHERE_DIR, self.save_dir(), self.home()))

        realistic = kit.savegen_file(self.savegen, p['name'], 'realistic', self.scratch)
        fresh = kit.savegen_file(self.savegen, p['name'], 'fresh', self.scratch) if p['fresh_size'] else None
        decoy = {p['save']: realistic}
        if case.full_disk == 'write':  # the file ends halfway through the window
            window = self.facts.window(p['name'])
            realistic = realistic[:window['offset'] + window['size'] // 2]
        if case.overfull:
            realistic = overfull(realistic, self.facts.window(p['name']))
        before = {p['save']: realistic} if case.save else {}
        if p['exe']:
            decoy[p['exe']] = EXE_BYTES
            if case.game_exe:
                before[p['exe']] = self.holder_bytes() if case.game_running else EXE_BYTES
        elif case.game_running:
            before[GAME_EXE] = self.holder_bytes()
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
            target = {'exe': p['exe'], 'outside': os.path.join(s.unix(DECOY_DIR), OUTSIDE_FILE),
                      'nowhere': os.path.join(s.unix(self.save_dir()), 'nowhere')}[case.leftover]
            self.links[os.path.join(s.unix(self.save_dir()), temporary)] = target
            # Read through the link afterwards: what it names must be there and unchanged.
            after[temporary] = {'exe': EXE_BYTES, 'outside': OUTSIDE_BYTES, 'nowhere': None}[case.leftover]
        want = {}
        self.mounted = None
        for win, files, result in ((DECOY_DIR, decoy, decoy), (self.home(), before, after)):
            folder = s.unix(win)
            if case.full_disk and win == self.home():
                self.mount_small_disk(os.path.dirname(folder))
            os.makedirs(folder, exist_ok=True)
            for name, data in files.items():
                with open(os.path.join(folder, name), 'wb') as f:
                    f.write(data)
            want[folder] = result
        if self.mounted:
            self.fill_disk()
        if case.lookalike:
            want[s.unix(self.save_dir())] = {}  # the folder the INI names stays absent
        for link, target in self.links.items():
            os.symlink(target, link)
        self.before = before.get(p['save'])
        self.expected_save = after.get(p['save'])
        if case.append_only:
            self.chattr('+a', s.unix(self.save_dir()))
        if case.read_only:
            self.chattr('+i', self.protected())
        if case.ini:
            value = self.save_dir() if case.ini_value is None else case.ini_value
            text = '[%s]\r\n%s=%s\r\n\r\n[%s]\r\n%s=%s\r\n' % (DECOY_SECTION, self.facts.ini['key'], DECOY_DIR,
                                                            p['section'], self.facts.ini['key'], value)
            with open(ini, 'wb') as f:
                f.write(INI_BYTES[case.ini_encoding](text))
        if case.ini_folder:
            os.makedirs(ini)
        self.cwd = self.start_folder(want, self.save_dir())
        return want

    def start_folder(self, want, save_dir):
        """The folder the program starts in (made empty, and held empty, when it is 'elsewhere')."""
        if self.case.cwd == 'elsewhere':
            os.makedirs(self.session.unix(ELSEWHERE_DIR))
            want[self.session.unix(ELSEWHERE_DIR)] = {}
            return self.session.unix(ELSEWHERE_DIR)
        return self.session.unix(DECOY_DIR if self.case.cwd == 'decoy' else save_dir)

    def clear_world(self, folders):
        """Removes what an earlier case left: the top folders of FOLDERS (Windows paths),
        the INI and the case's own folder. Returns the INI's path."""
        drive_c = os.path.join(self.session.prefix, 'drive_c')
        for win in folders:
            shutil.rmtree(os.path.join(drive_c, win[3:].split('\\')[0]), ignore_errors=True)
        ini = self.ini_path()
        if os.path.isdir(ini) and not os.path.islink(ini):
            shutil.rmtree(ini)
        elif os.path.lexists(ini):
            os.remove(ini)
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.scratch)
        return ini

    def chattr(self, flag, path):
        try:
            r = subprocess.run(['chattr', flag, path], stdin=subprocess.DEVNULL, capture_output=True, timeout=10)
            why = r.stderr.decode('utf-8', 'replace').strip() if r.returncode else None
        except (OSError, subprocess.TimeoutExpired) as e:
            why = str(e)
        if why is None:
            return
        if flag.startswith('+'):
            raise Skipped('chattr %s is not supported here (%s)' % (flag, why))
        raise kit.SetupError('chattr %s %s failed: %s' % (flag, path, why))

    def unprotect(self):
        """Lifts what layout() protected, or no later case could empty the folder."""
        if self.case.append_only:
            self.chattr('-a', self.session.unix(self.save_dir()))
        if self.case.read_only:
            self.chattr('-i', self.protected())

    def protected(self):
        """What a read_only case makes immutable."""
        home = self.session.unix(self.home())
        return home if self.case.read_only == 'folder' else os.path.join(home, self.p[self.case.read_only])

    def ini_path(self):
        return os.path.join(self.session.prefix, 'drive_c', 'windows', self.facts.ini['file'])

    def holder_bytes(self):
        with open(os.path.join(os.path.dirname(self.session.probe), HOLDER), 'rb') as f:
            return f.read()

    # A full disk: a small ext4 of DISK_BLOCK blocks, looped from a file of the case and
    # mounted over the save folder's parent without delayed allocation (a write that
    # returned holds its blocks), filled to its last block once the world is on it, and
    # proved full as the program starts.
    def mount_small_disk(self, at):
        image = os.path.join(self.dir, 'disk.img')
        with open(image, 'wb') as f:
            f.truncate(4 << 20)
        os.makedirs(at, exist_ok=True)
        for args in (['mkfs.ext4', '-q', '-F', '-b', str(DISK_BLOCK), '-m', '0', image],
                     ['mount', '-o', 'loop,nodelalloc', image, at]):
            try:
                r = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
                why = r.stderr.decode('utf-8', 'replace').strip() if r.returncode else None
            except (OSError, subprocess.TimeoutExpired) as e:
                why = str(e)
            if why is not None:
                raise Skipped('no small disk to fill here: %s: %s' % (args[0], why))
        self.mounted = at

    def fill_disk(self):
        # Each round a file of its own, written until no byte fits, flushed and closed: what
        # a file held in reserve while open comes free at its close, for the next round.
        for n in range(FILL_ROUNDS):
            written = 0
            try:
                with open(os.path.join(self.mounted, 'filler%d' % n), 'wb', buffering=0) as f:
                    for size in (DISK_BLOCK, 256, 16, 1):  # what a partial block still takes
                        try:
                            while True:
                                written += f.write(bytes(size)) or 0
                        except OSError:
                            pass
                    os.fsync(f.fileno())
            except OSError:  # not even a new file fits
                pass
            os.sync()
            if not written:
                return
        raise kit.SetupError('the small disk at %s still took bytes after %d rounds of filling' % (
            self.mounted, FILL_ROUNDS))

    def prove_full(self):
        """A byte written to the small disk now fails, or the case cannot show a full disk:
        filled once more, and a set-up error if one still fits."""
        for attempt in range(2):
            path = os.path.join(self.mounted, 'probe')
            try:
                with open(path, 'wb', buffering=0) as f:
                    f.write(b'\0')
                    os.fsync(f.fileno())
            except OSError as e:
                if e.errno != errno.ENOSPC:
                    raise kit.SetupError('the full-disk probe %s failed otherwise than for room: %s' % (path, e))
                if os.path.lexists(path):
                    os.remove(path)
                return
            os.remove(path)
            if not attempt:
                self.fill_disk()
        raise kit.SetupError('the small disk at %s was filled, yet a byte written as the program '
                             'starts still fits' % self.mounted)

    def unmount(self):
        for args in (['umount', self.mounted], ['umount', '-l', self.mounted]):
            if subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, timeout=30).returncode == 0:
                break
        else:
            raise kit.SetupError('%s would not unmount' % self.mounted)
        self.mounted = None

    def expect(self, before, name=None):
        """What an unlock of game NAME (the case's program unless given) leaves of the save BEFORE."""
        path = os.path.join(self.scratch, 'before-%d.sav' % len(os.listdir(self.scratch)))
        with open(path, 'wb') as f:
            f.write(before)
        return kit.savegen_file(self.savegen, name or self.p['name'], 'expect', self.scratch, path)

    def start(self, args, name, env):
        with open(os.path.join(self.dir, name + '.out'), 'ab') as out, \
                open(os.path.join(self.dir, name + '.err'), 'ab') as err:
            return subprocess.Popen(args, cwd=self.cwd, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err)

    def err_of(self, name, start=0):
        with open(os.path.join(self.dir, name + '.err'), 'rb') as f:
            f.seek(start)
            return f.read()

    def trace(self):
        return os.path.join(self.dir, 'program.err')

    def answered(self):
        return len(kit.probe_records(os.path.join(self.dir, 'probe.out')))

    def start_probe(self, ids):
        """The session's probe answering these, its records appended to probe.out."""
        return self.session.answer(T_DIALOG * 1000, ids, os.path.join(self.dir, 'probe.out'))

    def probe_ended(self, probe):
        """Notes how a probe's answer did; FailedStart when the probe itself ended under it."""
        if probe.returncode == kit.SERVER_ENDED:
            raise kit.FailedStart('the probe (it ended while answering: %s)' % self.session.probe_server.last_err())
        if probe.returncode not in PROBE_EXITS:
            raise kit.SetupError('dlgprobe could not answer (code %d)' % probe.returncode)
        if probe.returncode != 0:
            self.notes.append('probe: %s' % PROBE_EXITS[probe.returncode])

    def drive(self, shots=None, person=False):
        """Runs the program and answers its dialogs: the case's answers, then Cancel
        (or OK) for any dialog too many; with `shots` (a folder) each dialog is
        photographed before it is answered, one probe a dialog; with `person` the
        dialogs are left to whoever sits at the display. Returns the exit code
        (None: it did not end)."""
        env = dict(self.session.env, WINEDEBUG='fixme-all,+relay,+msgbox')
        others = self.start_others()
        try:
            if self.mounted:
                self.prove_full()
            program = self.start(kit.wine_command(self.exe), 'program', env)
        except BaseException:
            self.stop_others(others)
            raise
        ids = [BUTTONS[dialog[-1]] for dialog in self.case.dialogs]  # (..., answer)
        probe = None
        try:
            if person:
                ended = self.wait(program, T_PERSON)
            elif shots:
                ended = self.answer_each(program, ids, shots)
            else:
                probe, ended = self.answer_all(program, ids)
            if ended:
                if not kit.dialog_calls(self.trace()):  # Wine may not even have loaded it
                    kit.check_start('the program', self.err_of('program'))
                return program.returncode
            self.session.shot(os.path.join(self.dir, 'shot.png'))
            return None
        finally:
            for proc in (probe, program):
                if proc is not None:
                    kit.end_process(proc)
            self.stop_others(others)

    def start_others(self):
        """The other programs of the case (holder.exe), each holding or running once it says so."""
        s = self.session
        self.stop_file = os.path.join(self.dir, 'stop')
        commands = self.other_commands(os.path.join(os.path.dirname(s.probe), HOLDER),
                                       'Z:' + self.stop_file.replace('/', '\\'))
        started = []
        try:
            for n, args in enumerate(commands):
                name = 'other%d' % n
                out = os.path.join(self.dir, name + '.out')
                at = os.path.getsize(out) if os.path.exists(out) else 0
                err = os.path.join(self.dir, name + '.err')
                err_at = os.path.getsize(err) if os.path.exists(err) else 0
                proc = self.start(args, name, s.env)
                started.append(proc)
                deadline = time.monotonic() + T_DIALOG
                while proc.poll() is None and time.monotonic() < deadline and b'ready' not in self.out_of(name, at):
                    time.sleep(POLL)
                if b'ready' not in self.out_of(name, at):
                    kit.end_process(proc)
                    what = os.path.basename(args[1].replace('\\', '/'))
                    kit.check_start(what, self.err_of(name, err_at))  # the case is tried again
                    # holder.exe never ends with 1 itself: Wine ended it before its first line, silently (seen under load).
                    if proc.returncode == 1 and not self.out_of(name, at) and not self.err_of(name, err_at).strip():
                        raise kit.FailedStart('%s (it ended with 1 before it ran)' % what)
                    raise kit.SetupError('%s is not ready (exit %s): %s' % (
                        ' '.join(args[1:]), proc.poll(), self.out_of(name, at).decode('utf-8', 'replace')))
        except BaseException:
            self.stop_others(started)
            raise
        return started

    def other_commands(self, holder, stop):
        """The command lines of the case's other programs: holder.exe holding a file, the running game."""
        case, commands = self.case, []
        if case.held:
            held = {'ini': 'C:\\windows\\' + self.facts.ini['file'],
                    'save': self.home() + '\\' + self.p['save'], 'exe': self.home() + '\\' + self.p['exe']}
            commands.append(kit.wine_command(holder) + ['hold', held[case.held], stop])
        if case.game_running:  # the holder copied to the game's name: its loader is the holder's
            commands.append(kit.wine_command(holder)[:1] + [self.home() + '\\' + (self.p['exe'] or GAME_EXE), 'wait', stop])
        return commands

    def stop_others(self, procs):
        if not procs:
            return
        open(self.stop_file, 'w').close()
        for proc in procs:
            try:
                proc.wait(T_GRACE + 3)
            except subprocess.TimeoutExpired:
                kit.end_process(proc)
        os.remove(self.stop_file)

    def out_of(self, name, start=0):
        with open(os.path.join(self.dir, name + '.out'), 'rb') as f:
            f.seek(start)
            return f.read()

    def wait(self, program, bound):
        deadline = time.monotonic() + bound
        while program.poll() is None and time.monotonic() < deadline:
            time.sleep(POLL)
        if program.poll() is None:
            self.notes.append('still running %d s after its last dialog' % bound)
        return program.poll() is not None

    def answer_all(self, program, ids):
        """One probe answers every dialog in turn. Returns (probe still running, whether the program ended)."""
        probe = self.start_probe(ids) if ids else None
        extra, idle_since = 0, time.monotonic()
        while True:
            if probe is not None and probe.poll() is not None:
                self.probe_ended(probe)
                probe, idle_since = None, time.monotonic()
            if program.poll() is not None:
                if probe is not None:
                    try:
                        probe.wait(T_GRACE)
                    except subprocess.TimeoutExpired:
                        kit.end_process(probe)
                return probe, True
            if probe is None:
                # A dialog beyond the ones answered: the trace shows its call before it returns.
                calls = kit.dialog_calls(self.trace())
                if len(calls) > self.answered() and calls[-1].ret is None and extra < 3:
                    extra += 1
                    probe = self.start_probe([0])
                elif time.monotonic() - idle_since > T_EXIT:
                    self.notes.append('still running %d s after its last dialog' % T_EXIT)
                    return probe, False
            time.sleep(POLL)

    def answer_each(self, program, ids, shots):
        """Each dialog waited for, photographed (shots/dialog-N.png) and answered; three too many at most."""
        self.shots = []
        for n, button in enumerate(ids + [0, 0, 0], 1):
            deadline, window = time.monotonic() + T_DIALOG, None
            while program.poll() is None and time.monotonic() < deadline and window is None:
                if len(kit.drawn_texts(self.trace())) >= n:
                    window = self.session.visible_window(self.window_caption(n))
                time.sleep(0.1)
            if window is None:
                break
            time.sleep(0.5)  # let it paint
            shot = os.path.join(shots, 'dialog-%d.png' % n)
            if self.session.shot(shot, window):
                self.shots.append(shot)
            probe = self.start_probe([button])
            try:
                probe.wait(T_DIALOG + 5)
            except subprocess.TimeoutExpired:
                kit.end_process(probe)
        return self.wait(program, T_EXIT)

    def shown_saves(self):
        """(game, save's path) of each save scripts/try shows with flagdump."""
        return [(self.p['name'], os.path.join(self.session.unix(self.home()), self.p['save']))]

    def window_caption(self, n):
        """The caption dialog N (from 1) is found by on the screen."""
        return self.p['caption']

    def execute(self, shots=None, person=False, laid_out=None):
        """Lays out (then calls laid_out(), if given), runs and reads back the case. Returns the
        exit code and every way the run differs from what the case must leave (none: it left exactly that)."""
        restarts = []

        def attempt():
            self.notes = list(restarts)
            try:
                want = self.layout()
                if laid_out:
                    laid_out()
                t = time.monotonic()
                try:
                    code = self.drive(shots, person)
                finally:
                    self.unprotect()
                self.seconds = time.monotonic() - t
                return code, self.mismatches(code, want, answered=not person)
            finally:  # what the run left on a small disk is read before it goes
                if self.mounted:
                    self.unmount()

        return kit.retry_failed_starts(attempt, restarts)

    def expected_dialogs(self):
        """Caption, text, style and button of each dialog: the texts as the program's code
        page 932 bytes convert, which is what MessageBoxW must be given."""
        texts = dict(self.facts.texts, create=self.p['create_failed'])
        return [(cp932(self.p['caption']), cp932(texts[key]), self.facts.style(key), RETURNS[answer])
                for key, answer in self.case.dialogs]

    def mismatches(self, code, want, answered=True):
        """Every way the run differs from the case: the exit code, each dialog (its call,
        the text drawn and what the screen showed), each folder's files and their bytes,
        the leftover links, and a completed run's durable calls."""
        found = []
        if code != self.case.exit:
            found.append('exit code %s, expected %d' % ('none (it did not end)' if code is None else code,
                                                         self.case.exit))
        if answered:
            found += self.dialog_mismatches(code)
        for folder, files in want.items():
            have = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
            win = self.windows_path(folder)
            if have != sorted(files):
                found.append('folder %s holds %s, expected %s' % (win, have, sorted(files)))
            for name in sorted(set(have) & set(files)):
                path = os.path.join(folder, name)
                data = None  # a dangling link holds nothing
                if os.path.exists(path):
                    with open(path, 'rb') as f:
                        data = f.read()
                if data != files[name]:
                    found.append('\n  '.join(['file %s\\%s differs:' % (win, name)] + bytes_diff(files[name], data)))
        for link, target in self.links.items():
            if not os.path.islink(link) or os.readlink(link) != target:
                found.append('%s is no longer a link to %s' % (link, target))
        found += ['durable calls: ' + d for d in self.durable_problems(code, want)]
        found += dll_search_problems(kit.relay_calls(self.trace()))
        return found + ['note: ' + n for n in self.notes] if found else []

    def durable_problems(self, code, want):
        """A completed run: the kernel calls that put the window on the disk, and the file the run
        made whole where one is expected afterwards (the copy of the save, or the fresh save)."""
        made = {'merged': kit.swap_extension(self.p['save'], '.bak'), 'fresh-merged': self.p['save']}.get(
            self.case.result)
        if code != 0 or not made:
            return []
        expected = made in want.get(self.session.unix(self.save_dir()), {})
        return durable_calls.problems(self.trace(), self.p['save'], made if expected else None)

    def dialog_mismatches(self, code):
        calls, drawn = kit.dialog_calls(self.trace()), kit.drawn_texts(self.trace())
        shown = kit.probe_records(os.path.join(self.dir, 'probe.out'))
        expected, found = self.expected_dialogs(), []
        for i in range(max(len(expected), len(calls), len(drawn), len(shown))):
            e = expected[i] if i < len(expected) else None
            c = calls[i] if i < len(calls) else None
            d = drawn[i] if i < len(drawn) else None
            s = shown[i] if i < len(shown) else None
            notes = []
            if e is None:
                notes.append('not expected')
                if c is not None:
                    notes.append('traced %s [%s] %s' % (c.api, c.caption, c.text))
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
                found.append('dialog %d: expected %s\n  !! %s' % (
                    i + 1, '-' if e is None else '[%s] %s, 0x%02x, button %d' % e, '; '.join(notes)))
        return found

    def windows_path(self, folder):
        return 'C:\\' + os.path.relpath(folder, os.path.join(self.session.prefix, 'drive_c')).replace('/', '\\')


class RestoreRun(Run):
    """One case of RESTORE.EXE: every game's folder, the decoy and the INI laid out, the run, what it left."""

    def __init__(self, session, facts, case, exe, savegen, folder):
        super().__init__(session, facts, {'name': RESTORE}, case, exe, savegen, folder)
        self.folders = dict(case.games)

    def save_dir(self, game=None):
        f = self.folders.get(game)
        return ((f and f.save_dir) or self.case.save_dir).format(name=game)

    def home(self):
        return self.save_dir(self.case.games[0][0])

    def names(self, game):
        """The file names a game's dialogs may give: the backup, the kept copy (the first free name), the save."""
        if game is None:
            return '', '', ''
        save, f = self.facts.program(game)['save'], self.folders.get(game) or Folder()
        kept = self.facts.kept_extensions()
        return (kit.swap_extension(save, '.bak'), kit.swap_extension(save, kept[f.kept]) if f.kept < len(kept) else '',
                save)

    def layout(self):
        s, facts, case = self.session, self.facts, self.case
        ini = self.clear_world([DECOY_DIR, ELSEWHERE_DIR] + [self.save_dir(g) for g in facts.programs])
        limit = int(facts.parser['backup']['largest'])
        want, decoy, self.links, self.mounted, fill = {}, {}, {}, None, False
        self.before = self.expected_save = None
        for game in facts.programs:
            p = facts.program(game)
            bak = kit.swap_extension(p['save'], '.bak')
            decoy.update({p['save']: b'the decoy save of ' + game.encode(), bak: b'the decoy backup of ' + game.encode()})
            if p['exe']:
                decoy[p['exe']] = EXE_BYTES
            folder = s.unix(self.save_dir(game))
            f = self.folders.get(game)
            if f is None:
                want[folder] = {}  # its section names a folder that stays absent
                continue
            played = kit.savegen_file(self.savegen, game, 'realistic', self.scratch)
            unlocked = self.expect(played, game)
            backup = {'played': played, 'over-limit': bytes(limit + 1), None: None,
                      'unlocked': self.expect(kit.savegen_file(self.savegen, game, 'fresh', self.scratch), game)
                      if p['fresh_size'] else unlocked}[f.backup]
            save = {'unlocked': unlocked, 'backup': backup, 'longer': (backup or b'') + b'\0',
                    'over-limit': bytes(limit + 1), None: None}[f.save]
            before = {name: data for name, data in ((p['save'], save), (bak, backup)) if data is not None}
            if p['exe'] and f.game_exe:
                before[p['exe']] = self.holder_bytes() if f.running else EXE_BYTES
            elif f.running:
                before[GAME_EXE] = self.holder_bytes()
            links = {}
            for n, ext in enumerate(facts.kept_extensions()[:f.kept], 1):
                if f.kept_links:  # read through afterwards: nothing
                    links[kit.swap_extension(p['save'], ext)] = os.path.join(folder, 'nowhere-%d' % n)
                else:
                    before[kit.swap_extension(p['save'], ext)] = b'kept by an earlier restore, %d' % n
            after = dict(before)
            kept = self.names(game)[1]
            if f.after in ('put-back', 'made', 'put-back-rewritten'):
                after[p['save']] = backup
            if f.after in ('put-back', 'kept'):
                after[kept] = save
            if f.after == 'put-back-rewritten':
                after[kept] = self.expect(save, game)
            if f.temporary:
                after[kit.swap_extension(p['save'], '.tmp')] = save if f.temporary == 'save' else backup
            if f.full_disk:
                self.mount_small_disk(os.path.dirname(folder))
                fill = True
            os.makedirs(folder, exist_ok=True)
            for name, data in before.items():
                with open(os.path.join(folder, name), 'wb') as out:
                    out.write(data)
            for name, target in links.items():
                os.symlink(target, os.path.join(folder, name))
                self.links[os.path.join(folder, name)] = target
                after[name] = None
            want[folder] = after
        os.makedirs(s.unix(DECOY_DIR))
        for name, data in decoy.items():
            with open(os.path.join(s.unix(DECOY_DIR), name), 'wb') as out:
                out.write(data)
        want[s.unix(DECOY_DIR)] = decoy
        if fill:
            self.fill_disk()
        for game, f in case.games:
            if f.append_only:
                self.chattr('+a', s.unix(self.save_dir(game)))
            if f.read_only:
                self.chattr('+i', self.save_path(game))
        if case.ini:
            text = '[%s]\r\n%s=%s\r\n' % (DECOY_SECTION, facts.ini['key'], DECOY_DIR) + ''.join(
                '\r\n[%s]\r\n%s=%s\r\n' % (facts.program(g)['section'], facts.ini['key'],
                                           self.save_dir(g) if case.ini_value is None else case.ini_value)
                for g in facts.programs)
            with open(ini, 'wb') as out:
                out.write(INI_BYTES[case.ini_encoding](text))
        if case.ini_folder:
            os.makedirs(ini)
        self.cwd = self.start_folder(want, self.save_dir(case.cwd) if case.cwd in facts.programs else None)
        return want

    def save_path(self, game):
        return os.path.join(self.session.unix(self.save_dir(game)), self.facts.program(game)['save'])

    def unprotect(self):
        for game, f in self.case.games:
            if f.append_only:
                self.chattr('-a', self.session.unix(self.save_dir(game)))
            if f.read_only:
                self.chattr('-i', self.save_path(game))

    def other_commands(self, holder, stop):
        commands = []
        if self.case.held_ini:
            commands.append(kit.wine_command(holder) + ['hold', 'C:\\windows\\' + self.facts.ini['file'], stop])
        for game, f in self.case.games:
            folder, p = self.save_dir(game), self.facts.program(game)
            if f.held:
                held = kit.swap_extension(p['save'], '.bak') if f.held == 'backup' else p['save']
                mode = 'share' if f.held == 'save-shared' else 'hold'
                commands.append(kit.wine_command(holder) + [mode, folder + '\\' + held, stop])
            if f.running:
                commands.append(kit.wine_command(holder)[:1] + [folder + '\\' + (p['exe'] or GAME_EXE), 'wait', stop])
        return commands

    def drive(self, shots=None, person=False):
        """As Run.drive; with a program beside, that one is started once the first dialog is drawn,
        its dialogs answered (and only its) and its end awaited before the first's are answered on;
        with a person at the display, that person starts it."""
        if not self.case.beside or person:
            return super().drive(shots, person)
        env = dict(self.session.env, WINEDEBUG='fixme-all,+relay,+msgbox')
        program = self.start(kit.wine_command(self.exe), 'program', env)
        procs, probe, self.beside_code = [program], None, None
        try:
            self.wait_for(lambda: kit.drawn_texts(self.trace()) or program.poll() is not None, T_DIALOG)
            if not kit.drawn_texts(self.trace()):
                kit.check_start('the program', self.err_of('program'))
                raise kit.SetupError('RESTORE.EXE drew no dialog in %d s' % T_DIALOG)
            ids = [str(BUTTONS[d[-1]]) for d in self.case.beside_dialogs]
            beside_probe = self.start(kit.wine_command(self.session.probe) + ['answer-new', str(T_DIALOG * 1000)] + ids,
                                      'beside-probe', self.session.env)
            procs.append(beside_probe)
            self.wait_for(lambda: b'ready' in self.out_of('beside-probe') or beside_probe.poll() is not None, T_DIALOG)
            other = self.start(kit.wine_command(os.path.join(os.path.dirname(self.exe), self.case.beside + '.EXE')),
                               'beside', self.session.env)
            procs.append(other)
            self.wait_for(lambda: other.poll() is not None, T_DIALOG * (len(ids) + 1))
            if other.poll() is None:
                self.notes.append('the program beside still running after its dialogs')
            elif len(kit.probe_records(os.path.join(self.dir, 'beside-probe.out'))) < len(ids):
                kit.check_start('the program beside', self.err_of('beside'))
            self.beside_code = other.poll()
            main_ids = [BUTTONS[d[-1]] for d in self.case.dialogs]
            if shots:
                ended = self.answer_each(program, main_ids, shots)
            else:
                probe, ended = self.answer_all(program, main_ids)
            if ended:
                return program.returncode
            self.session.shot(os.path.join(self.dir, 'shot.png'))
            return None
        finally:
            for proc in [probe] + procs:
                if proc is not None:
                    kit.end_process(proc)

    def wait_for(self, done, bound):
        deadline = time.monotonic() + bound
        while not done() and time.monotonic() < deadline:
            time.sleep(POLL)

    def mismatches(self, code, want, answered=True):
        found = super().mismatches(code, want, answered)
        if not self.case.beside:
            return found
        beside = []
        if self.beside_code != self.case.beside_exit:
            beside.append('the program beside: exit code %s, expected %d' % (self.beside_code,
                                                                             self.case.beside_exit))
        shown = kit.probe_records(os.path.join(self.dir, 'beside-probe.out'))
        for n, (game, key, answer) in enumerate(self.case.beside_dialogs):
            if self.case.beside == RESTORE:
                want_dialog = (cp932(self.facts.restore_caption(game)), cp932(self.facts.restore_text(key, *self.names(game))))
            else:
                want_dialog = (cp932(self.facts.program(game)['caption']), cp932(self.facts.texts[key]))
            have = shown[n][:2] if n < len(shown) else None
            if have != want_dialog:
                beside.append('the program beside, dialog %d: expected [%s] %s, on the screen: %s' % (
                    n + 1, want_dialog[0], want_dialog[1], 'nothing' if have is None else '[%s] %s' % have))
        if len(shown) > len(self.case.beside_dialogs):
            beside.append('the program beside: %d dialogs more than expected' % (len(shown) - len(self.case.beside_dialogs)))
        return beside + (found or ['note: ' + n for n in self.notes]) if beside else found

    def expected_dialogs(self):
        out = []
        for game, key, answer in self.case.dialogs:
            if key in self.facts.restore:
                text, style = self.facts.restore_text(key, *self.names(game)), self.facts.restore_style(key)
            else:  # the unlockers' own texts
                text, style = self.facts.texts[key], self.facts.style(key)
            out.append((cp932(self.facts.restore_caption(game)), cp932(text), style, RETURNS[answer]))
        return out

    def window_caption(self, n):
        dialogs = self.case.dialogs
        return self.facts.restore_caption(dialogs[n - 1][0] if n <= len(dialogs) else None)

    def durable_problems(self, code, want):
        dones = {n: (self.facts.program(game)['save'], self.names(game)[1] if key == 'done' else None)
                 for n, (game, key, _) in enumerate(self.case.dialogs) if key in ('done', 'done-missing')}
        return durable_calls.restore_problems(self.trace(), dones) if dones else []

    def shown_saves(self):
        """(game, save's path) of each game the case lays out, for scripts/try."""
        return [(game, self.save_path(game)) for game, _ in self.case.games]


def make_run(session, facts, name, case, exe, savegen, folder):
    """The runner of one case of the program NAME."""
    if name == RESTORE:
        return RestoreRun(session, facts, case, exe, savegen, folder)
    return Run(session, facts, facts.program(name), case, exe, savegen, folder)
