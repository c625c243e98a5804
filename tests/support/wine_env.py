"""Wine's environment for one locale, and the one start failure of Wine's own
that may be retried."""

import locale
import os

from setup_error import SetupError
from processes import run_tool


# Wine takes the system's ANSI code page from LANG (LC_ALL would override it):
# a Japanese Windows, and a Western one whose dialogs must read the same.
JAPANESE = 'ja_JP.UTF-8'
WESTERN = 'C.UTF-8'
CODE_PAGES = {JAPANESE: 932, WESTERN: 1252}


def wine_env(prefix=None, display=None, lang=JAPANESE):
    env = {k: v for k, v in os.environ.items()
           if not (k.startswith('LC_') or k.startswith('WINE') or k in ('LANG', 'LANGUAGE', 'DISPLAY'))}
    env.setdefault('HOME', os.path.expanduser('~'))  # Wine refuses to start without one
    env['LANG'] = lang                               # ANSI code page CODE_PAGES[lang]
    env['WINEDEBUG'] = '-all'
    # No Mono or Gecko installer prompts; no menu entries for this machine's desktop,
    # which each session's start would otherwise write (a quarter of its cost); no
    # game-controller bus, which polls every millisecond for the whole session.
    env['WINEDLLOVERRIDES'] = 'mscoree,mshtml=;winemenubuilder.exe=d;winebus.sys=d'
    if prefix:
        env['WINEPREFIX'] = prefix
    if display:
        env['DISPLAY'] = display
    return env


# Debian's `wine` is a script that runs the 32-bit loader, which hands a 64-bit
# program on to start.exe and the 64-bit loader: two processes more a start, and
# the hand-over that fails now and then. A program goes to its own loader instead.
WINE_LOADERS = {0x014c: '/usr/lib/wine/wine', 0x8664: '/usr/lib/wine/wine64'}  # by the PE header's machine


def wine_command(exe):
    """The command that starts the Windows program at host path EXE: the Wine loader of
    its machine, or Debian's wine where the machine or that loader is not found."""
    try:
        with open(exe, 'rb') as f:
            head = f.read(4096)
        at = int.from_bytes(head[0x3c:0x40], 'little')
        machine = int.from_bytes(head[at + 4:at + 6], 'little') if head[at:at + 4] == b'PE\0\0' else None
    except (OSError, ValueError):
        machine = None
    loader = WINE_LOADERS.get(machine)
    return [loader if loader and os.access(loader, os.X_OK) else 'wine', exe]


def check_locale():
    try:
        locale.setlocale(locale.LC_CTYPE, 'ja_JP.UTF-8')
    except locale.Error:
        raise SetupError('locale ja_JP.UTF-8 is not generated: Wine would use code page 1252')
    finally:
        locale.setlocale(locale.LC_CTYPE, 'C')


def failed_start(stderr, stdout=b''):
    """Wine 8.0 now and then fails to set up a new process before the .EXE is loaded
    (about 1 start in 300), or to map the .EXE, when it hands the name to start.exe,
    which reports that ShellExecuteEx failed: the failures that may be tried again,
    by their messages, as the program never ran."""
    text = ''.join(t.decode('latin-1') if isinstance(t, bytes) else t for t in (stderr, stdout))
    return 'virtual_alloc_first_teb' in text or 'failed to map the shared user data' in text or \
        'ShellExecuteEx' in text


class FailedStart(Exception):
    """A Wine process ended with Wine's own start failure (failed_start): it never ran."""


WINE_START_TRIES = 3


def check_start(what, stderr, stdout=b''):
    """Raises FailedStart when the output of a Wine process that ended shows that it never ran."""
    if failed_start(stderr, stdout):
        raise FailedStart(what)


def retry_failed_starts(attempt, notes=None, tries=WINE_START_TRIES):
    """attempt() again, up to `tries` times in all, while it raises FailedStart: the one
    sound retry, as nothing ran; any other outcome stands. Each retry is noted in `notes`."""
    for n in range(1, tries + 1):
        try:
            return attempt()
        except FailedStart as e:
            if n == tries:
                raise SetupError('Wine failed to start %s %d times in a row' % (e, tries))
            if notes is not None:
                notes.append('Wine failed to start %s; started again' % e)


def run_wine_program(args, env, timeout, what=None, cwd=None, speaks_first=False):
    """run_tool for a Wine program, started again while Wine failed to set up its process;
    with SPEAKS_FIRST (a program that always prints before anything else, as GoogleTest
    does), also when it ended with 1 and not a word: Wine's end, before it ran (seen under load)."""
    def attempt():
        r = run_tool(args, env=env, timeout=timeout, what=what, cwd=cwd)
        check_start(what or args[0], r.stderr, r.stdout)
        if speaks_first and r.returncode == 1 and not r.stdout.strip() and not r.stderr.strip():
            raise FailedStart('%s (it ended with 1 before it ran)' % (what or args[0]))
        return r
    return retry_failed_starts(attempt)
