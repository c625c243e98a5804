"""The Wine cases (wine_e2e.CASES of every game's program, RESTORE_CASES of the restore), one test each:
test_case[i686-RAGOCG-cancel], on the Western Windows test_case[i686-RAGOCG-cancel-cp1252].
Each case is bounded by pytest-timeout; CTest runs a build and program's cases in groups of
about equal measured time (--shard K/N, case_groups.py), side by side.
  python3 -m pytest tests/e2e -k 'RAGOCG and cancel'      # after scripts/test
A failing case keeps its folder (program.err holds the relay and +msgbox traces,
probe.out what the screen showed, shot.png the screen of a run that did not end)."""

import os
import shutil
import time

import pytest

import testkit as kit
import wine_e2e
import wine_pytest

FACTS = kit.Facts()
RELEASE = wine_e2e.package.program_names()  # the programs of tools/programs.txt, the restore too


def pytest_generate_tests(metafunc):
    if 'case' not in metafunc.fixturenames:
        return
    # The games' programs, then the restore, which goes through all of them in one run.
    rows = [(arch, name, case_name, case, lang)
            for arch in wine_pytest.arches(metafunc.config)
            for lang in kit.CODE_PAGES
            for name in wine_pytest.programs(metafunc.config, RELEASE)
            for case_name, case in cases_or_lack(name, lang)]
    k, n = wine_pytest.shard(metafunc.config)
    seconds = wine_e2e.seconds_of([wine_e2e.case_id(*r[:3], r[4]) for r in rows], wine_e2e.read_times())
    rows = [rows[i] for i in wine_e2e.locale_groups(seconds, [r[4] for r in rows], n)[k - 1]]
    metafunc.parametrize('arch,program,case_name,case,lang', rows,
                         ids=[wine_e2e.case_id(arch, name, case_name, lang) for arch, name, case_name, _, lang in rows])


def cases_or_lack(name, lang):
    """The program's cases; for a program of the release whose facts are missing, one case
    'facts' on the Japanese Windows that fails naming what they lack."""
    try:
        return wine_e2e.cases_of(FACTS, name, lang)
    except kit.SetupError as e:
        return [('facts', e)] if lang == kit.JAPANESE else []


@pytest.mark.timeout(wine_e2e.T_CASE)
def test_case(request, wine, arch, program, case_name, case, lang):
    if isinstance(case, kit.SetupError):
        pytest.fail('set-up: %s' % case, pytrace=False)
    name = wine_e2e.case_id(arch, program, case_name, lang)
    session = wine.get(lang)
    started = time.monotonic()  # the case's own time, without its session's start
    exe = os.path.join(wine_pytest.path_option(request.config, '--dist'), arch, program + '.EXE')
    if not os.path.isfile(exe):
        pytest.fail('set-up: %s does not exist' % exe, pytrace=False)
    run = wine_e2e.make_run(session, FACTS, program, case, exe, wine_pytest.path_option(request.config, '--savegen'),
                            os.path.join(session.work, 'cases', name))
    try:
        code, found = wine_pytest.fail_on_setup_error(run.execute)
    except wine_e2e.Skipped as e:
        pytest.skip(str(e))
    if found:
        n = sum(not line.startswith('note: ') for line in found)
        pytest.fail('%s: %d %s\n%s\ncase folder kept: %s' % (
            name, n, 'mismatch' if n == 1 else 'mismatches', '\n'.join(found), run.dir), pytrace=False)
    request.node.user_properties.append(('seconds', time.monotonic() - started))
    if not wine_pytest.keep(request.config):
        shutil.rmtree(run.dir, ignore_errors=True)

