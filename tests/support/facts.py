"""The facts the programs are held to (facts.ini), typed in apart from the
profiles, as the Python tests read them."""

import configparser
import os

from setup_error import SetupError


FACTS_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'facts.ini')
# Words that make Windows guess a 32-bit program is an installer and ask for elevation.
INSTALLER_WORDS = ('install', 'setup', 'update', 'upgrade', 'patch', 'インストール', 'セットアップ', 'アップデート',
                   'パッチ')


# What a program's section holds, each key the tests read.
PROGRAM_KEYS = ('caption', 'section', 'save', 'exe', 'offset', 'records', 'layout', 'set_value', 'skip', 'table',
                'carry', 'name_copy', 'fresh_size', 'fresh_leading', 'create_failed')


class Facts:
    def __init__(self, path=FACTS_FILE):
        parser = configparser.ConfigParser(interpolation=None)
        with open(path, encoding='utf-8') as f:
            parser.read_file(f)
        self.parser = parser
        self.path = path
        self.programs = parser['programs']['names'].split()
        self.texts = self.joined(parser['texts'])
        self.styles = {k: int(v, 16) for k, v in parser['styles'].items()}
        self.ini = dict(parser['ini'])
        self.dlls = parser['windows']['dlls'].split()
        self.restore = dict(parser['restore'])
        self.restore_styles = {k: int(v, 16) for k, v in parser['restore-styles'].items()}

    @staticmethod
    def joined(section):
        """{key: text} of a section of texts, KEY.2, KEY.3 ... going on with KEY's, a line each."""
        texts = {}
        for key, text in section.items():
            if '.' not in key:
                lines, n = [text], 2
                while '%s.%d' % (key, n) in section:
                    lines.append(section['%s.%d' % (key, n)])
                    n += 1
                texts[key] = '\n'.join(lines)
        return texts

    def program(self, name):
        """A program's section; SetupError naming the file, the section and the key it lacks."""
        where = os.path.relpath(self.path, os.path.dirname(os.path.dirname(os.path.dirname(self.path))))
        if name not in self.programs:
            raise SetupError('%s: no %s in [programs] names (%s)' % (where, name, ' '.join(self.programs)))
        if not self.parser.has_section(name):
            raise SetupError('%s: no section [%s]' % (where, name))
        p = dict(self.parser[name])
        for key in PROGRAM_KEYS:
            if key not in p:
                raise SetupError('%s: no %s in [%s]' % (where, key, name))
        p['name'] = name
        p['table'] = self.table(name)
        p['fresh_size'] = int(p['fresh_size'])
        # The game's title is what the caption shows before " おまけ".
        p['title'] = p['caption'].split(' おまけ')[0]
        return p

    def style(self, key):
        return self.styles.get(key, self.styles['error'])

    def restore_text(self, key, backup='', kept='', save=''):
        """A text of RESTORE.EXE, its lines joined (KEY, KEY.2 ...), %B, %K and %S filled in."""
        lines, n = [self.restore[key]], 2
        while '%s.%d' % (key, n) in self.restore:
            lines.append(self.restore['%s.%d' % (key, n)])
            n += 1
        return '\n'.join(lines).replace('%B', backup).replace('%K', kept).replace('%S', save)

    def restore_style(self, key):
        return self.restore_styles.get(key, self.styles['error'])

    def restore_caption(self, name=None):
        """RESTORE.EXE's caption for game NAME's dialogs, or for those of no single game."""
        return '%s %s' % (self.program(name)['title'], self.restore['caption']) if name else self.restore['caption']

    def kept_extensions(self):
        """'.k01' ... of the kept copy, in the order a restore takes them."""
        first, last = self.restore['kept'].split('-')
        return ['.%s%02d' % (first[0], n) for n in range(int(first[1:]), int(last[1:]) + 1)]

    def table(self, name):
        """The game's table rows in row order: the file `table` names beside facts.ini, one name a line."""
        path = os.path.join(os.path.dirname(self.path), self.parser[name]['table'])
        with open(path, encoding='ascii') as f:
            return f.read().splitlines()

    def window(self, name):
        """A program's record window: offset, records, record, field and value bytes, size (all of it)."""
        p = self.program(name)
        record, field = (int(n) for n in self.parser['layouts'][p['layout']].split())
        records = int(p['records'])
        return {'offset': int(p['offset']), 'records': records, 'record': record, 'field': field,
                'value': record - field, 'size': records * record}

    def rows(self, name):
        """The rows of the program's table, which fill the window from row 0."""
        return len(self.table(name))

    def set_value(self, name):
        return bytes.fromhex(self.program(name)['set_value'])

    def skip_rules(self, name):
        """[(prefix, marker)] in the order they are tested; a marker rule also wants '_' at byte 7."""
        rules = [r.split() for r in self.program(name)['skip'].split('|')]
        return [(r[0], r[1:] == ['+marker']) for r in rules]

    def carry(self, name):
        """(prefix, row) of the program's carry rule, or None: the row of that flag in the table."""
        flag = self.parser[name]['carry']
        return (flag, self.table(name).index(flag)) if flag else None


def swap_extension(file_name, ext):
    """plrxcon.sav -> plrxcon.bak: what the programs keep beside a save."""
    return os.path.splitext(file_name)[0] + ext
