"""What the Wine tests under pytest share (tests/e2e, tests/seam): their options
as tests/conftest.py registers them, each defaulting to the checkout's build
tree so that a bare `python3 -m pytest tests/e2e` runs after scripts/test; and
the end of every Wine process on SIGTERM too. Each conftest imports the hook."""

import os
import signal

import pytest

import testkit as kit


def arches(config):
    return tuple(config.getoption('--build') or kit.ARCHES)


def programs(config, names):
    """The programs of NAMES chosen with --program, in their order; every one unless given."""
    chosen = config.getoption('--program')
    return [name for name in names if not chosen or name in chosen]


def shard(config):
    """(K, N) of --shard K/N: the Kth of N groups of the chosen cases."""
    k, n = (int(x) for x in config.getoption('--shard').split('/'))
    if not 1 <= k <= n:
        raise pytest.UsageError('--shard %d/%d: K must lie between 1 and N' % (k, n))
    return k, n


def path_option(config, name):
    return os.path.abspath(config.getoption(name))


def keep(config):
    return config.getoption('--keep')


def pytest_configure(config):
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
