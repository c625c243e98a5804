"""What the pytest suites share: where the checkout, its release and its build
trees are, and the facts the programs are held to. The defaults find what
scripts/build and scripts/test made in this checkout; CTest passes its own."""

import pathlib
import re
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent
# The test kit, and release/package.py, whose names the release tests take.
sys.path[:0] = [str(ROOT / 'tests' / 'support'), str(ROOT / 'release')]
import package  # noqa: E402
import testkit  # noqa: E402


def pytest_addoption(parser):
    group = parser.getgroup('flag-unlock', 'where the release and the builds are')
    group.addoption('--dist', type=pathlib.Path, default=ROOT / 'dist',
                    help='what scripts/build wrote: i686/, x86_64/, the zip (default: %(default)s)')
    group.addoption('--release-version', help='X.Y.Z (default: project(VERSION) of CMakeLists.txt)')
    group.addoption('--windows-build', type=pathlib.Path, default=ROOT / 'build',
                    help='the folder holding the i686/ and x86_64/ build trees (default: %(default)s)')
    group.addoption('--native-build', type=pathlib.Path, default=ROOT / 'build' / 'native',
                    help='the native build tree: flagdump, savegen, the Wine template prefix (default: %(default)s)')
    # Registered here, in the one conftest every run under tests/ loads first:
    # an option a deeper conftest adds would exist only as its default.
    tests = ROOT / 'build' / 'native' / 'tests'
    wine = parser.getgroup('wine', 'the Wine tests')
    wine.addoption('--build', action='append', choices=testkit.ARCHES,
                   help='a Windows build to test: i686, x86_64 (again for both; both unless given)')
    wine.addoption('--program', action='append', choices=package.program_names(),
                   help='a program whose Wine cases to run (again for more; every one unless given)')
    wine.addoption('--shard', default='1/1', metavar='K/N',
                   help='only the Kth of N groups of the chosen cases, of about equal measured time (default: %(default)s)')
    wine.addoption('--probe', default=tests / 'e2e' / 'dlgprobe.exe',
                   help='dlgprobe.exe, which reads and answers dialogs (default: %(default)s)')
    wine.addoption('--savegen', default=tests / 'savegen', help='the native savegen (default: %(default)s)')
    wine.addoption('--template', default=testkit.template_in(ROOT / 'build' / 'native'),
                   help='the Japanese template prefix; the Western one lies beside it: PATH-C.UTF-8 '
                        '(default: %(default)s)')
    wine.addoption('--work', default=tests / 'wine-work',
                   help='the folder for the prefixes and the cases, emptied first (default: %(default)s)')
    wine.addoption('--keep', action='store_true', help='keep every case folder and prefix')


def project_version():
    m = re.search(r'^project\([^)]*\bVERSION\s+(\d+\.\d+\.\d+)', (ROOT / 'CMakeLists.txt').read_text('utf-8'), re.M)
    return m.group(1) if m else None


@pytest.fixture(scope='session')
def root():
    return ROOT


@pytest.fixture(scope='session')
def dist(request):
    return request.config.getoption('dist').resolve()


@pytest.fixture(scope='session')
def release_version(request):
    version = request.config.getoption('release_version') or project_version()
    if not version:
        pytest.fail('no --release-version given and no project(... VERSION X.Y.Z) in CMakeLists.txt')
    return version


@pytest.fixture(scope='session')
def windows_build(request):
    return request.config.getoption('windows_build').resolve()


@pytest.fixture(scope='session')
def native_build(request):
    return request.config.getoption('native_build').resolve()


@pytest.fixture(scope='session')
def facts():
    return testkit.Facts()


MEASURED = []  # lines tests recorded with record_property('measured', LINE), in the order they ran


def pytest_runtest_logreport(report):
    if report.when == 'call':
        MEASURED.extend(value for key, value in report.user_properties if key == 'measured')


def pytest_terminal_summary(terminalreporter):
    if MEASURED:
        terminalreporter.section('measured')
        for line in MEASURED:
            terminalreporter.line(line)
