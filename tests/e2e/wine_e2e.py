#!/usr/bin/python3
"""The Wine cases: the real programs under Wine, headless, and what only they
can show. The merge's correctness is the native tests' job. Here it is
platform_win32.cpp and WinMain on a real Windows API: the exit code; every
dialog's caption, text and style in the relay trace of MessageBoxW, its text as
Wine's message box drew it, and its caption and text on the screen, on a
Japanese Windows and (a few cases of every program) on a Western one, code page
1252; the real INI lookup from the Windows folder, its cut of a long value and
its reading of a UTF-16 or UTF-8 INI; paths whose Shift_JIS characters end in
the byte 0x5C; the current-folder fallback; and the real file calls: the save
rewritten, the backup of the old save beside it, no temporary file left behind,
a save Wine may not open left as it was, and whatever else holds the
temporary's name (a link to the game's executable, to a file outside the
folder, to nothing) left as it was, as in a folder that refuses removal; and in
the relay trace of a completed run the kernel calls that put the window and the
new file on the disk (durable_calls.py).

This module holds the cases (CASES) and runs one in a session of the test kit;
e2e_test.py is the test over them (pytest), scripts/try the front that runs one
to watch:
  wine_e2e.py try NAME [CASE] [LANG] --dist D --probe P --savegen S --template T --flagdump F --out DIR
  wine_e2e.py cases NAME         the cases of one program, one a line
  wine_e2e.py notepad-shots ZIP TEMPLATE PROBE OUT WORK
                                 both readmes of the zip in Wine's Notepad, each locale:
                                 OUT/readme[-en]-{ja,c}.png
"""

import argparse
import dataclasses
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'release'))
import testkit as kit  # noqa: E402
import durable_calls  # noqa: E402
import package  # noqa: E402  release/package.py: the programs of the release

RESTORE = package.restore_name()  # the program that puts every game's backup back

# ---------------------------------------------------------------------------
# The cases. A row is the world before the run, the answers given, and what must
# hold afterwards. `checked` / `creating` override the outcome for a program with
# a game check / one that creates a missing save.

OK_DONE = (('confirm', 'ok'), ('done', 'ok'))


@dataclasses.dataclass(frozen=True)
class Case:
    ini: bool = True                # TAVILOJP.INI names save_dir (after a decoy section)
    save: bool = True               # save_dir holds a realistic save before the run
    game_exe: bool = True           # a checked game's executable lies in save_dir
    cwd: str = 'decoy'              # where the program starts: 'decoy' or 'save' (save_dir)
    save_dir: str = 'C:\\games\\{name}'
    dialogs: tuple = OK_DONE        # (text key, answer) in the order they must appear
    exit: int = 0
    result: str = 'merged'          # the save afterwards: merged, unchanged, absent, fresh-merged
    checked: dict = None
    creating: dict = None
    programs: str = 'all'           # run for: all, checked (has a game check), creating (makes a missing save)
    backup: bool = True             # a merged save has NAME.bak beside it afterwards
    leftover: str = None            # NAME.tmp before the run, a symbolic link to: exe, outside, nowhere
    append_only: bool = False       # save_dir refuses removal and renaming away (chattr +a) during the run
    temporary: str = None           # NAME.tmp the run made and could not remove: copy (of the save), fresh
    read_only: str = None           # immutable (chattr +i) during the run, which Wine as root opens not: save, exe
    ini_encoding: str = 'cp932'     # TAVILOJP.INI as: cp932, utf-16 (LE, with BOM), utf-8-sig (with BOM), utf-8
    ini_folder: bool = False        # a folder named TAVILOJP.INI stands in the Windows folder (with ini=False)
    ini_value: str = None           # SaveDir as the INI gives it, where not save_dir (which the save lies in)
    held: str = None                # another program holds it open, sharing nothing, all through the run: ini, save, exe
    game_running: bool = False      # the game runs from save_dir: holder.exe copied as its executable (GAME_EXE
                                    # for a program that knows no executable)
    full_disk: str = None           # save_dir's disk has no block free: 'write' (of a short save, which the
                                    # write must extend), 'copy' (a whole save: the window fits, its copy not)
    lookalike: str = None           # the save (and game) lie here instead, a folder save_dir must not name
    japanese: bool = True           # run on the Japanese Windows (WESTERN_CASES: also on the Western one)


CASES = {
    'completed': Case(),
    'cancel': Case(dialogs=(('confirm', 'cancel'),), exit=1, result='unchanged'),
    'no-ini': Case(ini=False, cwd='save'),
    'missing-save': Case(save=False, dialogs=(('confirm', 'ok'), ('open', 'ok')), exit=1, result='absent',
                         creating=dict(dialogs=OK_DONE, exit=0, result='fresh-merged')),
    'missing-game': Case(game_exe=False,
                        checked=dict(dialogs=(('confirm', 'ok'), ('folder', 'ok')), exit=1, result='unchanged')),
    # Neither game nor save: a checked game must not create a save in a folder that is not the game's.
    'not-game-folder': Case(save=False, game_exe=False, dialogs=(('confirm', 'ok'), ('open', 'ok')), exit=1,
                            result='absent', checked=dict(dialogs=(('confirm', 'ok'), ('folder', 'ok')))),
    # 301 characters: the INI lookup cuts it to 259, which must stop the run, not name another file.
    'too-long-dir': Case(save_dir='C:\\deep\\' + '\\'.join(['d' * 48] * 6),
                         dialogs=(('confirm', 'ok'), ('too-long', 'ok')), exit=1, result='unchanged'),
    # 表 and ソ end in byte 0x5C, the path separator, in code page 932.
    'sjis-dir': Case(save_dir='C:\\ゲーム\\表示ソフト'),
    # Under Wine a removal follows a link and deletes its target: a run passes over
    # whatever holds the temporary's name and removes only what it made.
    'leftover-link-to-exe': Case(leftover='exe', programs='checked'),
    'leftover-link-to-exe-missing-save': Case(leftover='exe', save=False, programs='creating',
                                              dialogs=OK_DONE, result='fresh-merged'),
    'leftover-link-outside': Case(leftover='outside'),
    # A dangling link looks absent yet takes the name: the run makes no copy rather than guess.
    'leftover-dangling-link': Case(leftover='nowhere', backup=False),
    'leftover-dangling-link-missing-save': Case(leftover='nowhere', save=False, programs='creating',
                                                dialogs=(('confirm', 'ok'), ('create', 'ok'), ('open', 'ok')),
                                                exit=1, result='absent'),
    'append-only-folder': Case(append_only=True, backup=False, temporary='copy'),
    'append-only-folder-missing-save': Case(append_only=True, save=False, programs='creating',
                                            dialogs=(('confirm', 'ok'), ('create', 'ok'), ('open', 'ok')),
                                            exit=1, result='absent', temporary='fresh'),
    # Wine as root ignores read-only bits but not an immutable file: the save will not open.
    'read-only-save': Case(read_only='save', dialogs=(('confirm', 'ok'), ('open', 'ok')), exit=1, result='unchanged',
                           creating=dict(dialogs=(('confirm', 'ok'), ('create', 'ok'), ('open', 'ok')))),
    # Another program (a virus scanner, a sync tool) holds the save: never made anew over it.
    'save-in-use': Case(held='save', dialogs=(('confirm', 'ok'), ('open', 'ok')), exit=1, result='unchanged',
                        creating=dict(dialogs=(('confirm', 'ok'), ('create', 'ok'), ('open', 'ok')))),
    'escape': Case(dialogs=(('confirm', 'esc'),), exit=1, result='unchanged'),
    # The game check opens the game's executable for writing, which a running game's refuses;
    # a program without the check does not notice the game and completes.
    'game-running': Case(game_running=True,
                         checked=dict(dialogs=(('confirm', 'ok'), ('folder', 'ok')), exit=1, result='unchanged')),
    'game-exe-in-use': Case(held='exe', programs='checked',
                            dialogs=(('confirm', 'ok'), ('folder', 'ok')), exit=1, result='unchanged'),
    'game-exe-read-only': Case(read_only='exe', programs='checked',
                               dialogs=(('confirm', 'ok'), ('folder', 'ok')), exit=1, result='unchanged'),
    # An INI that is there but will not be read names no folder, never the current one,
    # which holds a save (the decoy's) that must stay as it is.
    'ini-held': Case(held='ini', dialogs=(('confirm', 'ok'), ('open', 'ok')), exit=1, result='unchanged',
                     checked=dict(dialogs=(('confirm', 'ok'), ('folder', 'ok')))),
    'ini-folder': Case(ini=False, ini_folder=True, dialogs=(('confirm', 'ok'), ('open', 'ok')), exit=1,
                       result='unchanged', checked=dict(dialogs=(('confirm', 'ok'), ('folder', 'ok')))),
    # "SaveDir=" is used as given: the drive's root folder, where no save is.
    'empty-save-dir': Case(ini_value='', dialogs=(('confirm', 'ok'), ('open', 'ok')), exit=1, result='unchanged',
                           checked=dict(dialogs=(('confirm', 'ok'), ('folder', 'ok')))),
    # UTF-8 without a mark reads as code page 932: its bytes name another folder, which is not there.
    'utf8-ini-no-mark': Case(ini_encoding='utf-8', save_dir='C:\\ゲーム\\表示ソフト',
                             dialogs=(('confirm', 'ok'), ('open', 'ok')), exit=1, result='unchanged',
                             checked=dict(dialogs=(('confirm', 'ok'), ('folder', 'ok')))),
    # A full disk: the write that would extend a short save fails and is put back, with no copy
    # made before it; a copy that finds no room is not made, and the run completes.
    'full-disk-write': Case(full_disk='write', dialogs=(('confirm', 'ok'), ('write', 'ok')), exit=1,
                            result='unchanged'),
    'full-disk-copy': Case(full_disk='copy', backup=False),
    'full-disk-missing-save': Case(full_disk='copy', save=False, programs='creating',
                                   dialogs=(('confirm', 'ok'), ('create', 'ok'), ('open', 'ok')), exit=1, result='absent'),
    # A value the ANSI code page cannot write exactly names no folder: Windows' best fit
    # would turn it into the look-alike's name, whose files must stay as they are.
    'utf16-ini-cafe': Case(ini_encoding='utf-16', save_dir='C:\\Games\\Café', lookalike='C:\\Games\\Cafe',
                           dialogs=(('confirm', 'ok'), ('open', 'ok')), exit=1, result='unchanged',
                           checked=dict(dialogs=(('confirm', 'ok'), ('folder', 'ok')))),
    'utf8-ini-cafe': Case(ini_encoding='utf-8-sig', save_dir='C:\\Games\\Café', lookalike='C:\\Games\\Cafe',
                          dialogs=(('confirm', 'ok'), ('open', 'ok')), exit=1, result='unchanged',
                          checked=dict(dialogs=(('confirm', 'ok'), ('folder', 'ok')))),
    # A code page 932 INI read under 1252: its bytes name another folder, which is not there.
    'sjis-dir-fails': Case(save_dir='C:\\ゲーム\\表示ソフト', japanese=False,
                           dialogs=(('confirm', 'ok'), ('open', 'ok')), exit=1, result='unchanged',
                           checked=dict(dialogs=(('confirm', 'ok'), ('folder', 'ok')))),
    # Full-width letters: code page 932 writes them, 1252 only through best fit.
    'utf16-ini-fullwidth': Case(ini_encoding='utf-16', save_dir='C:\\Games\\ＳａｖｅＤａｔａ',
                                lookalike='C:\\Games\\SaveData', japanese=False,
                                dialogs=(('confirm', 'ok'), ('open', 'ok')), exit=1, result='unchanged',
                                checked=dict(dialogs=(('confirm', 'ok'), ('folder', 'ok')))),
}

# Also run on a Western Windows (code page 1252), where only the conversion from
# code page 932 keeps the dialogs readable: the completed run, the cancel and the
# failure dialogs every program can show there; and what only that code page shows.
WESTERN_CASES = ('completed', 'cancel', 'missing-save', 'missing-game', 'too-long-dir', 'sjis-dir-fails',
                 'utf16-ini-fullwidth', 'ini-held', 'ini-folder')

DECOY_DIR = 'C:\\decoy'
OUTSIDE_FILE = 'keep.dat'  # in DECOY_DIR: what a leftover link outside the save's folder names
OUTSIDE_BYTES = b'not the game\'s, not the program\'s'
DECOY_SECTION = 'DECOY_SEC'
# An answer: what the probe is told (27: the Esc key), and what MessageBoxW must return.
BUTTONS = {'ok': 1, 'cancel': 2, 'esc': 27}
RETURNS = {'ok': 1, 'cancel': 2, 'esc': 2}
PROBE_EXITS = {0: 'answered', 3: 'no dialog came in time', 4: 'the button is not shown',
               5: 'the dialog stayed after its button was pressed'}
EXE_BYTES = b'MZ' + bytes(126)
INI_BYTES = {'cp932': lambda text: text.encode('cp932'),
             'utf-16': lambda text: b'\xff\xfe' + text.encode('utf-16-le'),
             'utf-8-sig': lambda text: text.encode('utf-8-sig'),
             'utf-8': lambda text: text.encode('utf-8')}
HOLDER = 'holder.exe'  # built beside the probe: another program of the prefix
GAME_EXE = 'GAME.EXE'  # a running game's executable, where the program knows none
LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x800
DISK_BLOCK = 1024      # the full disk's block: a short RAGOCG save grows by blocks too


def program_cases(p, lang=kit.JAPANESE):
    """The cases of one program on one locale, each run once: without a game check,
    a missing executable changes nothing, so those rows would repeat another row's run."""
    out = []
    for name, case in CASES.items():
        if (lang == kit.JAPANESE and not case.japanese) or (lang != kit.JAPANESE and name not in WESTERN_CASES):
            continue
        if not p['exe'] and not case.game_exe:
            continue
        if (case.programs == 'checked' and not p['exe']) or (case.programs == 'creating' and not p['fresh_size']):
            continue
        if p['fresh_size'] and case.creating:
            case = dataclasses.replace(case, **case.creating)
        if p['exe'] and case.checked:
            case = dataclasses.replace(case, **case.checked)
        out.append((name, case))
    return out


def case_id(arch, program, case_name, lang):
    """A case's name: i686-RAGOCG-cancel, and on the Western Windows i686-RAGOCG-cancel-cp1252."""
    tag = '' if lang == kit.JAPANESE else '-cp%d' % kit.CODE_PAGES[lang]
    return '%s-%s-%s%s' % (arch, program, case_name, tag)


# ---------------------------------------------------------------------------
# RESTORE.EXE's cases. It goes through every game in one run, so a case lays out
# the folders of several games, each named by its section of one INI (a game the
# case leaves out has its section too, naming a folder that is not there); the
# current folder (the decoy) holds every game's save, backup and executable,
# which no run may touch. A dialog is (game, or None for one of no single game;
# its key in the facts' [restore], or 'too-long' and 'folder' of [texts]; answer).

@dataclasses.dataclass(frozen=True)
class Folder:
    """One game's folder before a restore, and what the run must leave there."""
    save: str = 'unlocked'       # the save: unlocked (as an unlock left it), backup (the backup's bytes),
                                 # over-limit (a byte longer than the copy limit), None (missing)
    backup: str = 'played'       # NAME.bak: played (the save before the unlock), unlocked (an unlock's
                                 # copy of a save it made itself, already unlocked), over-limit, None
    kept: int = 0                # NAME.k01 ... NAME.kN there before the run, other files' bytes
    game_exe: bool = True        # a checked game's executable lies there
    running: bool = False        # the game runs from there: holder.exe as its executable (GAME_EXE
                                 # for a game that has no check)
    after: str = 'unchanged'     # put-back (the backup's bytes at the save's name, the save kept as the
                                 # first free NAME.kNN), made (the save made from the backup), kept
                                 # (the save kept, not replaced), unchanged
    temporary: str = None        # NAME.tmp the run made and could not remove, holding: save, backup
    read_only: bool = False      # the save immutable (chattr +i) during the run
    append_only: bool = False    # the folder refuses removal and renaming away (chattr +a) during the run
    held: str = None             # another program holds it open, sharing nothing: save, backup
    full_disk: bool = False      # the folder's disk has no block free
    save_dir: str = None         # where not the case's


def put_back(game):
    return ((game, 'confirm', 'ok'), (game, 'done', 'ok'))


@dataclasses.dataclass(frozen=True)
class RestoreCase:
    games: tuple                 # ((game, Folder), ...): the games whose folder is there
    dialogs: tuple
    exit: int = 0
    save_dir: str = 'C:\\games\\{name}'
    ini: bool = True             # TAVILOJP.INI names every game's folder (after a decoy section)
    ini_encoding: str = 'cp932'
    ini_folder: bool = False     # a folder named TAVILOJP.INI stands in the Windows folder (with ini=False)
    held_ini: bool = False       # another program holds the INI open, sharing nothing
    cwd: str = 'decoy'           # where it starts: the decoy, or a game's folder (its name)
    japanese: bool = True        # run on the Japanese Windows
    western: bool = True         # run on the Western one (code page 1252)


F = Folder
GAMES_IN_ORDER = tuple(kit.Facts().programs)  # in the order of tools/programs.txt
RESTORE_CASES = {
    'completed': RestoreCase(games=(('RAGO2CG', F(after='put-back')),), dialogs=put_back('RAGO2CG')),
    # One OK per game, in the order of tools/programs.txt.
    'several-games': RestoreCase(games=tuple((g, F(after='put-back')) for g in GAMES_IN_ORDER),
                                 dialogs=sum((put_back(g) for g in GAMES_IN_ORDER), ())),
    'cancel': RestoreCase(games=(('PLORIXCG', F()), ('RAGO2CG', F())),
                          dialogs=(('PLORIXCG', 'confirm', 'cancel'), ('RAGO2CG', 'confirm', 'esc')), exit=1),
    'cancel-one': RestoreCase(games=(('PLORIXCG', F()), ('YELDCG', F(after='put-back'))),
                              dialogs=(('PLORIXCG', 'confirm', 'cancel'),) + put_back('YELDCG')),
    'no-backup': RestoreCase(games=(('NUBICG', F(backup=None)), ('RAGO2CG', F(backup=None))),
                             dialogs=((None, 'no-backup', 'ok'),), exit=1),
    'nothing-to-put-back': RestoreCase(games=(('RAGO2CG', F(save='backup')),),
                                       dialogs=(('RAGO2CG', 'same', 'ok'),)),
    # A lone backup: the save made from it, for a game whose unlocker makes none and one whose does.
    'lone-backup': RestoreCase(games=(('YELDCG', F(save=None, after='made')), ('RAGO2CG', F(save=None, after='made'))),
                               dialogs=(('YELDCG', 'confirm-missing', 'ok'), ('YELDCG', 'done-missing', 'ok'),
                                        ('RAGO2CG', 'confirm-missing', 'ok'), ('RAGO2CG', 'done-missing', 'ok'))),
    # The game check fails for a running game; a game without one is not noticed and is put back.
    'game-running': RestoreCase(games=(('PLORIXCG', F(running=True, after='put-back')), ('RAGO2CG', F(running=True))),
                                dialogs=put_back('PLORIXCG') + (('RAGO2CG', 'folder', 'ok'),), exit=1),
    'missing-game': RestoreCase(games=(('RAGOCG', F(game_exe=False)),), dialogs=(('RAGOCG', 'folder', 'ok'),), exit=1),
    # One game's failure does not stop the next.
    'too-long-dir': RestoreCase(games=(('PLORIXCG', F(save_dir='C:\\deep\\' + '\\'.join(['d' * 48] * 6))),
                                       ('RAGO2CG', F(after='put-back'))),
                                dialogs=(('PLORIXCG', 'too-long', 'ok'),) + put_back('RAGO2CG'), exit=1),
    'kept-names-taken': RestoreCase(games=(('RAGO2CG', F(kept=3, after='put-back')),), dialogs=put_back('RAGO2CG')),
    'all-kept-names-taken': RestoreCase(games=(('RAGO2CG', F(kept=99)),), dialogs=(('RAGO2CG', 'not-kept', 'ok'),),
                                        exit=1),
    # Wine as root opens an immutable save for reading only: kept, never replaced.
    'read-only-save': RestoreCase(games=(('RAGO2CG', F(read_only=True, after='kept')),),
                                  dialogs=(('RAGO2CG', 'confirm', 'ok'), ('RAGO2CG', 'not-put-back', 'ok')), exit=1),
    # New files are made but never renamed: no kept copy, so nothing put back; the temporary stays.
    'append-only-folder': RestoreCase(games=(('RAGO2CG', F(append_only=True, temporary='save')),),
                                      dialogs=(('RAGO2CG', 'confirm', 'ok'), ('RAGO2CG', 'not-kept', 'ok')), exit=1),
    'append-only-folder-lone-backup': RestoreCase(
        games=(('RAGO2CG', F(save=None, append_only=True, temporary='backup')),),
        dialogs=(('RAGO2CG', 'confirm-missing', 'ok'), ('RAGO2CG', 'create', 'ok')), exit=1),
    'full-disk': RestoreCase(games=(('RAGO2CG', F(full_disk=True)),),
                             dialogs=(('RAGO2CG', 'confirm', 'ok'), ('RAGO2CG', 'not-kept', 'ok')), exit=1),
    'full-disk-lone-backup': RestoreCase(games=(('RAGO2CG', F(save=None, full_disk=True)),),
                                         dialogs=(('RAGO2CG', 'confirm-missing', 'ok'), ('RAGO2CG', 'create', 'ok')),
                                         exit=1),
    'save-in-use': RestoreCase(games=(('RAGO2CG', F(held='save')),), dialogs=(('RAGO2CG', 'not-kept', 'ok'),), exit=1),
    'backup-in-use': RestoreCase(games=(('RAGO2CG', F(held='backup')),), dialogs=(('RAGO2CG', 'backup', 'ok'),),
                                 exit=1),
    'backup-over-limit': RestoreCase(games=(('PLORIXCG', F(backup='over-limit')),),
                                     dialogs=(('PLORIXCG', 'backup', 'ok'),), exit=1),
    # The backup holds what the unlock copied: a save it had made itself, already unlocked.
    'unlocked-backup': RestoreCase(games=(('RAGO2CG', F(backup='unlocked', after='put-back')),),
                                   dialogs=put_back('RAGO2CG')),
    # An INI that is there but will not be read: one dialog, no file touched, not even the decoy's.
    'ini-held': RestoreCase(games=(('RAGO2CG', F()),), held_ini=True, dialogs=((None, 'ini', 'ok'),), exit=1),
    'ini-folder': RestoreCase(games=(('RAGO2CG', F()),), ini=False, ini_folder=True, dialogs=((None, 'ini', 'ok'),),
                              exit=1),
    # No INI: every game looks in the current folder, where only RAGO2CG's files are.
    'no-ini': RestoreCase(games=(('RAGO2CG', F(after='put-back')),), ini=False, cwd='RAGO2CG',
                          dialogs=put_back('RAGO2CG')),
    # The Japanese folders of an unlock on a Japanese Windows, read on a Western one: another name, no backup.
    'locale-changed': RestoreCase(games=(('PLORIXCG', F()), ('RAGO2CG', F())), save_dir='C:\\ゲーム\\表示ソフト\\{name}',
                                  dialogs=((None, 'no-backup', 'ok'),), exit=1, japanese=False),
    'sjis-dir': RestoreCase(games=(('RAGO2CG', F(after='put-back')),), save_dir='C:\\ゲーム\\表示ソフト\\{name}',
                            dialogs=put_back('RAGO2CG'), western=False),
}


def restore_cases(lang=kit.JAPANESE):
    """RESTORE.EXE's cases on one locale."""
    return [(name, case) for name, case in RESTORE_CASES.items()
            if (case.japanese if lang == kit.JAPANESE else case.western)]


def cases_of(facts, name, lang=kit.JAPANESE):
    """The cases of one program of the release on one locale: the restore's, or a game's."""
    return restore_cases(lang) if name == RESTORE else program_cases(facts.program(name), lang)


# ---------------------------------------------------------------------------
# Bounds, in seconds

T_DIALOG = 20     # a dialog to appear, and an answered one to go
T_EXIT = 20       # the program to end after its last dialog
T_GRACE = 2       # the probe to finish once the program has ended
T_CASE = 120      # one case, start to verdict, with the session it may start first (pytest-timeout)
T_PERSON = 900    # a person to answer the dialogs (scripts/try on their display)
POLL = 0.02


class Skipped(Exception):
    """The case cannot be set up on this machine; says why."""


class Run:
    """One case of one program in a session: the world it lays out, the run, what it left."""

    def __init__(self, session, facts, p, case, exe, savegen, folder):
        self.session, self.facts, self.p, self.case = session, facts, p, case
        self.exe, self.savegen, self.dir = exe, savegen, folder
        self.scratch = os.path.join(folder, 'scratch')
        self.notes = []

    def save_dir(self):
        return self.case.save_dir.format(name=self.p['name'])

    def home(self):
        """Where the save and the game lie before the run."""
        return self.case.lookalike or self.save_dir()

    def layout(self):
        """Writes the world before the run; returns {folder: {name: bytes}} as it must be afterwards."""
        s, p, case = self.session, self.p, self.case
        ini = self.clear_world((DECOY_DIR, self.save_dir(), self.home()))

        realistic = kit.savegen_file(self.savegen, p['name'], 'realistic', self.scratch)
        fresh = kit.savegen_file(self.savegen, p['name'], 'fresh', self.scratch) if p['fresh_size'] else None
        decoy = {p['save']: realistic}
        if case.full_disk == 'write':  # the file ends halfway through the window
            window = self.facts.window(p['name'])
            realistic = realistic[:window['offset'] + window['size'] // 2]
        before = {p['save']: realistic} if case.save else {}
        if p['exe']:
            decoy[p['exe']] = EXE_BYTES
            if case.game_exe:
                before[p['exe']] = self.holder_bytes() if case.game_running else EXE_BYTES
        elif case.game_running:
            before[GAME_EXE] = self.holder_bytes()
        after = dict(before)
        if case.result == 'merged':
            after[p['save']] = self.expect(realistic)
            if case.backup:
                after[kit.swap_extension(p['save'], '.bak')] = realistic
        elif case.result == 'absent':
            after.pop(p['save'], None)
        elif case.result == 'fresh-merged':
            after[p['save']] = self.expect(fresh)
        temporary = kit.swap_extension(p['save'], '.tmp')
        if case.temporary:
            after[temporary] = realistic if case.temporary == 'copy' else fresh
        self.links = {}
        if case.leftover:
            decoy[OUTSIDE_FILE] = OUTSIDE_BYTES
            target = {'exe': p['exe'], 'outside': os.path.join(s.unix(DECOY_DIR), OUTSIDE_FILE),
                      'nowhere': os.path.join(s.unix(self.save_dir()), 'nowhere')}[case.leftover]
            self.links[os.path.join(s.unix(self.save_dir()), temporary)] = target
            # Read through the link afterwards: what it names must be there and unchanged.
            after[temporary] = {'exe': EXE_BYTES, 'outside': OUTSIDE_BYTES, 'nowhere': None}[case.leftover]
        want = {}
        self.mounted = None
        for win, files, result in ((DECOY_DIR, decoy, decoy), (self.home(), before, after)):
            folder = s.unix(win)
            if case.full_disk and win == self.home():
                self.mount_small_disk(os.path.dirname(folder))
            os.makedirs(folder, exist_ok=True)
            for name, data in files.items():
                with open(os.path.join(folder, name), 'wb') as f:
                    f.write(data)
            want[folder] = result
        if self.mounted:
            self.fill_disk()
        if case.lookalike:
            want[s.unix(self.save_dir())] = {}  # the folder the INI names stays absent
        for link, target in self.links.items():
            os.symlink(target, link)
        self.before = before.get(p['save'])
        self.expected_save = after.get(p['save'])
        if case.append_only:
            self.chattr('+a', s.unix(self.save_dir()))
        if case.read_only:
            self.chattr('+i', self.protected())
        if case.ini:
            value = self.save_dir() if case.ini_value is None else case.ini_value
            text = '[%s]\r\n%s=%s\r\n\r\n[%s]\r\n%s=%s\r\n' % (DECOY_SECTION, self.facts.ini['key'], DECOY_DIR,
                                                            p['section'], self.facts.ini['key'], value)
            with open(ini, 'wb') as f:
                f.write(INI_BYTES[case.ini_encoding](text))
        if case.ini_folder:
            os.makedirs(ini)
        self.cwd = s.unix(DECOY_DIR if case.cwd == 'decoy' else self.save_dir())
        return want

    def clear_world(self, folders):
        """Removes what an earlier case left: the top folders of FOLDERS (Windows paths),
        the INI and the case's own folder. Returns the INI's path."""
        drive_c = os.path.join(self.session.prefix, 'drive_c')
        for win in folders:
            shutil.rmtree(os.path.join(drive_c, win[3:].split('\\')[0]), ignore_errors=True)
        ini = self.ini_path()
        if os.path.isdir(ini) and not os.path.islink(ini):
            shutil.rmtree(ini)
        elif os.path.lexists(ini):
            os.remove(ini)
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.scratch)
        return ini

    def chattr(self, flag, path):
        try:
            r = subprocess.run(['chattr', flag, path], stdin=subprocess.DEVNULL, capture_output=True, timeout=10)
            why = r.stderr.decode('utf-8', 'replace').strip() if r.returncode else None
        except (OSError, subprocess.TimeoutExpired) as e:
            why = str(e)
        if why is None:
            return
        if flag.startswith('+'):
            raise Skipped('chattr %s is not supported here (%s)' % (flag, why))
        raise kit.SetupError('chattr %s %s failed: %s' % (flag, path, why))

    def unprotect(self):
        """Lifts what layout() protected, or no later case could empty the folder."""
        if self.case.append_only:
            self.chattr('-a', self.session.unix(self.save_dir()))
        if self.case.read_only:
            self.chattr('-i', self.protected())

    def protected(self):
        """What a read_only case makes immutable."""
        return os.path.join(self.session.unix(self.home()), self.p[self.case.read_only])

    def ini_path(self):
        return os.path.join(self.session.prefix, 'drive_c', 'windows', self.facts.ini['file'])

    def holder_bytes(self):
        with open(os.path.join(os.path.dirname(self.session.probe), HOLDER), 'rb') as f:
            return f.read()

    # A full disk: a small ext4 of DISK_BLOCK blocks, looped from a file of the case and
    # mounted over the save folder's parent, filled to its last block once the world is on it.
    def mount_small_disk(self, at):
        image = os.path.join(self.dir, 'disk.img')
        with open(image, 'wb') as f:
            f.truncate(4 << 20)
        os.makedirs(at, exist_ok=True)
        for args in (['mkfs.ext4', '-q', '-F', '-b', str(DISK_BLOCK), '-m', '0', image],
                     ['mount', '-o', 'loop', image, at]):
            try:
                r = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
                why = r.stderr.decode('utf-8', 'replace').strip() if r.returncode else None
            except (OSError, subprocess.TimeoutExpired) as e:
                why = str(e)
            if why is not None:
                raise Skipped('no small disk to fill here: %s: %s' % (args[0], why))
        self.mounted = at

    def fill_disk(self):
        # Blocks ext4 held back for a delayed allocation come free at the sync: fill again
        # until a round after a sync finds no byte of room.
        with open(os.path.join(self.mounted, 'filler'), 'wb', buffering=0) as f:
            for _ in range(10):
                written = 0
                for size in (DISK_BLOCK, 256, 16, 1):  # what a partial block still takes
                    try:
                        while True:
                            written += f.write(bytes(size))
                    except OSError:
                        pass
                os.fsync(f.fileno())
                os.sync()
                if not written:
                    break

    def unmount(self):
        for args in (['umount', self.mounted], ['umount', '-l', self.mounted]):
            if subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, timeout=30).returncode == 0:
                break
        else:
            raise kit.SetupError('%s would not unmount' % self.mounted)
        self.mounted = None

    def expect(self, before, name=None):
        """What an unlock of game NAME (the case's program unless given) leaves of the save BEFORE."""
        path = os.path.join(self.scratch, 'before-%d.sav' % len(os.listdir(self.scratch)))
        with open(path, 'wb') as f:
            f.write(before)
        return kit.savegen_file(self.savegen, name or self.p['name'], 'expect', self.scratch, path)

    def start(self, args, name, env):
        with open(os.path.join(self.dir, name + '.out'), 'ab') as out, \
                open(os.path.join(self.dir, name + '.err'), 'ab') as err:
            return subprocess.Popen(args, cwd=self.cwd, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err)

    def err_of(self, name, start=0):
        with open(os.path.join(self.dir, name + '.err'), 'rb') as f:
            f.seek(start)
            return f.read()

    def trace(self):
        return os.path.join(self.dir, 'program.err')

    def answered(self):
        return len(kit.probe_records(os.path.join(self.dir, 'probe.out')))

    def start_probe(self, ids):
        """The probe for these answers; its own part of probe.err begins at self.probe_err."""
        path = os.path.join(self.dir, 'probe.err')
        self.probe_err = os.path.getsize(path) if os.path.exists(path) else 0
        return self.start(['wine', self.session.probe, 'answer', str(T_DIALOG * 1000)] + [str(i) for i in ids],
                          'probe', self.session.env)

    def probe_ended(self, probe, ids):
        """Notes how a probe that ended did; FailedStart when Wine did not start it."""
        if self.answered() < len(ids):
            kit.check_start('the probe', self.err_of('probe', self.probe_err))
        if probe.returncode not in PROBE_EXITS:
            raise kit.SetupError('dlgprobe did not run (exit %d): %s' % (
                probe.returncode, self.err_of('probe', self.probe_err).decode('utf-8', 'replace')[-500:]))
        if probe.returncode != 0:
            self.notes.append('probe: %s' % PROBE_EXITS[probe.returncode])

    def drive(self, shots=None, person=False):
        """Runs the program and answers its dialogs: the case's answers, then Cancel
        (or OK) for any dialog too many; with `shots` (a folder) each dialog is
        photographed before it is answered, one probe a dialog; with `person` the
        dialogs are left to whoever sits at the display. Returns the exit code
        (None: it did not end)."""
        env = dict(self.session.env, WINEDEBUG='fixme-all,+relay,+msgbox')
        others = self.start_others()
        try:
            program = self.start(['wine', self.exe], 'program', env)
        except BaseException:
            self.stop_others(others)
            raise
        ids = [BUTTONS[dialog[-1]] for dialog in self.case.dialogs]  # (..., answer)
        probe = None
        try:
            if person:
                ended = self.wait(program, T_PERSON)
            elif shots:
                ended = self.answer_each(program, ids, shots)
            else:
                probe, ended = self.answer_all(program, ids)
            if ended:
                if not kit.dialog_calls(self.trace()):  # Wine may not even have loaded it
                    kit.check_start('the program', self.err_of('program'))
                return program.returncode
            self.session.shot(os.path.join(self.dir, 'shot.png'))
            return None
        finally:
            for proc in (probe, program):
                if proc is not None:
                    kit.end_process(proc)
            self.stop_others(others)

    def start_others(self):
        """The other programs of the case (holder.exe), each holding or running once it says so."""
        s = self.session
        self.stop_file = os.path.join(self.dir, 'stop')
        commands = self.other_commands(os.path.join(os.path.dirname(s.probe), HOLDER),
                                       'Z:' + self.stop_file.replace('/', '\\'))
        started = []
        try:
            for n, args in enumerate(commands):
                name = 'other%d' % n
                out = os.path.join(self.dir, name + '.out')
                at = os.path.getsize(out) if os.path.exists(out) else 0
                proc = self.start(args, name, s.env)
                started.append(proc)
                deadline = time.monotonic() + T_DIALOG
                while proc.poll() is None and time.monotonic() < deadline and b'ready' not in self.out_of(name, at):
                    time.sleep(POLL)
                if b'ready' not in self.out_of(name, at):
                    kit.end_process(proc)
                    kit.check_start(os.path.basename(args[1].replace('\\', '/')), self.err_of(name))  # the case is tried again
                    raise kit.SetupError('%s is not ready (exit %s): %s' % (
                        ' '.join(args[1:]), proc.poll(), self.out_of(name, at).decode('utf-8', 'replace')))
        except BaseException:
            self.stop_others(started)
            raise
        return started

    def other_commands(self, holder, stop):
        """The command lines of the case's other programs: holder.exe holding a file, the running game."""
        case, commands = self.case, []
        if case.held:
            held = {'ini': 'C:\\windows\\' + self.facts.ini['file'],
                    'save': self.home() + '\\' + self.p['save'], 'exe': self.home() + '\\' + self.p['exe']}
            commands.append(['wine', holder, 'hold', held[case.held], stop])
        if case.game_running:
            commands.append(['wine', self.home() + '\\' + (self.p['exe'] or GAME_EXE), 'wait', stop])
        return commands

    def stop_others(self, procs):
        if not procs:
            return
        open(self.stop_file, 'w').close()
        for proc in procs:
            try:
                proc.wait(T_GRACE + 3)
            except subprocess.TimeoutExpired:
                kit.end_process(proc)
        os.remove(self.stop_file)

    def out_of(self, name, start=0):
        with open(os.path.join(self.dir, name + '.out'), 'rb') as f:
            f.seek(start)
            return f.read()

    def wait(self, program, bound):
        deadline = time.monotonic() + bound
        while program.poll() is None and time.monotonic() < deadline:
            time.sleep(POLL)
        if program.poll() is None:
            self.notes.append('still running %d s after its last dialog' % bound)
        return program.poll() is not None

    def answer_all(self, program, ids):
        """One probe answers every dialog in turn. Returns (probe still running, whether the program ended)."""
        probe = self.start_probe(ids) if ids else None
        extra, idle_since = 0, time.monotonic()
        while True:
            if probe is not None and probe.poll() is not None:
                self.probe_ended(probe, ids)
                probe, idle_since = None, time.monotonic()
            if program.poll() is not None:
                if probe is not None:
                    try:
                        probe.wait(T_GRACE)
                    except subprocess.TimeoutExpired:
                        kit.end_process(probe)
                return probe, True
            if probe is None:
                # A dialog beyond the ones answered: the trace shows its call before it returns.
                calls = kit.dialog_calls(self.trace())
                if len(calls) > self.answered() and calls[-1].ret is None and extra < 3:
                    extra += 1
                    probe = self.start_probe([0])
                elif time.monotonic() - idle_since > T_EXIT:
                    self.notes.append('still running %d s after its last dialog' % T_EXIT)
                    return probe, False
            time.sleep(POLL)

    def answer_each(self, program, ids, shots):
        """Each dialog waited for, photographed (shots/dialog-N.png) and answered; three too many at most."""
        self.shots = []
        for n, button in enumerate(ids + [0, 0, 0], 1):
            deadline, window = time.monotonic() + T_DIALOG, None
            while program.poll() is None and time.monotonic() < deadline and window is None:
                if len(kit.drawn_texts(self.trace())) >= n:
                    window = self.session.visible_window(self.window_caption(n))
                time.sleep(0.1)
            if window is None:
                break
            time.sleep(0.5)  # let it paint
            shot = os.path.join(shots, 'dialog-%d.png' % n)
            if self.session.shot(shot, window):
                self.shots.append(shot)
            probe = self.start_probe([button])
            try:
                probe.wait(T_DIALOG + 5)
            except subprocess.TimeoutExpired:
                kit.end_process(probe)
        return self.wait(program, T_EXIT)

    def shown_saves(self):
        """(game, save's path) of each save scripts/try shows with flagdump."""
        return [(self.p['name'], os.path.join(self.session.unix(self.home()), self.p['save']))]

    def window_caption(self, n):
        """The caption dialog N (from 1) is found by on the screen."""
        return self.p['caption']

    def execute(self, shots=None, person=False, laid_out=None):
        """Lays out (then calls laid_out(), if given), runs and reads back the case. Returns the
        exit code and every way the run differs from what the case must leave (none: it left exactly that)."""
        restarts = []

        def attempt():
            self.notes = list(restarts)
            try:
                want = self.layout()
                if laid_out:
                    laid_out()
                t = time.monotonic()
                try:
                    code = self.drive(shots, person)
                finally:
                    self.unprotect()
                self.seconds = time.monotonic() - t
                return code, self.mismatches(code, want, answered=not person)
            finally:  # what the run left on a small disk is read before it goes
                if getattr(self, 'mounted', None):
                    self.unmount()

        return kit.retry_failed_starts(attempt, restarts)

    def expected_dialogs(self):
        """Caption, text, style and button of each dialog: the texts as the program's code
        page 932 bytes convert, which is what MessageBoxW must be given."""
        texts = dict(self.facts.texts, create=self.p['create_failed'])
        return [(cp932(self.p['caption']), cp932(texts[key]), self.facts.style(key), RETURNS[answer])
                for key, answer in self.case.dialogs]

    def mismatches(self, code, want, answered=True):
        """Every way the run differs from the case: the exit code, each dialog (its call,
        the text drawn and what the screen showed), each folder's files and their bytes,
        the leftover links, and a completed run's durable calls."""
        found = []
        if code != self.case.exit:
            found.append('exit code %s, expected %d' % ('none (it did not end)' if code is None else code,
                                                         self.case.exit))
        if answered:
            found += self.dialog_mismatches(code)
        for folder, files in want.items():
            have = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
            win = self.windows_path(folder)
            if have != sorted(files):
                found.append('folder %s holds %s, expected %s' % (win, have, sorted(files)))
            for name in sorted(set(have) & set(files)):
                path = os.path.join(folder, name)
                data = None  # a dangling link holds nothing
                if os.path.exists(path):
                    with open(path, 'rb') as f:
                        data = f.read()
                if data != files[name]:
                    found.append('\n  '.join(['file %s\\%s differs:' % (win, name)] + bytes_diff(files[name], data)))
        for link, target in self.links.items():
            if not os.path.islink(link) or os.readlink(link) != target:
                found.append('%s is no longer a link to %s' % (link, target))
        found += ['durable calls: ' + d for d in self.durable_problems(code, want)]
        found += dll_search_problems(kit.relay_calls(self.trace()))
        return found + ['note: ' + n for n in self.notes] if found else []

    def durable_problems(self, code, want):
        """A completed run: the kernel calls that put the window on the disk, and the file the run
        made whole where one is expected afterwards (the copy of the save, or the fresh save)."""
        made = {'merged': kit.swap_extension(self.p['save'], '.bak'), 'fresh-merged': self.p['save']}.get(
            self.case.result)
        if code != 0 or not made:
            return []
        expected = made in want.get(self.session.unix(self.save_dir()), {})
        return durable_calls.problems(self.trace(), self.p['save'], made if expected else None)

    def dialog_mismatches(self, code):
        calls, drawn = kit.dialog_calls(self.trace()), kit.drawn_texts(self.trace())
        shown = kit.probe_records(os.path.join(self.dir, 'probe.out'))
        expected, found = self.expected_dialogs(), []
        for i in range(max(len(expected), len(calls), len(drawn), len(shown))):
            e = expected[i] if i < len(expected) else None
            c = calls[i] if i < len(calls) else None
            d = drawn[i] if i < len(drawn) else None
            s = shown[i] if i < len(shown) else None
            notes = []
            if e is None:
                notes.append('not expected')
                if c is not None:
                    notes.append('traced %s [%s] %s' % (c.api, c.caption, c.text))
            elif c is None:
                notes.append('no MessageBoxW call traced')
            else:
                if c.api != 'MessageBoxW':
                    notes.append('called %s' % c.api)
                for what, want_text, have, cut in (('caption', e[0], c.caption, c.caption_cut),
                                                   ('text', e[1], c.text, c.text_cut)):
                    if not same_text(want_text, have, cut):
                        notes.append('%s %s' % (what, '(null)' if have is None else '"%s"' % have))
                if c.style != e[2]:
                    notes.append('style 0x%02x' % c.style)
                if c.ret != e[3]:
                    notes.append('returned %s' % c.ret)
            if e is not None and (d is None or not same_text(e[1], *d)):
                notes.append('drawn: %s' % ('nothing' if d is None else '"%s"' % d[0]))
            if e is not None and (s is None or s[:2] != e[:2]):
                notes.append('on the screen: %s' % ('nothing' if s is None else '[%s] %s' % s[:2]))
            if notes:
                found.append('dialog %d: expected %s\n  !! %s' % (
                    i + 1, '-' if e is None else '[%s] %s, 0x%02x, button %d' % e, '; '.join(notes)))
        return found

    def windows_path(self, folder):
        return 'C:\\' + os.path.relpath(folder, os.path.join(self.session.prefix, 'drive_c')).replace('/', '\\')


class RestoreRun(Run):
    """One case of RESTORE.EXE: every game's folder, the decoy and the INI laid out, the run, what it left."""

    def __init__(self, session, facts, case, exe, savegen, folder):
        super().__init__(session, facts, {'name': RESTORE}, case, exe, savegen, folder)
        self.folders = dict(case.games)

    def save_dir(self, game=None):
        f = self.folders.get(game)
        return ((f and f.save_dir) or self.case.save_dir).format(name=game)

    def home(self):
        return self.save_dir(self.case.games[0][0])

    def names(self, game):
        """The file names a game's dialogs may give: the backup, the kept copy (the first free name), the save."""
        if game is None:
            return '', '', ''
        save, f = self.facts.program(game)['save'], self.folders.get(game) or Folder()
        kept = self.facts.kept_extensions()
        return (kit.swap_extension(save, '.bak'), kit.swap_extension(save, kept[f.kept]) if f.kept < len(kept) else '',
                save)

    def layout(self):
        s, facts, case = self.session, self.facts, self.case
        ini = self.clear_world([DECOY_DIR] + [self.save_dir(g) for g in facts.programs])
        limit = int(facts.parser['backup']['largest'])
        want, decoy, self.links, self.mounted, fill = {}, {}, {}, None, False
        self.before = self.expected_save = None
        for game in facts.programs:
            p = facts.program(game)
            bak = kit.swap_extension(p['save'], '.bak')
            decoy.update({p['save']: b'the decoy save of ' + game.encode(), bak: b'the decoy backup of ' + game.encode()})
            if p['exe']:
                decoy[p['exe']] = EXE_BYTES
            folder = s.unix(self.save_dir(game))
            f = self.folders.get(game)
            if f is None:
                want[folder] = {}  # its section names a folder that stays absent
                continue
            played = kit.savegen_file(self.savegen, game, 'realistic', self.scratch)
            unlocked = self.expect(played, game)
            backup = {'played': played, 'over-limit': bytes(limit + 1), None: None,
                      'unlocked': self.expect(kit.savegen_file(self.savegen, game, 'fresh', self.scratch), game)
                      if p['fresh_size'] else unlocked}[f.backup]
            save = {'unlocked': unlocked, 'backup': backup, 'over-limit': bytes(limit + 1), None: None}[f.save]
            before = {name: data for name, data in ((p['save'], save), (bak, backup)) if data is not None}
            if p['exe'] and f.game_exe:
                before[p['exe']] = self.holder_bytes() if f.running else EXE_BYTES
            elif f.running:
                before[GAME_EXE] = self.holder_bytes()
            for n, ext in enumerate(facts.kept_extensions()[:f.kept], 1):
                before[kit.swap_extension(p['save'], ext)] = b'kept by an earlier restore, %d' % n
            after = dict(before)
            kept = self.names(game)[1]
            if f.after in ('put-back', 'made'):
                after[p['save']] = backup
            if f.after in ('put-back', 'kept'):
                after[kept] = save
            if f.temporary:
                after[kit.swap_extension(p['save'], '.tmp')] = save if f.temporary == 'save' else backup
            if f.full_disk:
                self.mount_small_disk(os.path.dirname(folder))
                fill = True
            os.makedirs(folder, exist_ok=True)
            for name, data in before.items():
                with open(os.path.join(folder, name), 'wb') as out:
                    out.write(data)
            want[folder] = after
        os.makedirs(s.unix(DECOY_DIR))
        for name, data in decoy.items():
            with open(os.path.join(s.unix(DECOY_DIR), name), 'wb') as out:
                out.write(data)
        want[s.unix(DECOY_DIR)] = decoy
        if fill:
            self.fill_disk()
        for game, f in case.games:
            if f.append_only:
                self.chattr('+a', s.unix(self.save_dir(game)))
            if f.read_only:
                self.chattr('+i', self.save_path(game))
        if case.ini:
            text = '[%s]\r\n%s=%s\r\n' % (DECOY_SECTION, facts.ini['key'], DECOY_DIR) + ''.join(
                '\r\n[%s]\r\n%s=%s\r\n' % (facts.program(g)['section'], facts.ini['key'], self.save_dir(g))
                for g in facts.programs)
            with open(ini, 'wb') as out:
                out.write(INI_BYTES[case.ini_encoding](text))
        if case.ini_folder:
            os.makedirs(ini)
        self.cwd = s.unix(DECOY_DIR if case.cwd == 'decoy' else self.save_dir(case.cwd))
        return want

    def save_path(self, game):
        return os.path.join(self.session.unix(self.save_dir(game)), self.facts.program(game)['save'])

    def unprotect(self):
        for game, f in self.case.games:
            if f.append_only:
                self.chattr('-a', self.session.unix(self.save_dir(game)))
            if f.read_only:
                self.chattr('-i', self.save_path(game))

    def other_commands(self, holder, stop):
        commands = []
        if self.case.held_ini:
            commands.append(['wine', holder, 'hold', 'C:\\windows\\' + self.facts.ini['file'], stop])
        for game, f in self.case.games:
            folder, p = self.save_dir(game), self.facts.program(game)
            if f.held:
                held = p['save'] if f.held == 'save' else kit.swap_extension(p['save'], '.bak')
                commands.append(['wine', holder, 'hold', folder + '\\' + held, stop])
            if f.running:
                commands.append(['wine', folder + '\\' + (p['exe'] or GAME_EXE), 'wait', stop])
        return commands

    def expected_dialogs(self):
        out = []
        for game, key, answer in self.case.dialogs:
            if key in self.facts.restore:
                text, style = self.facts.restore_text(key, *self.names(game)), self.facts.restore_style(key)
            else:  # the unlockers' own texts
                text, style = self.facts.texts[key], self.facts.style(key)
            out.append((cp932(self.facts.restore_caption(game)), cp932(text), style, RETURNS[answer]))
        return out

    def window_caption(self, n):
        dialogs = self.case.dialogs
        return self.facts.restore_caption(dialogs[n - 1][0] if n <= len(dialogs) else None)

    def durable_problems(self, code, want):
        dones = {n: (self.facts.program(game)['save'], self.names(game)[1] if key == 'done' else None)
                 for n, (game, key, _) in enumerate(self.case.dialogs) if key in ('done', 'done-missing')}
        return durable_calls.restore_problems(self.trace(), dones) if dones else []

    def shown_saves(self):
        """(game, save's path) of each game the case lays out, for scripts/try."""
        return [(game, self.save_path(game)) for game, _ in self.case.games]


def make_run(session, facts, name, case, exe, savegen, folder):
    """The runner of one case of the program NAME."""
    if name == RESTORE:
        return RestoreRun(session, facts, case, exe, savegen, folder)
    return Run(session, facts, facts.program(name), case, exe, savegen, folder)


def dll_search_problems(calls):
    """Whether the program kept its own folder out of the DLL search before its first dialog:
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32), which the system granted."""
    first = next((i for i, c in enumerate(calls) if c.fn in kit.DIALOG_FUNCTIONS), len(calls))
    if any(c.fn == 'SetDefaultDllDirectories' and [a.number for a in c.args] == [LOAD_LIBRARY_SEARCH_SYSTEM32]
           and c.ret for c in calls[:first]):
        return []
    seen = ['SetDefaultDllDirectories(%s) -> %s' % (','.join('%x' % a.number for a in c.args), c.ret)
            for c in calls if c.fn == 'SetDefaultDllDirectories']
    return ['no SetDefaultDllDirectories(0x%x) granted before the first dialog (traced: %s)' % (
        LOAD_LIBRARY_SEARCH_SYSTEM32, '; '.join(seen) or 'none')]


def cp932(text):
    """What MultiByteToWideChar(932) makes of the program's bytes for this text."""
    return text.encode('cp932').decode('cp932')


def same_text(want, have, cut):
    """Whether a traced text is the wanted one; one Wine cut short, its beginning."""
    return have is not None and (want.startswith(have) if cut else want == have)


def bytes_diff(want, have, limit=6):
    if want is None or have is None:
        return ['expected %s, seen %s' % tuple('nothing' if b is None else '%d bytes' % len(b) for b in (want, have))]
    n = max(len(want), len(have))
    bad = [i for i in range(n) if i >= len(want) or i >= len(have) or want[i] != have[i]]
    out = ['size: expected %d, seen %d' % (len(want), len(have))] if len(want) != len(have) else []
    rows = sorted({i // 16 * 16 for i in bad})
    out.append('%d bytes differ in %d rows of 16; first rows:' % (len(bad), len(rows)))
    for row in rows[:limit]:
        out.append('%08x expected %s' % (row, want[row:row + 16].hex(' ')))
        out.append('%08x seen     %s' % (row, have[row:row + 16].hex(' ')))
    return out


# ---------------------------------------------------------------------------
# scripts/try: one case to watch, as a player would see it.

def flagdump(tool, name, path, out_txt):
    if not os.path.exists(path):
        text = '(no %s)\n' % os.path.basename(path)
    else:
        r = kit.run_tool([tool, name, os.path.basename(path)], cwd=os.path.dirname(path), what='flagdump')
        text = r.stdout.decode('utf-8', 'replace') + r.stderr.decode('utf-8', 'replace')
    with open(out_txt, 'w') as f:
        f.write(text)
    sys.stdout.write(text)


def listing(folder):
    return ' '.join(sorted(os.listdir(folder))) if os.path.isdir(folder) else '(no folder)'


def try_case(args):
    facts = kit.Facts()
    cases = dict(cases_of(facts, args.name, args.lang))
    if args.case not in cases:
        raise kit.SetupError('%s has no case %s under %s: %s' % (args.name, args.case, args.lang, ' '.join(cases)))
    case = cases[args.case]
    display = os.environ.get('DISPLAY')
    person = kit.usable_display(display)
    work = os.path.join(args.work, 'session')
    session = kit.WineSession(work, args.template, args.probe, args.lang, display if person else None)
    os.makedirs(args.out, exist_ok=True)
    run = make_run(session, facts, args.name, case, os.path.join(args.dist, 'i686', args.name + '.EXE'),
                   args.savegen, os.path.join(args.work, 'case'))
    print('== a Windows of its own: %s (LANG=%s)' % (session.prefix, args.lang), flush=True)
    try:
        session.start()
        saves, listings = run.shown_saves(), []

        def flagdumps(when):
            for game, save in saves:
                print('== %s: %s' % (run.windows_path(os.path.dirname(save)), listing(os.path.dirname(save))))
                print('== flagdump %s %s, %s' % (game, os.path.basename(save), when))
                listings.append(os.path.join(args.out, '%s%s.txt' % (when, '' if game == args.name else '-' + game)))
                flagdump(args.flagdump, game, save, listings[-1])

        def show_world():
            ini = os.path.join(session.prefix, 'drive_c', 'windows', facts.ini['file'])
            print('== C:\\windows\\%s (%s)' % (facts.ini['file'], case.ini_encoding if case.ini else
                                                 'a folder' if case.ini_folder else 'none'))
            if case.ini:
                with open(ini, 'rb') as f:
                    data = f.read()
                sys.stdout.write(data.decode(case.ini_encoding).replace('\r\n', '\n'))
            for command in run.other_commands(HOLDER, 'STOP'):
                print('== another program of this Windows, until the run ends: %s' % ' '.join(command[1:]))
            flagdumps('before')
            print('== %s %s: %s' % (args.name, args.case, 'its dialogs are on your display (%s): answer them'
                                   % display if person else 'under Xvfb, its dialogs answered as the case says'),
                  flush=True)

        code, found = run.execute(shots=None if person else args.out, person=person, laid_out=show_world)
        print('== its dialogs')
        for i, call in enumerate(kit.dialog_calls(run.trace()), 1):
            print('   %d. %s [%s] %s' % (i, call.api, call.caption, call.text.replace('\n', '\n      ')))
        print('== exit code: %s' % ('none (it did not end)' if code is None else code))
        flagdumps('after')
        if found:
            print('== not what %s must leave:' % args.case)
            for line in found:
                print('   ' + line.replace('\n', '\n   '))
        else:
            print('== exactly what %s must leave: exit code %d%s and every file as it must be' % (
                args.case, case.exit, '' if person else ', the dialogs it must show'))
            if run.expected_save is not None and run.expected_save != run.before:
                print('   (the save is what a completed run must leave: savegen expect)')
            elif run.before is not None:
                print('   (the save is as it was before the run)')
        if getattr(run, 'shots', None):
            print('== screenshots')
            for shot in run.shots:
                print('   ' + shot)
        print('== flagdump listings: %s' % ', '.join(listings))
        return 1 if found else 0
    finally:
        stuck = session.stop()
        if stuck:
            print('try: processes would not end: %s' % stuck, file=sys.stderr)


# The readmes as a player opens them: in Wine's Notepad, on the Japanese and the
# Western Windows (the latter with the tests' font link), from the release zip.
NOTEPAD_SHOTS = {'README.TXT': 'readme', 'README-EN.TXT': 'readme-en'}


def notepad_shots(zip_path, template, probe, out, work):
    import zipfile
    made = []
    for lang in kit.CODE_PAGES:
        session = kit.WineSession(os.path.join(work, 'notepad-%d' % kit.CODE_PAGES[lang]), template, probe, lang)
        try:
            session.start()
            with zipfile.ZipFile(zip_path) as z:
                for entry in z.infolist():
                    name = entry.filename.split('/')[-1]
                    if name not in NOTEPAD_SHOTS:
                        continue
                    with open(os.path.join(session.prefix, 'drive_c', name), 'wb') as f:
                        f.write(z.read(entry))
                    notepad = subprocess.Popen(['wine', 'notepad', 'C:\\' + name], env=session.env,
                                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL)
                    try:
                        deadline, window = time.monotonic() + T_DIALOG, None
                        while window is None and time.monotonic() < deadline:
                            window = session.visible_window(name)
                            time.sleep(0.2)
                        if window is None:
                            raise kit.SetupError('Notepad showed no window for %s' % name)
                        time.sleep(1)  # let it paint
                        shot = os.path.join(out, '%s-%s.png' % (NOTEPAD_SHOTS[name],
                                                                'ja' if lang == kit.JAPANESE else 'c'))
                        if not session.shot(shot, window):
                            raise kit.SetupError('no screenshot of %s' % name)
                        made.append(shot)
                    finally:
                        kit.end_process(notepad)
        finally:
            session.stop()
    return made


def main(argv):
    for stream in (sys.stdout, sys.stderr):
        stream.reconfigure(encoding='utf-8', errors='backslashreplace')
    if len(argv) == 6 and argv[0] == 'notepad-shots':
        kit.become_subreaper()
        try:
            for shot in notepad_shots(*[os.path.abspath(a) for a in argv[1:]]):
                print(shot)
        except kit.SetupError as e:
            print('notepad-shots: %s' % e, file=sys.stderr)
            return 2
        return 0
    if len(argv) == 2 and argv[0] == 'cases':
        try:
            facts = kit.Facts()
            for lang in kit.CODE_PAGES:
                for name, case in cases_of(facts, argv[1], lang):
                    print(name if lang == kit.JAPANESE else '%s %s' % (name, lang))
        except kit.SetupError as e:
            print(e, file=sys.stderr)
            return 2
        return 0
    parser = argparse.ArgumentParser(description='One Wine case of one program, to watch (scripts/try).')
    parser.add_argument('verb', choices=['try'])
    parser.add_argument('name')
    parser.add_argument('case', nargs='?', default='completed')
    parser.add_argument('lang', nargs='?', default=kit.JAPANESE, choices=list(kit.CODE_PAGES))
    for key in ('dist', 'probe', 'savegen', 'template', 'flagdump', 'out', 'work'):
        parser.add_argument('--' + key, required=True)
    args = parser.parse_args(argv)
    for key in ('dist', 'probe', 'savegen', 'template', 'flagdump', 'out', 'work'):
        setattr(args, key, os.path.abspath(getattr(args, key)))
    kit.become_subreaper()
    for sig in (signal.SIGTERM, signal.SIGHUP):  # the session still ends every process it started
        signal.signal(sig, signal.default_int_handler)
    try:
        kit.check_locale()
        return try_case(args)
    except (kit.SetupError, Skipped) as e:
        print('try: %s' % e, file=sys.stderr)
        return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
