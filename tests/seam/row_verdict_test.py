"""A row's verdict from the one run of every row (row_verdict.py): green only for a
row GoogleTest passed; red, and saying why, for a failed row, one the run ended in
and one it never reached."""

import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import row_verdict  # noqa: E402

A, B = 'Seam/Contract.Holds/a_row', 'Seam/Contract.Holds/b_row'
PASSED = ['[ RUN      ] %s' % A, '[       OK ] %s (0 ms)' % A]
FAILED = ['[ RUN      ] %s' % A, 'contract.cpp:10: Failure', '[  FAILED  ] %s, where GetParam() = 4-byte object (1 ms)' % A]

# name, the run's output, the row asked for, its exit code, what its output must say
CASES = [
    ('passed', PASSED + ['[ RUN      ] %s' % B, '[       OK ] %s (0 ms)' % B, 'exit code 0'], A, 0, 'OK'),
    ('failed, its parameter named', FAILED + ['exit code 1'], A, 1, 'Failure'),
    ('a row of a longer name is not it', ['[ RUN      ] %s_too' % A, '[       OK ] %s_too (0 ms)' % A], A, 1,
     'did not run'),
    ('the program ended in it', ['[ RUN      ] %s' % A, 'exit code -11'], A, 1, 'exit code -11'),
    ('the program ended before it', PASSED + ['[ RUN      ] %s' % B, 'exit code 3'], 'Seam/Contract.Holds/c_row', 1,
     'ended in %s' % B),
]


@pytest.mark.parametrize('name,lines,row,code,says', CASES, ids=[c[0] for c in CASES])
def test_verdict(tmp_path, capsys, name, lines, row, code, says):
    log = tmp_path / 'rows.log'
    log.write_text('\n'.join(lines) + '\n', encoding='utf-8')
    assert row_verdict.row_verdict(str(log), row) == code, name
    assert says in capsys.readouterr().out, name


def test_no_run(tmp_path, capsys):
    assert row_verdict.row_verdict(str(tmp_path / 'none.log'), A) == 1
    assert 'no run of the rows' in capsys.readouterr().out
