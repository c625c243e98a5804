"""How the Wine cases are split into ctest's groups (tests/e2e/case_groups.py): every case
in exactly one group, the groups' measured times near equal, a case not measured at the
median, and a group of one locale where the count allows."""

import os
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'e2e'))
import case_groups  # noqa: E402

JA, C = 'ja_JP.UTF-8', 'C.UTF-8'

# name, each case's seconds, their locales, groups asked for, each group's cases (by index)
CASES = [
    ('one slow case alone, the rest together', [9, 1, 1, 1, 1, 1, 1, 1, 1, 1], [JA] * 10, 2,
     [[0], [1, 2, 3, 4, 5, 6, 7, 8, 9]]),
    ('equal cases dealt out in turn', [2, 2, 2, 2], [JA] * 4, 2, [[0, 2], [1, 3]]),
    ('more groups than cases: empty ones', [1, 1], [JA] * 2, 3, [[0], [1], []]),
    # The locales apart: one Wine session a group.
    ('each locale its own group', [1, 1, 1, 1], [JA, JA, C, C], 2, [[0, 1], [2, 3]]),
    ('a group more goes to the locale with more time', [3, 3, 3, 1], [JA, JA, JA, C], 3, [[0, 2], [1], [3]]),
    ('fewer groups than locales: mixed', [1, 1], [JA, C], 1, [[0, 1]]),
]


@pytest.mark.parametrize('name,seconds,langs,n,want', CASES, ids=[c[0] for c in CASES])
def test_locale_groups(name, seconds, langs, n, want):
    assert case_groups.locale_groups(seconds, langs, n) == want, name


def test_group_count_from_the_total():
    g = case_groups.GROUP_SECONDS
    assert [case_groups.group_count(s) for s in ([], [g / 2], [g, g], [g, g, 1], [g * 10, g * 10])] == [1, 1, 2, 3, 2]


def test_unmeasured_case_counts_as_the_median(tmp_path):
    times = tmp_path / 'times.txt'
    times.write_text('# measured\na 1.00\nb 3.00\nc 8.00\n', encoding='utf-8')
    measured = case_groups.read_times(str(times))
    assert case_groups.seconds_of(['a', 'new', 'c'], measured) == [1.0, 3.0, 8.0]
    assert case_groups.seconds_of(['new'], {}) == [case_groups.DEFAULT_SECONDS]


def test_recorded_times_replace_only_what_was_measured(tmp_path):
    times = tmp_path / 'times.txt'
    times.write_text('a 1.00\nb 2.00\n', encoding='utf-8')
    case_groups.write_times({'b': 5.0, 'c': 0.5}, str(times))
    assert case_groups.read_times(str(times)) == {'a': 1.0, 'b': 5.0, 'c': 0.5}


def test_a_case_measured_twice_keeps_its_newest_time(tmp_path):
    # A folder left by an earlier split into groups holds the same case, measured before.
    old, new = tmp_path / 'z-old', tmp_path / 'a-new'
    for folder, text, mtime in ((old, 'a 9.00\nb 1.00\n', 1000), (new, 'a 2.00\n', 2000)):
        folder.mkdir()
        path = folder / case_groups.RUN_TIMES
        path.write_text(text, encoding='utf-8')
        os.utime(path, (mtime, mtime))
    assert case_groups.measured_in([str(new), str(old)]) == {'a': 2.0, 'b': 1.0}
