"""How Wine sessions share out the CPUs (tests/support/session.py, take_cpu): every allowed
CPU's first slot before any second, a slot freed when its holder ends, the affinity given
back, and nothing pinned where one CPU only is allowed."""

import os
import subprocess
import sys
import textwrap

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import session  # noqa: E402

ALLOWED = sorted(os.sched_getaffinity(0))[:2]


def holder(folder):
    """A process that takes a CPU, prints it and holds it until its standard input closes."""
    code = textwrap.dedent('''
        import os, sys
        sys.path.insert(0, %r)
        import session
        session.take_cpu(%r)
        print(*os.sched_getaffinity(0), flush=True)
        sys.stdin.read()
    ''' % (HERE, folder))
    p = subprocess.Popen([sys.executable, '-c', code], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    return p, p.stdout.readline().split()


@pytest.fixture
def pinned_to_two():
    before = os.sched_getaffinity(0)
    os.sched_setaffinity(0, ALLOWED)
    yield
    os.sched_setaffinity(0, before)


@pytest.mark.skipif(len(ALLOWED) < 2, reason='one CPU: nothing to share out')
def test_first_slots_first_and_freed_at_exit(tmp_path, pinned_to_two):
    held = [holder(str(tmp_path)) for _ in range(3)]
    assert [cpus for _, cpus in held] == [[str(ALLOWED[0])], [str(ALLOWED[1])], [str(ALLOWED[0])]]
    first, _ = held[0]
    first.stdin.close()
    first.wait()
    again, cpus = holder(str(tmp_path))  # the slot the first one freed
    assert cpus == [str(ALLOWED[0])]
    for p, _ in held[1:] + [(again, cpus)]:
        p.stdin.close()
        p.wait()


@pytest.mark.skipif(len(ALLOWED) < 2, reason='one CPU: nothing to share out')
def test_given_back(tmp_path, pinned_to_two):
    taken = session.take_cpu(str(tmp_path))
    assert len(os.sched_getaffinity(0)) == 1
    session.give_cpu(taken)
    assert sorted(os.sched_getaffinity(0)) == ALLOWED


def test_one_cpu_allowed_nothing_pinned(tmp_path):
    before = os.sched_getaffinity(0)
    os.sched_setaffinity(0, {min(before)})
    try:
        assert session.take_cpu(str(tmp_path)) is None
        assert os.listdir(tmp_path) == []
    finally:
        os.sched_setaffinity(0, before)
