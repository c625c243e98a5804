"""Bounded child processes: the native tools, savegen, and every process a Wine
prefix started, ended whatever happens."""

import ctypes
import os
import signal
import subprocess
import tempfile
import time

from setup_error import SetupError


# Child processes. Output goes to files, never pipes: Wine's daemons inherit the
# handles and would hold a pipe open long after the program ended.

def run_tool(args, env=None, timeout=30, what=None, cwd=None):
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        try:
            p = subprocess.run(args, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                               timeout=timeout)
        except subprocess.TimeoutExpired:
            raise SetupError('%s did not finish within %d s' % (what or args[0], timeout))
        except OSError as e:
            raise SetupError('%s: %s' % (what or args[0], e))
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(args, p.returncode, out.read(), err.read())


def savegen(tool, name, *words):
    r = run_tool([tool, name] + list(words), what='savegen %s %s' % (name, words[0]))
    if r.returncode != 0:
        raise SetupError('savegen %s %s failed (%d): %s' % (name, ' '.join(words), r.returncode,
                                                           r.stderr.decode('utf-8', 'replace')))
    return r.stdout


def savegen_file(tool, name, verb, work, *inputs):
    """The bytes savegen writes for VERB (realistic, fresh, expect IN); the same call on the
    same savegen and input bytes is answered once per process (a restore case asks for
    every game's saves)."""
    key = [tool, os.stat(tool).st_mtime_ns, name, verb]
    for path in inputs:
        with open(path, 'rb') as f:
            key.append(f.read())
    key = tuple(key)
    if key not in _SAVEGEN_MADE:
        out = os.path.join(work, '%s-%s-%d.sav' % (name, verb, len(os.listdir(work))))
        savegen(tool, name, verb, *inputs, out)
        with open(out, 'rb') as f:
            _SAVEGEN_MADE[key] = f.read()
    return _SAVEGEN_MADE[key]


_SAVEGEN_MADE = {}


def end_process(p, wait=5):
    """Terminates, then kills, then reaps one child; every wait bounded."""
    if p.poll() is not None:
        return True
    for send in (p.terminate, p.kill):
        send()
        try:
            p.wait(wait)
            return True
        except subprocess.TimeoutExpired:
            pass
    return False


PR_SET_CHILD_SUBREAPER = 36


def become_subreaper():
    """What Wine daemonises (wineserver, its services) is then adopted here and can be reaped."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    except (OSError, AttributeError):
        pass


def _proc(pid, what):
    try:
        with open('/proc/%d/%s' % (pid, what), 'rb') as f:
            return f.read()
    except OSError:
        return b''


def _wine_prefix(pid):
    """The WINEPREFIX a process runs in, or None."""
    for entry in _proc(pid, 'environ').split(b'\0'):
        if entry.startswith(b'WINEPREFIX='):
            return entry[len(b'WINEPREFIX='):].decode('utf-8', 'surrogateescape')
    return None


def prefix_processes(prefix):
    """Live processes of this Wine prefix, and zombie children of this process."""
    me = os.getpid()
    found = []
    for pid in (int(p) for p in os.listdir('/proc') if p.isdigit()):
        fields = _proc(pid, 'stat').rsplit(b')', 1)[-1].split()
        if pid == me or len(fields) < 2:
            continue
        zombie, child = fields[0] == b'Z', int(fields[1]) == me
        if (zombie and child) or (not zombie and _wine_prefix(pid) == prefix):
            found.append(pid)
    return found


def prefixes_in_use(folder):
    """The Wine prefixes inside FOLDER that a live process still runs in."""
    inside = os.path.join(os.path.abspath(folder), '')
    prefixes = {_wine_prefix(int(p)) for p in os.listdir('/proc') if p.isdigit()}
    return sorted(p for p in prefixes if p and os.path.join(os.path.abspath(p), '').startswith(inside))


def end_prefix(prefix, env, bound=10):
    """wineserver -k, then every process left of the prefix: TERM, then KILL. Returns what would not go."""
    try:
        subprocess.run(['wineserver', '-k'], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=bound)
    except (OSError, subprocess.TimeoutExpired):
        pass
    deadline = time.monotonic() + bound
    while True:
        left = prefix_processes(prefix)
        if not left:
            return []
        late = time.monotonic() > deadline - bound / 2
        for pid in left:
            try:
                if os.waitpid(pid, os.WNOHANG)[0] == pid:
                    continue
            except ChildProcessError:
                pass
            try:
                os.kill(pid, signal.SIGKILL if late else signal.SIGTERM)
            except ProcessLookupError:
                pass
        if time.monotonic() > deadline:
            return ['%d %s' % (pid, _proc(pid, 'cmdline').replace(b'\0', b' ').decode('utf-8', 'replace'))
                    for pid in prefix_processes(prefix)]
        time.sleep(0.05)
