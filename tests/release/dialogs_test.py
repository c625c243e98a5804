"""The picture of every dialog (docs/dialogs/, which scripts/dialog-shots takes)
and what DIALOGS.HTM says of it (docs/dialogs/dialogs.ini): a text of the
programs (tests/support/facts.ini) without a picture, or with a picture of
another text, caption or style, fails naming the text; so do a picture changed
since it was taken, a picture of no dialog, a dialog the page leaves out, a
program missing from an entry's "shown by", and a readme heading an entry names
that its readme lacks. Reads the tree only: no Wine runs here.

  /usr/bin/python3 -m pytest tests/release/dialogs_test.py
"""

import hashlib
import os
import sys

import pytest

import dialogs_page  # release/dialogs_page.py
import package
import testkit

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'e2e'))
import dialog_shots  # noqa: E402
from case_table import RESTORE, cases_of  # noqa: E402

FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'docs', 'dialogs')
DIALOGS = dialog_shots.every_dialog(testkit.Facts())  # {picture id: (program, game, key)}
SHOTS = dialogs_page.read_shots(FOLDER)
ENTRIES = dialogs_page.read_entries(FOLDER)
READMES = {'readme': 'players-readme.txt', 'readme-en': 'players-readme-en.txt'}


def entry_of(pid):
    return [eid for eid, entry in ENTRIES if pid in entry['pictures']]


def on_page():
    """The entries that show a dialog of the programs."""
    return [(eid, entry) for eid, entry in ENTRIES if set(entry['pictures']) & set(DIALOGS)]


@pytest.mark.parametrize('pid', sorted(DIALOGS))
def test_dialog_has_its_picture(facts, pid):
    program, game, key = DIALOGS[pid]
    caption, text, style = dialog_shots.expected(facts, program, game, key)
    what = '%s.EXE [%s] 「%s」 0x%02x' % (program, caption, text.replace('\n', '\\n'), style)
    shot = SHOTS.get(pid)
    assert shot, 'no picture of %s: run scripts/dialog-shots' % what
    seen = (shot['caption'], shot['text'], int(shot['style'], 16))
    assert seen == (caption, text, style), 'the picture %s of %s shows [%s] 「%s」 0x%02x: run scripts/dialog-shots' % (
        shot['picture'], what, seen[0], seen[1].replace('\n', '\\n'), seen[2])
    path = os.path.join(FOLDER, shot['picture'])
    assert os.path.isfile(path), 'the picture %s of %s is missing' % (shot['picture'], what)
    with open(path, 'rb') as f:
        assert hashlib.sha256(f.read()).hexdigest() == shot['sha256'], \
            'the picture %s of %s changed after it was taken: run scripts/dialog-shots' % (shot['picture'], what)


def test_every_picture_is_of_a_dialog():
    """No picture of a text the programs no longer show, and no picture shots.ini does not describe."""
    assert sorted(set(SHOTS) - set(DIALOGS)) == [], 'pictures of no dialog of the programs (in shots.ini)'
    described = {s['picture'] for s in SHOTS.values()}
    loose = sorted(n for n in os.listdir(FOLDER) if n.endswith('.png') and n not in described)
    assert loose == [], 'pictures that shots.ini does not describe'


@pytest.mark.parametrize('pid', sorted(DIALOGS))
def test_dialog_is_on_the_page_with_its_meaning(pid):
    entries = entry_of(pid)
    assert len(entries) == 1, 'the picture %s is in the entries %s of dialogs.ini, not in one' % (pid, entries)
    entry = dict(ENTRIES)[entries[0]]
    assert [k for k in ('english', 'meaning', 'todo') if not entry.get(k, '').strip()] == [], \
        'the entry %s says nothing of these' % entries[0]
    assert set(entry['shown-by']) <= set(package.program_names()), 'entry %s: shown by %s' % (
        entries[0], entry['shown-by'])


def test_shown_by_names_every_program_whose_wine_cases_show_it(facts):
    """Each program a Wine case shows a dialog of is in the "shown by" of its entry."""
    missing = []
    for program in facts.programs + [RESTORE]:
        for name, case in cases_of(facts, program):
            for dialog in case.dialogs:
                key = dialog[1] if program == RESTORE else dialog[0]
                pid = 'restore-' + key if program == RESTORE else 'create-' + program if key == 'create' else key
                entry = dict(ENTRIES).get((entry_of(pid) or [None])[0])
                if entry is not None and program not in entry['shown-by']:
                    missing.append('%s %s: %s' % (program, name, pid))
    assert sorted(set(missing)) == [], 'dialogs whose entry does not name the program that shows them'


@pytest.mark.parametrize('readme', sorted(READMES))
def test_readme_headings_of_each_entry_are_the_readmes(root, readme):
    """Each heading an entry names is a whole line of its readme, each below the one before it."""
    lines = [line.rstrip() for line in (root / 'docs' / READMES[readme]).read_text('utf-8').splitlines()]
    wrong = []
    for eid, entry in on_page():
        at = -1
        for heading in entry[readme]:
            if heading not in lines[at + 1:]:
                wrong.append('%s: %s' % (eid, heading))
                break
            at = lines.index(heading, at + 1)
    assert wrong == [], 'headings that docs/%s lacks where the entry says' % READMES[readme]
