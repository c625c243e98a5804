"""The Wine sessions the cases share: one per locale (its prefix copied from its
template, its Xvfb and wineserver), started on first use and ended after the
last case."""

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
        stuck = []
        for session in self.started.values():
            stuck += session.stop()
        return stuck


@pytest.fixture(scope='session')
def wine(request):
    sessions = Sessions(request.config)
    yield sessions
    stuck = sessions.stop()
    assert not stuck, 'Wine processes would not end: %s' % stuck
    if not request.session.testsfailed and not wine_pytest.keep(request.config):
        for session in sessions.started.values():
            shutil.rmtree(session.work, ignore_errors=True)

