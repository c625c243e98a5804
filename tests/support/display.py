"""An X display for the dialogs: an Xvfb of its own, or a person's."""

import os
import select
import subprocess
import time

from setup_error import SetupError
from processes import end_process


T_XVFB = 10       # Xvfb to give its display


def start_xvfb(err_path):
    """An Xvfb of its own on a free display: (process, ':N')."""
    r, w = os.pipe()
    try:
        xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(w), '-nolisten', 'tcp', '-screen', '0', '1024x768x24'],
                                pass_fds=(w,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=open(err_path, 'wb'))
        os.close(w)
        w = None
        got = b''
        deadline = time.monotonic() + T_XVFB
        while not got.endswith(b'\n'):
            ready, _, _ = select.select([r], [], [], max(0, deadline - time.monotonic()))
            chunk = os.read(r, 16) if ready else b''
            if not chunk:
                end_process(xvfb)
                raise SetupError('Xvfb gave no display number within %d s' % T_XVFB)
            got += chunk
    except OSError as e:
        raise SetupError('Xvfb: %s' % e)
    finally:
        os.close(r)
        if w is not None:
            os.close(w)
    return xvfb, ':' + got.decode().strip()


def usable_display(display):
    """Whether an X display answers: a person's, whose dialogs are theirs to answer."""
    if not display:
        return False
    try:
        return subprocess.run(['xdpyinfo', '-display', display], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=5).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False
