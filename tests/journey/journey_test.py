"""The journeys (journey.py): each readme's language for each kind of player,
one test each, in a Wine session of its own: test_journey[ja-with-savedir] ...
  python3 -m pytest tests/journey -k ja-without-savedir      # after scripts/test
A journey's folder (journey.log, a picture of every dialog, each run's traces)
is kept under --work, also when it passes."""

import os
import shutil

import pytest

import testkit as kit
import wine_pytest
from wine_pytest import pytest_configure  # noqa: F401
import journey

IDS = [journey.journey_id(lang, kind) for lang, kind in journey.JOURNEYS]


@pytest.mark.timeout(120)
@pytest.mark.parametrize('lang,kind', list(journey.JOURNEYS), ids=IDS)
def test_journey(request, lang, kind, dist, release_version):
    config = request.config
    zip_path = os.path.join(str(dist), 'flag-unlock-%s.zip' % release_version)
    work = os.path.join(wine_pytest.path_option(config, '--work'), journey.journey_id(lang, kind))
    for path in (zip_path, wine_pytest.path_option(config, '--probe'), wine_pytest.path_option(config, '--savegen')):
        if not os.path.isfile(path):
            pytest.fail('set-up: %s does not exist' % path, pytrace=False)
    session = kit.WineSession(os.path.join(work, 'session'), wine_pytest.path_option(config, '--template'),
                              wine_pytest.path_option(config, '--probe'), kit.JAPANESE)
    try:
        wine_pytest.fail_on_setup_error(kit.check_locale)
        wine_pytest.fail_on_setup_error(session.start)
        walk = journey.Journey(session, kit.Facts(), lang, kind, zip_path,
                               wine_pytest.path_option(config, '--savegen'), os.path.join(work, 'journey'))
        problems = wine_pytest.fail_on_setup_error(walk.walk)
    finally:
        stuck = session.stop()
    assert not stuck, 'Wine processes would not end: %s' % stuck
    if not wine_pytest.keep(config):
        shutil.rmtree(session.prefix, ignore_errors=True)  # the pictures and the log stay
    assert problems == [], 'journey folder kept: %s' % walk.out
