"""DIALOGS.HTM of the zip and the pictures beside it: every dialog of the
programs as a picture, with its Japanese text as text, its English, what it
means, what to do, which programs show it and its entry in both readmes. One
UTF-8 file of plain HTML, no script and nothing from elsewhere; the pictures
are files of docs/dialogs/ (scripts/dialog-shots takes them), so the same tree
gives the same bytes. Written from docs/dialogs/dialogs.ini and shots.ini."""

import configparser
import html
import os
import struct

PAGE = 'DIALOGS.HTM'
PICTURES = 'DIALOGS'  # the zip's folder of the pictures, beside the page
SHOTS_INI = 'shots.ini'
ENTRIES_INI = 'dialogs.ini'
GROUPS = (('questions', 'Questions: OK or Cancel'), ('done', 'Done, or nothing to do'), ('failures', 'Failures'))
MB_OKCANCEL, MB_ICONINFORMATION, ICON_MASK, BUTTON_MASK = 0x1, 0x40, 0xF0, 0xF


def read_ini(path):
    parser = configparser.ConfigParser(interpolation=None)
    if os.path.exists(path):
        with open(path, encoding='utf-8') as f:
            parser.read_file(f)
    return parser


def read_shots(folder):
    """{picture id: {picture, sha256, program, caption, text, style, taken}} of FOLDER/shots.ini,
    the lines of a text (text, text.2 ...) joined."""
    out = {}
    for pid, section in read_ini(os.path.join(folder, SHOTS_INI)).items():
        if pid == 'DEFAULT':
            continue
        entry = dict(section)
        lines, n = [entry.pop('text', '')], 2
        while 'text.%d' % n in entry:
            lines.append(entry.pop('text.%d' % n))
            n += 1
        entry['text'] = '\n'.join(lines)
        out[pid] = entry
    return out


def read_entries(folder):
    """[(id, {pictures: [ids], shown-by: [names], english, meaning, todo, readme: [headings],
    readme-en: [headings]})] of FOLDER/dialogs.ini, in its order."""
    out = []
    for eid, section in read_ini(os.path.join(folder, ENTRIES_INI)).items():
        if eid == 'DEFAULT':
            continue
        entry = dict(section)
        entry['pictures'] = entry.get('pictures', '').split()
        entry['shown-by'] = entry.get('shown-by', '').split()
        for key in ('readme', 'readme-en'):
            entry[key] = [h.strip() for h in entry.get(key, '').split(' > ')]
        out.append((eid, entry))
    return out


def group_of(style):
    """The readmes' group of a dialog of this MessageBox style."""
    if style & BUTTON_MASK == MB_OKCANCEL:
        return 'questions'
    return 'done' if style & ICON_MASK == MB_ICONINFORMATION else 'failures'


def png_size(data):
    """(width, height) from a PNG's header."""
    return struct.unpack('>II', data[16:24])


def on_page(entries, shots):
    """{group: [(id, entry, [picture ids on the page])]}: the entries with a picture, in their order."""
    groups = {g: [] for g, _ in GROUPS}
    for eid, entry in entries:
        present = [pid for pid in entry['pictures'] if pid in shots]
        if present:
            groups[group_of(int(shots[present[0]]['style'], 16))].append((eid, entry, present))
    return groups


def page(folder, version, readmes):
    """DIALOGS.HTM's bytes; READMES: the names of the Japanese and the English readme in the zip."""
    readme_ja, readme_en = readmes
    shots = read_shots(folder)
    groups = on_page(read_entries(folder), shots)
    e = html.escape
    out = ['<!DOCTYPE html>', '<html lang="en">', '<head>', '<meta charset="utf-8">',
           '<meta name="viewport" content="width=device-width, initial-scale=1">',
           '<title>Extras 100 %% %s: every dialog, as a picture</title>' % e(version),
           '<style>',
           'body { font-family: sans-serif; max-width: 50em; margin: 1em auto; padding: 0 1em; line-height: 1.45;'
           ' color: #111; background: #fff; }',
           'section { border-top: 1px solid #bbb; padding: 0.5em 0 0.8em; }',
           'img { display: block; margin: 0.5em 0 0.2em; max-width: 100%; height: auto; }',
           '.ja { font-size: 1.1em; margin: 0.2em 0; }',
           '.title { color: #444; font-size: 0.9em; margin: 0 0 0.6em; }',
           'dt { font-weight: bold; margin-top: 0.4em; }',
           'dd { margin-left: 1.5em; }',
           '</style>', '</head>', '<body>',
           '<h1>Extras 100 %% %s: every dialog, as a picture</h1>' % e(version),
           '<p lang="ja">このプログラムが出すメッセージを、すべて画像で示します。日本語の説明は'
           ' <a href="%s">%s</a> の「困ったとき」にあります。</p>' % (readme_ja, readme_ja),
           '<p>The programs speak only in Japanese dialogs. Find the one on your screen by its look: the icon, '
           'the buttons, the number and length of the lines. Each picture shows the dialog as it looks under '
           'Wine in a Japanese locale; on Windows the frame and the font look a little different. The title bar '
           'names the game (the pictures show ラゴミナ２\'s); where a text names a file, it is ラゴミナ２\'s '
           '(rag2con.sav), and for another game it is that game\'s save file. Under Wine without a Japanese font '
           'the text shows as boxes: match the icon, the buttons and the shape of the lines, and see the Wine '
           'section of <a href="%s">%s</a>.</p>' % (readme_en, readme_en),
           '<p>' + ' · '.join('<a href="#%s">%s</a> (%d)' % (g, e(title), len(groups[g])) for g, title in GROUPS) +
           '. Each entry names its entry in <a href="%s">%s</a> and <a href="%s">%s</a>, which give every '
           'cause.</p>' % (readme_ja, readme_ja, readme_en, readme_en)]
    for g, title in GROUPS:
        out.append('<h2 id="%s">%s</h2>' % (g, e(title)))
        for eid, entry, present in groups[g]:
            out += entry_html(folder, eid, entry, present, shots, readmes)
    out += ['</body>', '</html>', '']
    return '\n'.join(out).encode('utf-8')


def entry_html(folder, eid, entry, present, shots, readmes):
    e, (readme_ja, readme_en) = html.escape, readmes
    out = ['<section id="%s">' % e(eid), '<h3>“%s”</h3>' % e(entry.get('english', ''))]
    for pid in present:
        s = shots[pid]
        with open(os.path.join(folder, s['picture']), 'rb') as f:
            width, height = png_size(f.read(24))
        out.append('<img src="%s/%s" width="%d" height="%d" alt="%s">' % (
            PICTURES, e(s['picture']), width, height, e('The dialog: ' + s['text'].replace('\n', ' '))))
        out.append('<p class="ja" lang="ja">「%s」</p>' % '<br>'.join(e(line) for line in s['text'].split('\n')))
        out.append('<p class="title">Title bar: <span lang="ja">%s</span> (%s.EXE)</p>' % (
            e(s['caption']), e(s['program'])))
    out += ['<dl>',
            '<dt>What it means</dt>', '<dd>%s</dd>' % e(entry.get('meaning', '')),
            '<dt>What to do</dt>', '<dd>%s</dd>' % e(entry.get('todo', '')),
            '<dt>Shown by</dt>', '<dd>%s</dd>' % e(', '.join(p + '.EXE' for p in entry['shown-by'])),
            '<dt>In the readmes</dt>',
            '<dd><a href="%s">%s</a>: <span lang="ja">%s</span></dd>' % (readme_ja, readme_ja, readme_place(entry['readme'])),
            '<dd><a href="%s">%s</a>: %s</dd>' % (readme_en, readme_en, readme_place(entry['readme-en'])),
            '</dl>', '</section>']
    return out


def readme_place(headings):
    """The section and the entry's heading, as a reader finds them in the readme."""
    return ' › '.join(html.escape(h) for h in headings)


def zip_entries(folder, version, readmes):
    """[(name in the zip's folder, bytes)]: the page, then the pictures it shows, by name."""
    shots = read_shots(folder)
    shown = sorted({shots[pid]['picture'] for _, entries in on_page(read_entries(folder), shots).items()
                    for _, _, present in entries for pid in present})
    entries = [(PAGE, page(folder, version, readmes))]
    for name in shown:
        with open(os.path.join(folder, name), 'rb') as f:
            entries.append(('%s/%s' % (PICTURES, name), f.read()))
    return entries
