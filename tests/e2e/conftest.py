"""The Wine sessions the cases share: one per locale (its prefix copied from its
template, its Xvfb and wineserver), started on first use and ended after the
last case."""

import concurrent.futures
import os
import shutil

import pytest

import testkit as kit
import wine_pytest
from wine_pytest import pytest_configure  # noqa: F401
import wine_e2e


class Sessions:
    """The session of each locale, started when a case first needs it."""

    def __init__(self, config):
        self.config, self.started, self.errors = config, {}, {}
        self.work = wine_pytest.path_option(config, '--work')

    def get(self, lang):
        if lang in self.errors:  # one set-up failure, reported by every case that needed it
            pytest.fail(self.errors[lang], pytrace=False)
        if lang not in self.started:
            where = os.path.join(self.work, 'japanese' if lang == kit.JAPANESE else 'western')
            session = kit.WineSession(where, wine_pytest.path_option(self.config, '--template'),
                                      wine_pytest.path_option(self.config, '--probe'), lang)
            self.started[lang] = session
            try:
                for path in (session.probe, wine_pytest.path_option(self.config, '--savegen')):
                    if not os.path.isfile(path):
                        raise kit.SetupError('%s does not exist' % path)
                # A tree older than its sources runs the old profiles against the new facts.
                stale = kit.stale_builds(wine_pytest.path_option(self.config, '--savegen'), self.programs())
                if stale:
                    raise kit.SetupError('\n'.join(stale))
                kit.check_locale()
                session.start()
            except kit.SetupError as e:
                self.errors[lang] = 'set-up of the %s session: %s' % (lang, e)
                pytest.fail(self.errors[lang], pytrace=False)
        return self.started[lang]

    def programs(self):
        """The .EXE files the chosen builds' cases run."""
        dist = wine_pytest.path_option(self.config, '--dist')
        return [os.path.join(dist, arch, name + '.EXE') for arch in wine_pytest.arches(self.config)
                for name in wine_pytest.programs(self.config, kit.Facts().programs + [wine_e2e.RESTORE])]

    def stop(self):
        # Side by side: each prefix's end is mostly waiting for its wineserver to go.
        with concurrent.futures.ThreadPoolExecutor(max(1, len(self.started))) as pool:
            return [s for stuck in pool.map(kit.WineSession.stop, self.started.values()) for s in stuck]


@pytest.fixture(scope='session')
def wine(request):
    sessions = Sessions(request.config)
    yield sessions
    stuck = sessions.stop()
    assert not stuck, 'Wine processes would not end: %s' % stuck
    if not request.session.testsfailed and not wine_pytest.keep(request.config):
        for session in sessions.started.values():
            shutil.rmtree(session.work, ignore_errors=True)



MEASURED = {}


def pytest_runtest_logreport(report):
    # Each passed case's seconds, kept in --work for `wine_e2e.py record-times`.
    seconds = dict(report.user_properties).get('seconds')
    if report.when == 'call' and report.passed and seconds is not None:
        MEASURED[report.nodeid.split('[', 1)[1][:-1]] = seconds


def pytest_sessionfinish(session):
    if MEASURED:
        work = wine_pytest.path_option(session.config, '--work')
        os.makedirs(work, exist_ok=True)
        with open(os.path.join(work, wine_e2e.RUN_TIMES), 'w', encoding='utf-8') as f:
            f.writelines('%s %.2f\n' % item for item in sorted(MEASURED.items()))

