"""The seam's promises (the rows of contract.cpp) held by platform_win32.cpp on
Wine's Windows API, one test a row and build: test_row[i686-exists-sees-a-folder].
The rows come from the program itself (seam-contract --list, the native build of
the same table); the Windows build must list the same ones.
  python3 -m pytest tests/seam -k 'i686 and rename'      # after scripts/test"""

import os
import re
import subprocess

import pytest

import testkit as kit
import wine_pytest

T_ROW = 60  # one row under Wine, its start included


def native_rows(config):
    program = os.path.join(wine_pytest.path_option(config, '--seam'), 'seam-contract')
    try:
        r = subprocess.run([program, '--list'], stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
    except (OSError, subprocess.TimeoutExpired) as e:
        raise pytest.UsageError('cannot list the seam rows with %s: %s' % (program, e))
    if r.returncode != 0:
        raise pytest.UsageError('%s --list failed (%d)' % (program, r.returncode))
    return r.stdout.decode().splitlines()


def row_id(promise):
    """'rename-new: refuses an existing folder as target' -> rename-new-refuses-an-existing-folder-as-target"""
    return re.sub(r'[^a-z0-9]+', '-', promise.lower()).strip('-')


def pytest_generate_tests(metafunc):
    arches = wine_pytest.arches(metafunc.config)
    if 'promise' in metafunc.fixturenames:
        rows = [(arch, promise) for arch in arches for promise in native_rows(metafunc.config)]
        metafunc.parametrize('arch,promise', rows, ids=['%s-%s' % (a, row_id(p)) for a, p in rows])
    elif 'arch' in metafunc.fixturenames:
        metafunc.parametrize('arch', arches)


def run_seam(config, session, arch, folder, *words):
    exe = os.path.join(wine_pytest.path_option(config, '--seam'), 'seam-contract-%s.exe' % arch)
    if not os.path.isfile(exe):
        pytest.fail('set-up: %s does not exist' % exe, pytrace=False)
    cwd = os.path.join(session.prefix, 'drive_c', 'rows', folder)
    os.makedirs(cwd)
    r = wine_pytest.fail_on_setup_error(lambda: kit.run_wine_program(
        ['wine', exe] + list(words), env=session.env, cwd=cwd, timeout=T_ROW, what=os.path.basename(exe)))
    return r.returncode, r.stdout.decode('utf-8', 'replace').replace('\r\n', '\n'), \
        r.stderr.decode('utf-8', 'replace')[-2000:]


def test_lists_the_native_rows(request, seam_prefix, arch):
    code, out, err = run_seam(request.config, seam_prefix, arch, '%s-list' % arch, '--list')
    assert code == 0, 'seam-contract-%s.exe --list ended with %d: %s' % (arch, code, err)
    assert out.splitlines() == native_rows(request.config)


def test_row(request, seam_prefix, arch, promise):
    code, out, err = run_seam(request.config, seam_prefix, arch, '%s-%s' % (arch, row_id(promise)), '--row', promise)
    broken = [line for line in out.splitlines() if line.startswith('FAIL: ')]
    if code != 0 or broken:
        pytest.fail('%s broken on %s: %s (exit %d)%s' % (
            promise, arch, ' '.join(broken) or out.strip() or 'no output', code,
            '\n' + err if err.strip() else ''), pytrace=False)
    assert out.startswith('PASS: %s\n' % promise), out
