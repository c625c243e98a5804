"""What the Wine tests under pytest share (tests/e2e, tests/seam): their options,
each with a default in the checkout's build tree, so that a bare
`python3 -m pytest tests/e2e` runs after scripts/test; the cache kept in the
build tree; and the end of every Wine process on SIGTERM too. Each conftest
imports the two hooks."""

import os
import signal

import pytest

import testkit as kit

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
NATIVE_TESTS = os.path.join(ROOT, 'build', 'native', 'tests')

OPTIONS = {
    # option: (default, help)
    '--build': (None, 'a Windows build to test: i686, x86_64 (again for both; both unless given)'),
    '--dist': (os.path.join(ROOT, 'dist'), 'folder holding i686/ and x86_64/ with the programs'),
    '--probe': (os.path.join(NATIVE_TESTS, 'e2e', 'dlgprobe.exe'), 'dlgprobe.exe, which reads and answers dialogs'),
    '--savegen': (os.path.join(NATIVE_TESTS, 'savegen'), 'the native savegen'),
    '--template': (os.path.join(NATIVE_TESTS, 'e2e', 'prefix-template'),
                   'the Japanese template prefix (the Western one lies beside it: PATH-C.UTF-8)'),
    '--seam': (os.path.join(NATIVE_TESTS, 'seam'), 'folder holding seam-contract and seam-contract-ARCH.exe'),
    '--work': (os.path.join(NATIVE_TESTS, 'wine-work'), 'folder for the prefixes and the cases (emptied first)'),
}


def pytest_addoption(parser):
    """Registers the options once, whichever conftest comes first; one that
    tests/conftest.py registered already (--dist) is left as it is."""
    taken = {name for group in [parser._anonymous] + parser._groups for option in group.options
             for name in option.names()}
    group = parser.getgroup('wine', 'the Wine tests')
    for name, (default, text) in OPTIONS.items():
        if name in taken:
            continue
        if name == '--build':
            group.addoption(name, action='append', choices=kit.ARCHES, help=text)
        else:
            group.addoption(name, default=default, help=text + ' (default %(default)s)')
    if '--keep' not in taken:
        group.addoption('--keep', action='store_true', help='keep every case folder and prefix')


# Read with their defaults: under `pytest tests` these conftests load after the
# command line was read, and their options exist only as defaults.
def arches(config):
    return tuple(config.getoption('--build', None) or kit.ARCHES)


def path_option(config, name):
    return os.path.abspath(config.getoption(name, None) or OPTIONS[name][0])


def keep(config):
    return config.getoption('--keep', False)


@pytest.hookimpl(tryfirst=True)  # before the cache provider reads cache_dir
def pytest_configure(config):
    # A bare pytest call keeps its cache in the build tree, not in the source tree.
    if config.pluginmanager.has_plugin('cacheprovider'):
        config.inicfg.setdefault('cache_dir', os.path.join(ROOT, 'build', 'pytest-cache'))
    # ctest's timeout ends the run with SIGTERM: the fixtures still end every Wine process.
    signal.signal(signal.SIGTERM, _interrupt)
    kit.become_subreaper()


def _interrupt(signum, _frame):
    raise KeyboardInterrupt('signal %d' % signum)


def fail_on_setup_error(call):
    """Runs call(); a set-up error (a missing build, a template not made) fails the test with its reason."""
    try:
        return call()
    except kit.SetupError as e:
        pytest.fail('set-up: %s' % e, pytrace=False)
