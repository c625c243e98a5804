"""The numbered step lists of the players' readmes, read as a player reads them:
each list found under its section heading (and the subheading above it, if
any), each step's lines joined into one text. What the journeys record of
the readmes is held against this reader (tests/release/readme_steps_test.py)."""

import re
import unicodedata

README_JA, README_EN = 'players-readme.txt', 'players-readme-en.txt'
SECTION = re.compile(r'^(■ |== )')
WINE_SECTION = {README_JA: '■ Wine で使うとき', README_EN: '== Using the programs under Wine'}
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


def preamble(text, name, heading):
    """What a section says before its first step: its lines joined into one text, each
    item of a list on a line of its own (how "How to use" tells the two kinds of player apart)."""
    lines, out, inside = text.replace('\r\n', '\n').split('\n'), [], False
    for line in lines:
        if inside and (STEP.match(line) or SECTION.match(line)):
            break
        if inside and line.strip():
            new_item = line.startswith(('・', '- ')) or (line.startswith('(') and out and
                                                         out[-1][-1].rstrip().endswith(('。', '.')))
            if out and not new_item:
                out[-1].append(line)
            else:
                out.append([line])
        inside = inside or line.strip() == heading
    return '\n'.join(join(item, name) for item in out)


def wine_commands(text, name):
    """The commands of the Wine recipe, each on a line of its own (indented five), in order."""
    section = text.replace('\r\n', '\n').split('\n' + WINE_SECTION[name] + '\n')[1]
    section = re.split(r'\n(?:■ |== )', section)[0]
    return [l.strip() for l in section.split('\n') if l.startswith('     ') and not l.startswith('      ')
            and not re.search('[\u3040-\u30ff\u4e00-\u9fff]', l) and not l.strip().startswith('(')]
