"""Stand-ins for the fixtures tests/conftest.py gives the release tests: the
checkout, dist/, the release's version and the facts. No command-line options:
UNLOCK_DIST_DIR and UNLOCK_RELEASE_VERSION override the defaults (the checkout's
dist/, project(VERSION) of its CMakeLists.txt)."""

import os
import pathlib
import re
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
sys.path.insert(0, str(ROOT / 'tests' / 'support'))
import testkit  # noqa: E402


@pytest.fixture(scope='session')
def root():
    return ROOT


@pytest.fixture(scope='session')
def dist():
    return pathlib.Path(os.environ.get('UNLOCK_DIST_DIR') or ROOT / 'dist').resolve()


@pytest.fixture(scope='session')
def release_version():
    version = os.environ.get('UNLOCK_RELEASE_VERSION')
    if not version:
        m = re.search(r'^project\([^)]*\bVERSION\s+(\d+\.\d+\.\d+)', (ROOT / 'CMakeLists.txt').read_text('utf-8'),
                      re.M)
        version = m.group(1) if m else pytest.fail('no project(... VERSION X.Y.Z) in CMakeLists.txt')
    return version


@pytest.fixture(scope='session')
def facts():
    return testkit.Facts()
