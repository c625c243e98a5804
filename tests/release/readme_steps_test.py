"""The players' readmes as a player follows them: every numbered step list is
walked by the journeys (tests/journey), which record each step's text, or is
on their list of lists no journey walks, with its reason; a step whose text
changed fails here until the journey is changed with it. And the readmes'
lines are wrapped at one width, as Notepad, which does not wrap, shows them.

  /usr/bin/python3 -m pytest tests/release/readme_steps_test.py
"""

import os
import re
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'journey'))
import journey  # noqa: E402
import readme_steps  # noqa: E402
from readme_steps import README_EN, README_JA, width  # noqa: E402

READMES = (README_JA, README_EN)
LANG = {README_JA: 'ja', README_EN: 'en'}
WIDTH = 78  # columns, a full-width character two
# What opens an item of its own, never the rest of the line above.
ITEM = re.compile(r'^\s*(・|※ |\d+\. |[A-Z]\. |- |\* |\d  |「|\(|[^\s:]{1,24}: |[A-Z][\w ,.]{0,24}: |$)')
MARKER = re.compile(r'^\s*(・|※ |\d+\. |[A-Z]\. |- |\* |\d  |(?<=\s)[^:]{1,24}?: )')
JAPANESE = '[\u3040-\u30ff\u4e00-\u9fff\uff00-\uffef]'
NO_LINE_START = '、。）)」』,.:;？！ーァィゥェォャュョッぁぃぅぇぉっゃゅょ%'


@pytest.fixture(scope='module')
def readmes(root):
    return {name: (root / 'docs' / name).read_text('utf-8').replace('\r\n', '\n') for name in READMES}


@pytest.mark.parametrize('name', READMES)
def test_every_step_list_is_walked_or_said_why_not(readmes, name):
    walked = {by[name]: key for key, by in journey.LISTS.items()}
    lists = readme_steps.step_lists(readmes[name], name)
    assert [k for k in lists if k not in walked and k not in journey.NOT_WALKED] == [], \
        '%s: step lists no journey walks and none says why' % name
    assert [k for k in walked if k not in lists] == [], '%s: the journeys walk lists the readme lacks' % name


@pytest.mark.parametrize('key', list(journey.LISTS))
@pytest.mark.parametrize('name', READMES)
def test_walked_steps_read_as_the_journey_records_them(readmes, name, key):
    steps = readme_steps.step_lists(readmes[name], name).get(journey.LISTS[key][name], [])
    recorded = [getattr(s, LANG[name]) for s in journey.STEPS[key]]
    assert steps == recorded, '%s, the steps of %s: the readme (left) against what the journey follows (right)' % (
        name, journey.LISTS[key][name])


@pytest.mark.parametrize('name', READMES)
def test_how_to_tell_the_kinds_apart_reads_as_the_journey_records_it(readmes, name):
    heading = journey.LISTS['use'][name][0]
    assert readme_steps.preamble(readmes[name], name, heading) == journey.KIND_RULE[LANG[name]]


def test_both_readmes_give_the_same_wine_recipe(readmes):
    assert readme_steps.wine_commands(readmes[README_JA], README_JA) == \
        readme_steps.wine_commands(readmes[README_EN], README_EN) != []


@pytest.mark.parametrize('key', list(journey.LISTS))
def test_every_walked_step_is_on_the_journeys_way(key):
    taken = {n for k, n in journey.PLAN if k == key}
    assert sorted(taken) == list(range(1, len(journey.STEPS[key]) + 1))


def first_unit(text, name):
    """What cannot be split off the start of a line: a word, a quoted text, or a character with what may not open a line."""
    text = text.lstrip()
    m = re.match(r'「[^」]*」|"[^"]*"|[\x21-\x7e]+', text)
    unit = m.group(0) if m and (name == README_EN or m.group(0)[0] in '「"' or m.group(0).isascii()) else text[:1]
    if name == README_EN:
        unit = text.split(' ')[0]
    rest = text[len(unit):]
    while rest and rest[0] in NO_LINE_START:
        glued = re.match(r'[\x21-\x7e]+', rest).group(0) if rest[0].isascii() else rest[0]
        unit, rest = unit + glued, rest[len(glued):]
    if unit.endswith(('(', '「', '（')) and rest:  # what opens a bracket keeps its first character
        unit += rest[0]
    return unit


def hanging_indent(line):
    """Where the lines that go on from this one start: under the text of its item or label."""
    indent = len(line) - len(line.lstrip(' '))
    m = MARKER.match(line)
    if not m:
        return indent
    if m.group(1).endswith(': '):  # a label: its lines go on two further in, a step's branch under its step
        return indent if indent == 3 else indent + 2
    return indent + width(m.group(1))


@pytest.mark.parametrize('name', READMES)
def test_lines_are_wrapped_at_one_width(readmes, name):
    """No line wider than the rest (a dialog text that cannot be broken aside), and none broken
    early: a line that goes on a paragraph does not start with what would have fitted above."""
    lines, problems = readmes[name].split('\n'), []
    for n, line in enumerate(lines, 1):
        if width(line) > WIDTH and not re.match(r'^\s*(「|%s)' % '|'.join(re.escape(t.split('\n')[-1][:4])
                                                                  for t in long_dialog_lines()), line):
            problems.append('line %d is %d columns wide: %s' % (n, width(line), line))
        after = lines[n] if n < len(lines) else ''
        ends = line.rstrip().endswith(('。', '.', ':', '？', '」', '）', ')'))
        command = after.startswith('     ') and not re.search(JAPANESE + r'|\. ', after)
        if command or ends or not line.strip() or not after.strip() or '  ' in line.strip() or ITEM.match(after) or \
                len(after) - len(after.lstrip(' ')) != hanging_indent(line):
            continue
        unit = first_unit(after, name)
        gap = '' if name == README_JA and not unit[0].isascii() and not line[-1].isascii() else ' '
        if width(line.rstrip() + gap + unit) <= WIDTH:
            problems.append('line %d is broken early: "%s" would fit after "%s"' % (n + 1, unit, line.strip()[-20:]))
    assert problems == []


def long_dialog_lines():
    """The lines of the programs' dialogs too wide for the readmes' width, which stand whole all the same."""
    import testkit
    facts = testkit.Facts()
    texts = list(facts.restore.values()) + list(facts.texts.values())
    return [t for t in texts if width(t) > WIDTH - 8]


@pytest.mark.parametrize('name', READMES)
def test_a_wine_player_who_sees_boxes_finds_one_line_near_the_top(readmes, name):
    """Within the first lines, one line that names the boxes and the Wine section by its heading."""
    section = readme_steps.WINE_SECTION[name].split(' ', 1)[1]
    top = readmes[name].split('\n')[:8]
    assert [l for l in top if ('□' in l or 'boxes' in l) and section in l], \
        '%s: no line near the top sends a Wine player who sees boxes to "%s"' % (name, section)
