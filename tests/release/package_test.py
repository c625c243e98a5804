"""The release zip as a player gets it, read back from dist/: its one folder and
its files, the checksum lists (through sha256sum -c), the licence, DIALOGS.HTM
and its pictures, and both players' readmes: encoding, line ends, every dialog
and caption, the program table, the version and the version history against
CHANGELOG.md.

  /usr/bin/python3 -m pytest tests/release/package_test.py
"""

import hashlib
import html.parser
import os
import re
import subprocess
import urllib.parse
import zipfile

import pytest

import dialogs_page  # release/dialogs_page.py: DIALOGS.HTM and its pictures
import package  # release/package.py: the names of the release
import testkit

BOM = b'\xef\xbb\xbf'
README_JA, README_EN, LICENSE, SUMS = package.README, package.README_EN, package.LICENSE, package.SUMS
READMES = (README_JA, README_EN)
# What Notepad must open with a double-click: CRLF lines, the last one ended too.
TEXT_FILES = READMES + (LICENSE, SUMS)


def dialog_texts(facts):
    """Every text a player may meet, which both readmes quote as the program shows it."""
    return dict(facts.texts, **{'create-%s' % p: facts.program(p)['create_failed']
                                for p in facts.programs if facts.program(p)['create_failed']})


# The rows the tests are parametrised by, known before the fixtures are: the
# programs of the zip, the restore among them, and those that serve one game.
PROGRAMS = tuple(package.program_names())
GAMES = tuple(testkit.Facts().programs)
DIALOG_KEYS = tuple(dialog_texts(testkit.Facts()))

CHANGELOG_HEADING = re.compile(r'^## \[(\d+\.\d+\.\d+)\] - (\d{4}-\d\d-\d\d)$')
README_HEADING = re.compile(r'^(\d+\.\d+\.\d+)  \((\d{4}-\d\d-\d\d)\)$')
# An item of a version history opens its line: "- " in CHANGELOG.md and the English readme.
HISTORY_ITEM = {'CHANGELOG.md': re.compile(r'^- '), README_JA: re.compile('^・'), README_EN: re.compile(r'^- ')}
# A program's row of the table: program, game, save file, INI section.
TABLE_ROW = re.compile(r'^\s+(\S+)\.EXE\s+(\S+)\s+(\S+)\s+\[(\S+)\]\s*$')



def crlf(data):
    return data.replace(b'\r\n', b'\n').replace(b'\n', b'\r\n')


def history(lines, heading, item):
    """Every entry of a version history, newest first: (version, date, number of items)."""
    entries = []
    for line in lines:
        m = heading.match(line)
        if m:
            entries.append([m.group(1), m.group(2), 0])
        elif entries and item.match(line):
            entries[-1][2] += 1
    return [tuple(e) for e in entries]


def parse_sums(data, newline, where):
    """{name: digest} of a sha256sum list whose lines all end in NEWLINE."""
    assert data.endswith(newline.encode()), '%s: the last line does not end %r' % (where, newline)
    lines = data.decode('ascii').split(newline)[:-1]
    assert all(newline not in l and '\n' not in l and '\r' not in l for l in lines), \
        '%s: lines do not all end %r' % (where, newline)
    sums = {}
    for line in lines:
        m = re.fullmatch(r'([0-9a-f]{64})  (\S+)', line)
        assert m, '%s: line %r is not in sha256sum format' % (where, line)
        assert m.group(2) not in sums, '%s: %s listed twice' % (where, m.group(2))
        sums[m.group(2)] = m.group(1)
    return sums


# ---------------------------------------------------------------------------
# The zip, read once

@pytest.fixture(scope='module')
def zip_path(dist, release_version):
    path = dist / package.zip_name(release_version)
    assert path.is_file(), 'no %s in %s: run scripts/build' % (path.name, dist)
    return path


@pytest.fixture(scope='module')
def entries(zip_path):
    with zipfile.ZipFile(zip_path) as z:
        return z.infolist()


@pytest.fixture(scope='module')
def files(zip_path, release_version):
    """{name inside the folder: bytes} of every file entry."""
    folder = package.folder_name(release_version) + '/'
    with zipfile.ZipFile(zip_path) as z:
        return {e.filename[len(folder):]: z.read(e) for e in z.infolist()
                if not e.is_dir() and e.filename.startswith(folder)}


def readme_text(files, name):
    """The readme's text, the mark left off; a readme missing or not valid UTF-8 stops the test that reads it."""
    try:
        return files[name].decode('utf-8-sig')
    except (KeyError, UnicodeDecodeError):
        pytest.fail('%s is missing from the zip or not valid UTF-8' % name)


@pytest.fixture(scope='module')
def changelog(root):
    return history((root / 'CHANGELOG.md').read_text('utf-8').splitlines(), CHANGELOG_HEADING,
                   HISTORY_ITEM['CHANGELOG.md'])


# ---------------------------------------------------------------------------
# The zip and its folder

def test_dist_holds_one_zip_named_with_the_version(dist, release_version):
    assert sorted(p.name for p in dist.glob('*.zip')) == [package.zip_name(release_version)]


def test_zip_name_holds_no_installer_word(release_version):
    name = package.zip_name(release_version).lower()
    assert not [w for w in testkit.INSTALLER_WORDS if w in name]


def test_zip_opens_with_its_one_folder(entries, release_version):
    folder = package.folder_name(release_version) + '/'
    assert entries and entries[0].filename == folder and entries[0].is_dir(), \
        'the zip does not open with its folder %s' % folder
    assert [e.filename for e in entries if not e.filename.startswith(folder)] == [], 'entries outside %s' % folder


def dialog_pictures(root):
    """The pictures of docs/dialogs/ that shots.ini describes, by file name."""
    return sorted(s['picture'] for s in dialogs_page.read_shots(str(root / 'docs' / 'dialogs')).values())


def test_zip_entries_in_order(entries, facts, release_version, root):
    folder = package.folder_name(release_version) + '/'
    names = [e.filename[len(folder):] for e in entries if not e.is_dir()]
    assert names == [p + '.EXE' for p in PROGRAMS] + [README_JA, README_EN, LICENSE, dialogs_page.PAGE] + [
        dialogs_page.PICTURES + '/' + n for n in dialog_pictures(root)] + [SUMS]


def test_zip_pictures_are_the_trees(files, root):
    """Taken by scripts/dialog-shots and kept in the tree, never made by the build."""
    differ = [n for n in dialog_pictures(root)
              if files.get(dialogs_page.PICTURES + '/' + n) != (root / 'docs' / 'dialogs' / n).read_bytes()]
    assert differ == [], 'pictures of the zip that are not those of docs/dialogs/'


def test_zip_entries_share_one_time_and_are_deflated(entries):
    files = [e for e in entries if not e.is_dir()]
    assert len({e.date_time for e in files}) == 1, 'entry times: %s' % sorted({e.date_time for e in files})
    assert [e.filename for e in files if e.compress_type != zipfile.ZIP_DEFLATED] == []


@pytest.mark.parametrize('program', PROGRAMS)
def test_zip_program_is_the_built_32_bit_one(files, dist, program):
    built = dist / 'i686' / (program + '.EXE')
    assert built.is_file(), 'no %s' % built
    zipped, want = files.get(program + '.EXE'), built.read_bytes()
    assert zipped is not None, 'the zip has no %s.EXE' % program
    if zipped != want:  # not an assert: pytest would print both whole
        pytest.fail('the zip\'s %s.EXE differs from %s: %s' % (
            program, built, testkit.difference(want, zipped, ('built', 'zipped'))))


# ---------------------------------------------------------------------------
# Checksums and licence

def test_sha256sum_check_passes_in_the_unpacked_folder(zip_path, release_version, tmp_path):
    with zipfile.ZipFile(zip_path) as z:
        z.extractall(tmp_path)
    check = subprocess.run(['sha256sum', '--check', '--strict', SUMS], cwd=tmp_path / package.folder_name(release_version),
                           stdin=subprocess.DEVNULL, capture_output=True, text=True)
    assert check.returncode == 0, 'sha256sum -c %s: %s%s' % (SUMS, check.stdout, check.stderr)


def test_inner_sums_list_every_other_file_with_its_digest(files):
    inner = parse_sums(files.get(SUMS, b''), '\r\n', SUMS)
    assert sorted(inner) == sorted(n for n in files if n != SUMS)
    assert {n: d for n, d in inner.items() if d != hashlib.sha256(files[n]).hexdigest()} == {}, 'wrong digests'


def test_dist_sums_hold_the_zips_digest(dist, zip_path):
    outer = parse_sums((dist / package.ZIP_SUMS).read_bytes(), '\n', 'dist/SHA256SUMS')
    assert outer == {zip_path.name: hashlib.sha256(zip_path.read_bytes()).hexdigest()}


def test_root_licence_is_mit_of_the_developers(root):
    text = (root / 'LICENSE').read_bytes()
    assert b'MIT License' in text and b'Copyright (c) 2026 the flag-unlock developers' in text


def test_zip_licence_is_the_root_licence_with_crlf(files, root):
    assert files.get(LICENSE) == crlf((root / 'LICENSE').read_bytes())


# ---------------------------------------------------------------------------
# What Notepad opens: line ends and encoding

@pytest.mark.parametrize('name', TEXT_FILES)
def test_text_file_has_crlf_lines_only(files, name):
    data = files.get(name, b'')
    assert data.endswith(b'\r\n'), '%s: the last line does not end CRLF' % name
    assert len(re.findall(rb'(?<!\r)\n', data)) == 0, '%s: bare LF' % name
    assert len(re.findall(rb'\r(?!\n)', data)) == 0, '%s: bare CR' % name


@pytest.mark.parametrize('name', READMES)
def test_readme_is_utf8_with_one_mark(files, name):
    data = files.get(name, b'')
    assert data.startswith(BOM), '%s does not start with the UTF-8 byte-order mark' % name
    try:
        text = data[len(BOM):].decode('utf-8')
    except UnicodeDecodeError as e:
        pytest.fail('%s is not valid UTF-8: %s' % (name, e))
    assert '\ufeff' not in text, '%s holds a second byte-order mark' % name


# ---------------------------------------------------------------------------
# What both readmes say

@pytest.mark.parametrize('key', DIALOG_KEYS)
@pytest.mark.parametrize('name', READMES)
def test_readme_quotes_the_dialog_text(files, facts, name, key):
    text = dialog_texts(facts)[key]
    # A text of several lines stands on as many lines, which the zip ends with CR LF.
    assert text in readme_text(files, name).replace('\r\n', '\n'), '%s lacks the dialog text %s' % (name, text)


@pytest.mark.parametrize('program', GAMES)
@pytest.mark.parametrize('name', READMES)
def test_readme_names_the_dialog_caption(files, facts, name, program):
    caption = facts.program(program)['caption']
    assert any(program + '.EXE' in l and caption in l for l in readme_text(files, name).splitlines()), \
        '%s: no line pairs %s.EXE with its caption %s' % (name, program, caption)


@pytest.mark.parametrize('name', READMES)
def test_readme_program_table_is_the_programs_and_their_facts(files, facts, name):
    assert package.game_names() == facts.programs, 'tools/programs.txt and facts.ini name other games'
    rows = [m.groups() for m in map(TABLE_ROW.match, readme_text(files, name).splitlines()) if m]
    want = [(p, facts.program(p)['title'], facts.program(p)['save'], facts.program(p)['section'])
            for p in facts.programs]
    assert rows == want, '%s: the table of program, game, save and section' % name


@pytest.mark.parametrize('name', READMES)
def test_readme_names_what_a_player_looks_for(files, facts, name, release_version):
    words = ['TAVILOJP.INI', 'SaveDir', 'VirtualStore', 'LICENSE.TXT', SUMS, README_JA, README_EN,
             package.folder_name(release_version), package.zip_name(release_version), dialogs_page.PAGE,
             dialogs_page.PICTURES]
    for p in facts.programs:
        info = facts.program(p)
        words += [info['exe']] if info['exe'] else []
        words.append(testkit.swap_extension(info['save'], '.bak'))
    # The temporaries a cut-off run may leave: NAME.tmp, NAME.t01 ... NAME.t99.
    words += ['.tmp', '.t01', '.t99']
    assert [w for w in words if w not in readme_text(files, name)] == [], '%s does not mention these' % name


@pytest.mark.parametrize('name', READMES)
def test_readme_carries_the_release_version_and_no_placeholder(files, name, release_version):
    first = readme_text(files, name).splitlines()[0]
    assert first.endswith(' ' + release_version), '%s: the title line %r does not end with the version' % (name, first)
    assert re.findall(r'@[A-Z_]+@', readme_text(files, name)) == [], '%s keeps a placeholder' % name


@pytest.mark.parametrize('name', READMES)
def test_readme_lists_the_exit_codes(files, name):
    text = readme_text(files, name)
    assert re.search(r'^\s*0\s', text, re.M) and re.search(r'^\s*1\s', text, re.M), \
        '%s does not list the exit codes 0 and 1' % name


def test_readmes_explain_the_same_dialogs_in_the_same_order(files):
    """Each dialog's entry opens with its text in 「」: the English readme has every entry of 困ったとき."""
    def headings(text):
        return [l for l in text.splitlines() if l.startswith('「') and l.endswith('」')]
    assert headings(readme_text(files, README_EN)) == headings(readme_text(files, README_JA))


# ---------------------------------------------------------------------------
# DIALOGS.HTM, as a browser opens it from the unpacked folder

class PageParts(html.parser.HTMLParser):
    """The tags, their links (src, href), the ids and the text of a page."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags, self.links, self.ids, self.text = [], [], set(), []

    def handle_starttag(self, tag, attrs):
        self.tags.append((tag, dict(attrs)))
        for name, value in attrs:
            if name in ('src', 'href'):
                self.links.append((tag, name, value or ''))
            if name == 'id':
                self.ids.add(value)

    def handle_data(self, data):
        self.text.append(data)


@pytest.fixture(scope='module')
def unpacked(zip_path, release_version, tmp_path_factory):
    folder = tmp_path_factory.mktemp('unpacked')
    with zipfile.ZipFile(zip_path) as z:
        z.extractall(folder)
    return folder / package.folder_name(release_version)


@pytest.fixture(scope='module')
def page(unpacked):
    try:
        text = (unpacked / dialogs_page.PAGE).read_bytes().decode('utf-8')
    except (OSError, UnicodeDecodeError) as e:
        pytest.fail('%s is missing from the zip or not UTF-8: %s' % (dialogs_page.PAGE, e))
    parts = PageParts()
    parts.feed(text)
    parts.close()
    return text, parts


def test_dialogs_page_links_resolve_inside_the_unpacked_folder(page, unpacked):
    """Every picture and link names a file of the folder, or an id of the page: nothing from elsewhere."""
    _, parts = page
    wrong = []
    for tag, attr, value in parts.links:
        url = urllib.parse.urlsplit(value)
        if url.scheme or url.netloc or value.startswith('/'):
            wrong.append('%s %s=%s: not a name inside the folder' % (tag, attr, value))
        elif not url.path:
            if url.fragment not in parts.ids:
                wrong.append('%s %s=%s: no such id on the page' % (tag, attr, value))
        else:
            target = os.path.realpath(unpacked / urllib.parse.unquote(url.path))
            if not target.startswith(os.path.realpath(unpacked) + os.sep) or not os.path.isfile(target):
                wrong.append('%s %s=%s: no such file in the unpacked folder' % (tag, attr, value))
    assert wrong == [], 'links of %s' % dialogs_page.PAGE
    assert [tag for tag, _ in parts.tags if tag == 'img'], '%s shows no picture' % dialogs_page.PAGE


def test_dialogs_page_is_plain_html(page):
    """One file a browser shows as it is: UTF-8, no script, no style or frame from elsewhere."""
    text, parts = page
    assert text.startswith('<!DOCTYPE html>') and ('meta', {'charset': 'utf-8'}) in parts.tags
    assert [tag for tag, _ in parts.tags if tag in ('script', 'iframe', 'object', 'embed', 'link', 'base')] == []
    assert [(tag, a) for tag, attrs in parts.tags for a in attrs if a.startswith('on')] == [], 'event handlers'
    assert 'url(' not in text and '@import' not in text, 'a style that fetches something'


def test_dialogs_page_shows_each_dialog_with_its_text(page, root):
    """Each picture of docs/dialogs/ is on the page with its text, each line as it shows; both readmes linked."""
    text, parts = page
    words = ''.join(parts.text)
    shots = dialogs_page.read_shots(str(root / 'docs' / 'dialogs'))
    missing = [pid for pid, s in sorted(shots.items())
               if ('img', 'src', dialogs_page.PICTURES + '/' + s['picture']) not in parts.links
               or not all(line in words for line in s['text'].split('\n'))]
    assert missing == [], 'dialogs %s does not show with their text' % dialogs_page.PAGE
    assert [n for n in READMES if ('a', 'href', n) not in parts.links] == [], 'readmes %s does not link' % (
        dialogs_page.PAGE)


# ---------------------------------------------------------------------------
# Version history

def test_changelog_opens_with_the_release(changelog, release_version):
    assert changelog and changelog[0][0] == release_version, \
        'CHANGELOG.md: the newest entry is %r, not version %s' % (changelog[:1], release_version)


@pytest.mark.parametrize('name', READMES)
def test_readme_history_is_the_changelogs(files, changelog, name):
    """Every entry, newest first: the same version, date and number of items."""
    seen = history(readme_text(files, name).splitlines(), README_HEADING, HISTORY_ITEM[name])
    assert seen == changelog, '%s: the version history (version, date, items) against CHANGELOG.md' % name
