"""The one probe of a Wine session (dlgprobe serve): each answer is a command of it,
so a case starts one Wine process fewer, and a command looks to its caller as the
probe's own process did."""

import os
import queue
import subprocess
import threading
import time

from setup_error import SetupError
from processes import end_process
from wine_env import FailedStart, check_start, retry_failed_starts, wine_command


T_CANCEL = 5      # a cancelled command to end
SERVER_ENDED = -1  # a command's code when the probe ended under it
# What Wine says when the desktop the probe starts first never came up (seen under load):
# no window of the session could then be made.
NO_DESKTOP = b'explorer process failed to start'


class ProbeCommand:
    """One "answer" of the session's probe, with what the harness asks of a child
    process: poll(), wait(), returncode, and terminate() or kill(), which cancel it.
    The dialogs' records go to OUT as they come."""

    def __init__(self, server, out):
        self.server, self.out, self.returncode = server, out, None
        self.proc, self.lines = server.proc, server.lines  # a later probe's lines are not this one's

    def poll(self):
        while self.returncode is None:
            try:
                line = self.lines.get_nowait()
            except queue.Empty:
                break
            self.take(line)
        return self.returncode

    def take(self, line):
        if line is None:  # the probe ended: what it printed last is all there is
            self.returncode = SERVER_ENDED
            self.server.ended(self.proc)
        elif line.startswith(b'end ') and b'\t' not in line:
            self.returncode = int(line.split()[1])
            self.server.done(self.proc)
        else:
            with open(self.out, 'ab') as f:
                f.write(line)

    def wait(self, timeout=None):
        deadline = None if timeout is None else time.monotonic() + timeout
        while self.returncode is None:
            left = None if deadline is None else deadline - time.monotonic()
            if left is not None and left <= 0:
                raise subprocess.TimeoutExpired('dlgprobe answer', timeout)
            try:
                self.take(self.lines.get(timeout=left))
            except queue.Empty:
                pass
        return self.returncode

    def terminate(self):
        if self.returncode is None and self.server.proc is self.proc:
            self.server.cancel()

    def kill(self):  # a probe deaf to its cancel file goes, and the next command starts another
        if self.returncode is None and self.server.proc is self.proc:
            self.server.stop()


class ProbeServer:
    """dlgprobe serve in the session SESSION, started on first use and again after it ended;
    its standard error in the session's probe-server.err."""

    def __init__(self, session):
        self.session, self.proc, self.lines, self.busy = session, None, None, False
        self.cancel_file = os.path.join(session.work, 'probe-cancel')
        self.err = os.path.join(session.work, 'probe-server.err')

    def start(self, timeout):
        """Starts the probe; returns the code page it printed first."""
        return retry_failed_starts(lambda: self.start_once(timeout))

    def start_once(self, timeout):
        at = os.path.getsize(self.err) if os.path.exists(self.err) else 0
        with open(self.err, 'ab') as err:
            self.proc = subprocess.Popen(
                wine_command(self.session.probe) + ['serve', 'Z:' + self.cancel_file.replace('/', '\\')],
                env=self.session.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err)
        self.lines = queue.Queue()
        threading.Thread(target=self.read, args=(self.proc.stdout, self.lines), daemon=True).start()
        try:
            first = self.lines.get(timeout=timeout)
        except queue.Empty:
            first = b''
        with open(self.err, 'rb') as f:
            f.seek(at)
            text = f.read()
        if first and first.startswith(b'acp ') and NO_DESKTOP not in text:
            return first.split()[1].decode('ascii', 'replace')
        self.stop()
        # Ended before its first line, Wine never ran it (its own start failure, or an end
        # with 1 and nothing said, as seen under load); a desktop that never came up is
        # Wine's too: each may be tried again.
        if first is None:
            raise FailedStart('the probe (it ended before its first line: %s)' % text.decode('utf-8', 'replace')[-500:])
        if NO_DESKTOP in text:
            raise FailedStart('the probe (the desktop did not start)')
        check_start('the probe', text)
        raise SetupError('dlgprobe serve did not start (%s): %s' % (
            'no line in %d s' % timeout if first == b'' else 'it printed %r' % first,
            text.decode('utf-8', 'replace')[-2000:]))

    @staticmethod
    def read(stream, lines):
        for line in iter(stream.readline, b''):
            lines.put(line)
        lines.put(None)

    def answer(self, timeout_ms, ids, out, timeout=60):
        """A command answering the dialogs IDS, each waited for up to TIMEOUT_MS."""
        if self.busy:  # a command left unfinished: its answers would mix with these
            self.stop()
        if self.proc is None:
            self.start(timeout)
        self.busy = True
        try:
            self.proc.stdin.write(('answer %d %s\n' % (timeout_ms, ' '.join(str(i) for i in ids))).encode('ascii'))
            self.proc.stdin.flush()
        except OSError:  # it ended since: the command sees the end of its output
            pass
        return ProbeCommand(self, out)

    def last_err(self):
        """The end of what the probe wrote to standard error."""
        try:
            with open(self.err, 'rb') as f:
                return f.read()[-500:].decode('utf-8', 'replace').strip() or 'nothing on standard error'
        except OSError:
            return 'no standard error kept'

    def done(self, proc):
        if proc is not self.proc:  # a probe already stopped: the one running now is not idle
            return
        self.busy = False
        if os.path.lexists(self.cancel_file):
            os.remove(self.cancel_file)

    def ended(self, proc):
        if proc is self.proc:
            self.stop()

    def cancel(self):
        open(self.cancel_file, 'w').close()

    def stop(self):
        """Ends the probe (its stdin closed first, which ends it at once when idle)."""
        if self.busy:
            self.cancel()
        proc, self.proc, self.busy = self.proc, None, False
        if proc is not None:
            try:
                proc.stdin.close()
            except OSError:
                pass
            try:
                proc.wait(T_CANCEL)
            except subprocess.TimeoutExpired:
                end_process(proc)
        if os.path.lexists(self.cancel_file):
            os.remove(self.cancel_file)
