"""The Wine cases as a table: a row is the world before the run, the answers
given, and what must hold afterwards; the games' cases (CASES) and the restore
program's (RESTORE_CASES), and which of them each program runs on each locale."""

import dataclasses
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'release'))
import testkit as kit  # noqa: E402
import package  # noqa: E402  release/package.py: the programs of the release


RESTORE = package.restore_name()  # the program that puts every game's backup back


# ---------------------------------------------------------------------------
# The cases. A row is the world before the run, the answers given, and what must
# hold afterwards. `checked` / `creating` override the outcome for a program with
# a game check / one that creates a missing save.

OK_DONE = (('confirm', 'ok'), ('done', 'ok'))
ASKED = {'ok': (('confirm', 'ok'), ('no-copy', 'ok'), ('done', 'ok')),  # the question when no copy can be kept
         'cancel': (('confirm', 'ok'), ('no-copy', 'cancel')),
         'esc': (('confirm', 'ok'), ('no-copy', 'esc'))}


@dataclasses.dataclass(frozen=True)
class Case:
    ini: bool = True                # TAVILOJP.INI names save_dir (after a decoy section)
    save: bool = True               # save_dir holds a realistic save before the run
    game_exe: bool = True           # a checked game's executable lies in save_dir
    cwd: str = 'decoy'              # where the program starts: 'decoy', 'save' (save_dir) or 'elsewhere' (an
                                    # empty folder, as the unpacked zip's holds no save)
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
    read_only: str = None           # immutable (chattr +i) during the run, which Wine as root opens not: save,
                                    # exe, folder (save_dir, which then takes no new file, its save still written)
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
    overfull: bool = False          # every record of the save's window holds a flag the run keeps: no room


def asked(name, **world):
    """A world where no copy of the save can be kept: the question answered OK (the save
    unlocked without a .bak), Cancel and Esc (the save unchanged), three cases."""
    return {name + ('' if answer == 'ok' else '-' + answer):
            Case(dialogs=dialogs, backup=False, **world) if answer == 'ok' else
            Case(dialogs=dialogs, exit=1, result='unchanged', **world)
            for answer, dialogs in ASKED.items()}


CASES = {
    'completed': Case(),
    'cancel': Case(dialogs=(('confirm', 'cancel'),), exit=1, result='unchanged'),
    'no-ini': Case(ini=False, cwd='save'),
    # No INI value and started from another folder (the unpacked zip's, say): the save there is not found.
    'no-ini-elsewhere': Case(ini=False, cwd='elsewhere', dialogs=(('confirm', 'ok'), ('open', 'ok')), exit=1,
                             result='unchanged', checked=dict(dialogs=(('confirm', 'ok'), ('folder', 'ok')))),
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
    # A dangling link looks absent yet takes the name: the run makes no copy rather than guess, and asks.
    **asked('leftover-dangling-link', leftover='nowhere'),
    'leftover-dangling-link-missing-save': Case(leftover='nowhere', save=False, programs='creating',
                                                dialogs=(('confirm', 'ok'), ('create', 'ok'), ('open', 'ok')),
                                                exit=1, result='absent'),
    **asked('append-only-folder', append_only=True, temporary='copy'),
    **asked('immutable-folder', read_only='folder'),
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
    # A full disk: a copy that finds no room is not made, and the run asks first; answered OK,
    # the write that would extend a short save fails and is put back.
    'full-disk-write': Case(full_disk='write', dialogs=(('confirm', 'ok'), ('no-copy', 'ok'), ('write', 'ok')),
                            exit=1, result='unchanged'),
    **asked('full-disk-copy', full_disk='copy'),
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
    # A window full of flags the run keeps leaves the table no room: stopped before any write, no copy made.
    'no-room': Case(overfull=True, dialogs=(('confirm', 'ok'), ('no-room', 'ok')), exit=1, result='unchanged'),
}

# Also run on a Western Windows (code page 1252), where only the conversion from
# code page 932 keeps the dialogs readable: the completed run, the cancel and the
# failure dialogs every program can show there; and what only that code page shows.
WESTERN_CASES = ('completed', 'cancel', 'missing-save', 'missing-game', 'too-long-dir', 'sjis-dir-fails',
                 'utf16-ini-fullwidth', 'ini-held', 'ini-folder') + tuple(
    name + suffix for name in ('full-disk-copy', 'append-only-folder', 'leftover-dangling-link', 'immutable-folder')
    for suffix in ('', '-cancel', '-esc'))

DECOY_DIR = 'C:\\decoy'
ELSEWHERE_DIR = 'C:\\unpacked'  # a folder that holds no file of any game, and must stay empty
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
                                 # longer (the backup's bytes and one more), over-limit (a byte longer
                                 # than the copy limit), None (missing)
    backup: str = 'played'       # NAME.bak: played (the save before the unlock), unlocked (an unlock's
                                 # copy of a save it made itself, already unlocked), over-limit, None
    kept: int = 0                # NAME.k01 ... NAME.kN there before the run, other files' bytes
    kept_links: bool = False     # those names dangling links instead, which Wine hides yet a rename refuses
    game_exe: bool = True        # a checked game's executable lies there
    running: bool = False        # the game runs from there: holder.exe as its executable (GAME_EXE
                                 # for a game that has no check)
    after: str = 'unchanged'     # put-back (the backup's bytes at the save's name, the save kept as the
                                 # first free NAME.kNN), made (the save made from the backup), kept
                                 # (the save kept, not replaced), put-back-rewritten (as put-back, the
                                 # save kept as the unlocker beside left it), unchanged
    temporary: str = None        # NAME.tmp the run made and could not remove, holding: save, backup
    read_only: bool = False      # the save immutable (chattr +i) during the run
    append_only: bool = False    # the folder refuses removal and renaming away (chattr +a) during the run
    held: str = None             # another program holds it open, sharing nothing: save, backup; or
                                 # save-shared: the save, sharing read and write as the C runtime does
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
    cwd: str = 'decoy'           # where it starts: the decoy, a game's folder (its name) or 'elsewhere'
    ini_value: str = None        # SaveDir as the INI gives it for every game, where not its folder
    japanese: bool = True        # run on the Japanese Windows
    western: bool = True         # run on the Western one (code page 1252)
    # Another program started once RESTORE.EXE shows its first dialog: a game's unlocker or a
    # second RESTORE.EXE, whose dialogs ((game, key, answer), the unlocker's keys those of
    # [texts]) are answered before any more of the first's, and its exit code.
    beside: str = None
    beside_dialogs: tuple = ()
    beside_exit: int = 0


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
    'kept-name-dangling-link': RestoreCase(games=(('RAGO2CG', F(kept=1, kept_links=True, after='put-back')),),
                                           dialogs=put_back('RAGO2CG')),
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
    # Open in another program as the unlockers open it: read and kept, never replaced.
    'save-open-elsewhere': RestoreCase(games=(('RAGO2CG', F(held='save-shared', after='kept')),),
                                       dialogs=(('RAGO2CG', 'confirm', 'ok'), ('RAGO2CG', 'not-put-back', 'ok')), exit=1),
    'backup-in-use': RestoreCase(games=(('RAGO2CG', F(held='backup')),), dialogs=(('RAGO2CG', 'backup', 'ok'),),
                                 exit=1),
    'backup-over-limit': RestoreCase(games=(('PLORIXCG', F(backup='over-limit')),),
                                     dialogs=(('PLORIXCG', 'backup', 'ok'),), exit=1),
    # The backup holds what the unlock copied: a save it had made itself, already unlocked.
    # A save of the backup's bytes and one more is not the backup.
    'longer-save': RestoreCase(games=(('RAGO2CG', F(save='longer', after='put-back')),), dialogs=put_back('RAGO2CG')),
    # Beside another of these programs, ordered by when each dialog is answered: the unlocker's
    # run while the offer is open is what is kept; a second restore's finished put-back leaves
    # the first nothing to do and no copy to keep.
    'unlocker-beside': RestoreCase(games=(('PLORIXCG', F(save='longer', after='put-back-rewritten')),),
                                   dialogs=put_back('PLORIXCG'), beside='PLORIXCG',
                                   beside_dialogs=(('PLORIXCG', 'confirm', 'ok'), ('PLORIXCG', 'done', 'ok'))),
    'restore-beside': RestoreCase(games=(('PLORIXCG', F(after='put-back')),),
                                  dialogs=(('PLORIXCG', 'confirm', 'ok'), ('PLORIXCG', 'same', 'ok')),
                                  beside=RESTORE, beside_dialogs=put_back('PLORIXCG')),
    'unlocked-backup': RestoreCase(games=(('RAGO2CG', F(backup='unlocked', after='put-back')),),
                                   dialogs=put_back('RAGO2CG')),
    # An INI that is there but will not be read: one dialog, no file touched, not even the decoy's.
    'ini-held': RestoreCase(games=(('RAGO2CG', F()),), held_ini=True, dialogs=((None, 'ini', 'ok'),), exit=1),
    'ini-folder': RestoreCase(games=(('RAGO2CG', F()),), ini=False, ini_folder=True, dialogs=((None, 'ini', 'ok'),),
                              exit=1),
    # No INI: every game looks in the current folder, where only RAGO2CG's files are.
    'no-ini': RestoreCase(games=(('RAGO2CG', F(after='put-back')),), ini=False, cwd='RAGO2CG',
                          dialogs=put_back('RAGO2CG')),
    # No INI and started from another folder (the unpacked zip's, say): no backup found there.
    'no-ini-elsewhere': RestoreCase(games=(('RAGO2CG', F()),), ini=False, cwd='elsewhere',
                                    dialogs=((None, 'no-backup', 'ok'),), exit=1),
    # "SaveDir=" names the drive's root folder for every game, where no backup lies.
    'empty-save-dir': RestoreCase(games=(('RAGO2CG', F()),), ini_value='', dialogs=((None, 'no-backup', 'ok'),),
                                  exit=1),
    # UTF-8 without a mark reads as code page 932: its bytes name another folder, which is not there.
    'utf8-ini-no-mark': RestoreCase(games=(('RAGO2CG', F()),), save_dir='C:\\ゲーム\\表示ソフト\\{name}',
                                    ini_encoding='utf-8', dialogs=((None, 'no-backup', 'ok'),), exit=1, western=False),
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
