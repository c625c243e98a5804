"""The numbered step lists of the players' readmes, read as a player reads them:
each list found under its section heading (and the subheading above it, if
any), each step's lines joined into one text. What the journeys record of
the readmes is held against this reader (tests/release/readme_steps_test.py)."""

import re
import unicodedata

README_JA, README_EN = 'players-readme.txt', 'players-readme-en.txt'
SECTION = re.compile(r'^(■ |== )')
STEP = re.compile(r'^(\d+)\. (.*)$')


def width(text):
    """Columns a line takes in Notepad's fixed font: a full-width character takes two."""
    return sum(2 if unicodedata.east_asian_width(c) in 'WF' else 1 for c in text)


def join(lines, name):
    """A step's lines as one text: Japanese runs on without a space, English with one."""
    return ('' if name == README_JA else ' ').join(l.strip() for l in lines)


def is_subheading(lines, i):
    """A short line of its own at the left edge after a blank line, which no sentence ends,
    followed by an indented line, a step or an item rather than the rest of a paragraph."""
    line, after = lines[i], lines[i + 1] if i + 1 < len(lines) else ''
    if not (after.startswith((' ', '・', '- ')) or STEP.match(after)):
        return False
    return bool(line) and not line[0].isspace() and i > 0 and not lines[i - 1].strip() and \
        '。' not in line and not line.rstrip().endswith(('.', ':')) and width(line) < 60 and \
        not STEP.match(line) and not line.startswith(('・', '- ', '(', '='))


def step_lists(text, name):
    """{(section heading, subheading or None): [step text, ...]} of every numbered list
    that starts at the left edge, in the order of the readme."""
    lines, found = text.replace('\r\n', '\n').split('\n'), {}
    section = sub = None
    current = None
    for i, line in enumerate(lines):
        m = STEP.match(line)
        if m:
            if current is None or int(m.group(1)) != len(current) + 1:
                current = []
                key = (section, sub)
                n = 2
                while key in found:  # a second list under the same heading
                    key, n = (section, '%s #%d' % (sub, n)), n + 1
                found[key] = current
            current.append([m.group(2)])
            continue
        if current is not None and line.startswith('   ') and line.strip():
            current[-1].append(line)
            continue
        current = None
        if SECTION.match(line):
            section, sub = line.strip(), None
        elif is_subheading(lines, i):
            sub = line.strip()
    return {key: [join(step, name) for step in steps] for key, steps in found.items()}
