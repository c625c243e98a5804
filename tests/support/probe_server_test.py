"""The session's one probe under Wine: a dialog answered with its record, a command
no dialog comes to, one cancelled, one whose probe ended under it, and the probe
started again for the next. The Wine cases lean on each: a probe that ended is a
failed start to retry, and a cancelled command must leave the next one clean.
  UNLOCK_PROBE=dlgprobe.exe UNLOCK_TEMPLATE=prefix-template pytest probe_server_test.py"""

import os
import signal
import subprocess
import time

import pytest

import testkit as kit

MANIFEST = b'''<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
<assemblyIdentity type="win32" name="probe.server.test" version="1.0.0.0"/>
</assembly>
'''
MB_OKCANCEL, IDCANCEL = 1, 2


@pytest.fixture(scope='module')
def session(tmp_path_factory):
    paths = [os.environ.get(k) for k in ('UNLOCK_PROBE', 'UNLOCK_TEMPLATE')]
    if not all(paths):
        pytest.fail('set UNLOCK_PROBE and UNLOCK_TEMPLATE (ctest sets both)', pytrace=False)
    work = os.path.join(str(tmp_path_factory.mktemp('probe-server')), 'session')  # made by the session
    s = kit.WineSession(work, paths[1], paths[0], kit.JAPANESE)
    try:
        s.start()
    except kit.SetupError as e:
        pytest.fail('set-up: %s' % e, pytrace=False)
    yield s
    assert not s.stop()


def show(session, caption, text):
    """A message box of another process, as a program shows one."""
    manifest = os.path.join(session.work, 'test.manifest')
    with open(manifest, 'wb') as f:
        f.write(MANIFEST)
    return subprocess.Popen(kit.wine_command(session.probe) + [
        'show', '%x' % MB_OKCANCEL, caption.encode('cp932').hex(), text.encode('cp932').hex(),
        'Z:' + manifest.replace('/', '\\')], env=session.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)


def test_answers_cancels_and_outlives_its_probe(session):
    out = os.path.join(session.work, 'probe.out')
    seen = []

    box = show(session, 'プローブ', '問い')
    command = session.answer(20000, [IDCANCEL], out)
    seen.append(('answered', command.wait(30), kit.probe_records(out), box.wait(30), box.stdout.read().strip()))

    seen.append(('no dialog in time', session.answer(200, [IDCANCEL], out).wait(30)))

    command = session.answer(20000, [IDCANCEL], out)
    time.sleep(0.3)
    started = time.monotonic()
    command.terminate()
    seen.append(('cancelled', command.wait(kit.T_CANCEL), time.monotonic() - started < kit.T_CANCEL))

    command = session.answer(20000, [IDCANCEL], out)
    os.kill(session.probe_server.proc.pid, signal.SIGKILL)
    seen.append(('its probe ended', command.wait(30)))

    seen.append(('a probe again', session.answer(200, [IDCANCEL], out).wait(60)))
    assert seen == [
        ('answered', 0, [('プローブ', '問い', '%x,%x' % (1, IDCANCEL), IDCANCEL)], 0, str(IDCANCEL).encode()),
        ('no dialog in time', 3),
        ('cancelled', 7, True),
        ('its probe ended', kit.SERVER_ENDED),
        ('a probe again', 3),
    ]
