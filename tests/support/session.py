"""A Wine session: one prefix of one locale, its display and a wineserver that
stays, so each program's start is quick and its trace its own."""

import fcntl
import itertools
import os
import shutil
import subprocess

from setup_error import SetupError
from processes import end_prefix, end_process, run_tool
from wine_env import CODE_PAGES, JAPANESE, run_wine_program, wine_env
from prefix import copy_template, make_template, template_for
from display import start_xvfb
from probe_server import ProbeServer


T_WARM = 60       # the first Wine process of the new prefix (services, desktop)
WORK_MARK = '.wine-work'  # only a folder holding it is ever emptied
OLD_WORK_MARK = '.wine-e2e-work'  # what the Wine tests once marked theirs with


def empty_work(work):
    """Removes a work folder, also one a run cut off left with an immutable or append-only file."""
    shutil.rmtree(work, ignore_errors=True)
    if os.path.exists(work):
        run_tool(['chattr', '-R', '-i', '-a', work], what='chattr -R')
        shutil.rmtree(work, ignore_errors=True)
    if os.path.exists(work):
        raise SetupError('%s could not be emptied' % work)


def take_cpu(folder):
    """Pins the calling thread, and the processes and threads it starts from then on, to
    one allowed CPU: the first free slot, a lock file in FOLDER a session (freed when its
    process ends), every CPU's first slot before any second. A session's processes wake
    each other at every request to its wineserver: on one CPU a wake is a switch, not a
    call to another CPU, and the full run costs a twentieth less. Returns (lock, the
    affinity before) for give_cpu, or None where one CPU only is allowed."""
    before = os.sched_getaffinity(0)
    if len(before) < 2:
        return None
    os.makedirs(folder, exist_ok=True)
    for slot in itertools.count():
        for cpu in sorted(before):
            fd = os.open(os.path.join(folder, 'cpu%d.%d' % (cpu, slot)), os.O_CREAT | os.O_RDWR, 0o644)
            try:
                fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except OSError:
                os.close(fd)
                continue
            os.sched_setaffinity(0, {cpu})
            return fd, before


def give_cpu(taken):
    if taken:
        os.sched_setaffinity(0, taken[1])
        os.close(taken[0])


class WineSession:
    """WORK/prefix of locale LANG from its template, with its own Xvfb (or a person's
    DISPLAY; none without a screen) and a wineserver that stays until stop(). The probe
    (dlgprobe.exe) boots the prefix and proves its code page."""

    def __init__(self, work, template, probe=None, lang=JAPANESE, display=None, screen=True):
        self.work, self.lang, self.probe, self.screen = os.path.abspath(work), lang, probe, screen
        self.base_template = template
        self.prefix = os.path.join(self.work, 'prefix')
        self.env = wine_env(self.prefix, lang=lang)
        self.display = display  # a person's: windows managed, no Xvfb
        self.xvfb = None
        self.probe_server = ProbeServer(self) if probe else None
        self.cpu = None  # take_cpu's, for a session with a screen and a probe

    def unix(self, win_path):
        """C:\\a\\b in this prefix."""
        return os.path.join(self.prefix, 'drive_c', *[p for p in win_path[3:].split('\\') if p])

    def start(self):
        """Makes the template where it is not current (once, about 20 s), then the session."""
        if os.path.exists(self.work) and not any(os.path.exists(os.path.join(self.work, mark))
                                                 for mark in (WORK_MARK, OLD_WORK_MARK)):
            raise SetupError('%s exists and is not a work folder of the test kit' % self.work)
        empty_work(self.work)
        os.makedirs(self.work)
        open(os.path.join(self.work, WORK_MARK), 'w').close()
        make_template(self.base_template, self.lang)
        copy_template(template_for(self.base_template, self.lang), self.prefix)
        if self.probe and self.screen and not self.display:
            self.cpu = take_cpu(os.path.join(os.path.dirname(os.path.abspath(self.base_template)), 'cpu-slots'))
        if self.display:
            self.env['DISPLAY'] = self.display
        elif self.screen:
            self.xvfb, self.env['DISPLAY'] = start_xvfb(os.path.join(self.work, 'xvfb.err'))
        run_tool(['wineserver', '-p'], env=self.env, what='wineserver -p')
        if not self.probe:  # console programs only: they boot the prefix themselves
            return
        if self.display:  # a window manager places and decorates the dialogs
            run_wine_program(['wine', 'reg', 'add', 'HKCU\\Software\\Wine\\X11 Driver', '/v', 'Managed', '/d', 'Y',
                              '/f'], env=self.env, timeout=T_WARM, what='wine reg add')
        # The prefix's services and desktop booted now by the session's probe, which
        # tells the code page the programs will run under: it must be the locale's.
        acp = self.probe_server.start(T_WARM)
        if acp != str(CODE_PAGES[self.lang]):
            raise SetupError('LANG=%s gives code page %s, not %d' % (self.lang, acp, CODE_PAGES[self.lang]))

    def answer(self, timeout_ms, ids, out):
        """The session's probe answering the dialogs IDS (dlgprobe's button ids) in turn, each
        waited for up to TIMEOUT_MS, their records appended to OUT: a command that looks
        like the probe's own process (poll, wait, terminate, returncode)."""
        return self.probe_server.answer(timeout_ms, ids, out, T_WARM)

    def stop(self):
        """Ends the prefix's processes and the Xvfb; returns what would not end."""
        if self.probe_server:
            self.probe_server.stop()
        stuck = end_prefix(self.prefix, self.env)
        if self.xvfb and not end_process(self.xvfb):
            stuck.append('%d Xvfb' % self.xvfb.pid)
        give_cpu(self.cpu)
        self.cpu = None
        return stuck

    def shot(self, path, window='root'):
        """A PNG of the screen, or of one X window (an id); False when none was taken."""
        try:
            return subprocess.run(['import', '-display', self.env['DISPLAY'], '-window', window, path],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  timeout=10).returncode == 0
        except (OSError, subprocess.TimeoutExpired):
            return False

    def visible_window(self, caption):
        """The X window id of a visible window of this caption, or None."""
        try:
            r = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', caption],
                               env=dict(self.env), stdin=subprocess.DEVNULL, capture_output=True, timeout=5)
        except (OSError, subprocess.TimeoutExpired):
            return None
        ids = r.stdout.split()
        return ids[0].decode() if ids else None
