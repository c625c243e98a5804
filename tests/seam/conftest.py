"""The seam's contract under Wine: one prefix (copied from the Japanese template,
no screen) that every row of both builds runs in."""

import os
import shutil

import pytest

import testkit as kit
import wine_pytest
from wine_pytest import pytest_configure  # noqa: F401


@pytest.fixture(scope='module')
def seam_prefix(request):
    session = kit.WineSession(os.path.join(wine_pytest.path_option(request.config, '--work'), 'seam'),
                              wine_pytest.path_option(request.config, '--template'), screen=False)
    try:
        wine_pytest.fail_on_setup_error(session.start)
        yield session
    finally:
        stuck = session.stop()
    assert not stuck, 'Wine processes would not end: %s' % stuck
    if not request.session.testsfailed and not wine_pytest.keep(request.config):
        shutil.rmtree(session.work, ignore_errors=True)
