"""The players' readmes followed step by step under Wine, as a player of each
kind reads them: the journeys. Each step of a readme's step lists that a
player walks is a row here with the text it follows, in Japanese and in
English, and what the journey does for it; tests/release/readme_steps_test.py
fails when a readme's step list no longer reads as recorded here, so a changed
step is walked anew. A journey runs in a copy of the Japanese template prefix,
which is made under the Japanese locale as the readmes' Wine recipe makes one
(tests/journey/wine_recipe.py makes one from nothing, by the readme's own
commands), and walks:
  the zip unpacked, "How to use", the check, "How to go back" with RESTORE.EXE,
  "How to undo a restore", "Going back by hand", and the unlock again;
for the player whose TAVILOJP.INI names a SaveDir for the game (with-savedir)
and the one whose does not (without-savedir), every file compared byte for
byte after each step, a picture of every dialog kept in the journey's folder."""

import collections
import dataclasses
import os
import shutil
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, '..', 'e2e'), os.path.join(HERE, '..', 'support')]
import testkit as kit  # noqa: E402
import case_run  # noqa: E402
from case_table import CASES, EXE_BYTES, RESTORE, Folder, RestoreCase, put_back  # noqa: E402
from case_verdict import bytes_diff, dll_search_problems  # noqa: E402
import readme_steps  # noqa: E402
from readme_steps import README_EN, README_JA, WINE_SECTION  # noqa: E402

Step = collections.namedtuple('Step', 'do ja en')  # what the journey does, the step's text in each readme

# Each step list a journey walks: its heading (and subheading) in each readme.
LISTS = {
    'use': {README_JA: ('■ 使い方', None), README_EN: ('== How to use', None)},
    'check': {README_JA: ('■ 結果の確かめ方', None), README_EN: ('== Checking the result', None)},
    'back': {README_JA: ('■ 元に戻し方', None), README_EN: ('== How to go back', None)},
    'undo': {README_JA: ('■ 元に戻し方', '戻したのを取り消すには'), README_EN: ('== How to go back', 'How to undo a restore')},
    'by-hand': {README_JA: ('■ 元に戻し方', '手で戻すとき(RESTORE.EXE を使えないとき)'),
                README_EN: ('== How to go back', 'Going back by hand (when RESTORE.EXE cannot run)')},
}
# The step lists no journey walks, and why.
NOT_WALKED = {
    ('■ セーブファイルのフォルダ', None): 'how the programs find the folder: rules, no steps',
    ('== The save folder', None): 'how the programs find the folder: rules, no steps',
    ('■ Program Files の下にあるゲーム', None): 'Windows only: VirtualStore',
    ('== Games under Program Files', None): 'Windows only: VirtualStore',
    (WINE_SECTION[README_JA], None): 'the Wine recipe: wine_recipe.py walks it from nothing',
    (WINE_SECTION[README_EN], None): 'the Wine recipe: wine_recipe.py walks it from nothing',
}

STEPS = {
    'use': (
        Step('unpack',
             'ダウンロードした zip を、先にすべて展開します(エクスプローラーで zip を右クリックし「すべて展開」)。zip を開いたまま中のプログラムをダブルクリックしないでください。展開すると flag-unlock-@VERSION@ というフォルダが一つでき、その中にすべてのファイルが入っています。',
             'Unpack the whole zip first (in Explorer, right-click the zip and choose "Extract All"). Do not start a program by double-clicking it inside the opened zip. Unpacking gives one folder, flag-unlock-@VERSION@, which holds all the files.'),
        Step('close-game',
             'ゲームを終了します。',
             'Close the game.'),
        Step('start-unlocker',
             'SaveDir がある場合: 展開したフォルダ(flag-unlock-@VERSION@)にある、そのゲームのプログラム(上の表)をダブルクリックします。SaveDir が無い場合: そのゲームのプログラム(上の表)を、セーブファイルのフォルダにコピーし、コピーしたほうをダブルクリックします。',
             "With SaveDir: double-click the game's program (table above) in the unpacked folder (flag-unlock-@VERSION@). Without SaveDir: copy the game's program (table above) into the save folder, and double-click the copy."),
        Step('answer',
             '「【おまけ】を１００％に改造しても宜しいですか？」で [OK] を押します。書き換えが終わると「【おまけ】を１００％に改造しました。」が出るので、[OK] で閉じます。[キャンセル](または Esc キー)では、何も変えずに終わります。',
             'At "【おまけ】を１００％に改造しても宜しいですか？" click [OK]. Once the save is rewritten, "【おまけ】を１００％に改造しました。" appears: close it with [OK]. [Cancel] (キャンセル) or the Esc key ends the program and changes nothing.'),
        Step('delete-copy',
             'SaveDir が無い場合: 3. でセーブファイルのフォルダにコピーしたプログラムを消します。',
             'Without SaveDir: delete the program you copied into the save folder in step 3.'),
        Step('check',
             '下の「結果の確かめ方」のとおり確かめます。',
             'Check the result, as "Checking the result" below says.'),
    ),
    'check': (
        Step('see-backup',
             'セーブファイルのフォルダをエクスプローラーで開き、セーブファイルと同じ名前で拡張子が .bak のファイル(たとえば rag2con.bak)があるか見ます(拡張子は、下の「拡張子の表示のしかた」のとおり表示させます)。最初に改造したあとには、これがあるはずです。',
             'Open the save folder in Explorer and look for a file with the save file\'s name and the extension .bak (rag2con.bak, say; make Explorer show extensions as "How to show file extensions" below says). After the first unlock it should be there.'),
        Step('see-extras',
             'ゲームを起動して、おまけが１００％になっているか見ます。',
             'Start the game and see that the extras are at 100 %.'),
    ),
    'back': (
        Step('close-game',
             'ゲームを終了します。',
             'Close the game.'),
        Step('start-restore',
             'SaveDir がある場合: 展開したフォルダ(flag-unlock-@VERSION@)にあるRESTORE.EXE をダブルクリックします。SaveDir が無い場合: RESTORE.EXE を、セーブファイルのフォルダにコピーし、コピーしたほうをダブルクリックします。',
             'With SaveDir: double-click RESTORE.EXE in the unpacked folder (flag-unlock-@VERSION@). Without SaveDir: copy RESTORE.EXE into the save folder, and double-click the copy.'),
        Step('answer',
             '.bak があるゲームごとに、確認のメッセージ(下の「RESTORE.EXE のメッセージ」の最初のもの)が出ます。[OK] を押すと、そのゲームのセーブファイルを戻し、完了のメッセージが出るので、[OK] で閉じます。戻さないゲームは、[キャンセル](または Esc キー)を押すと、何も変えずに次のゲームに進みます。',
             'For each game with a .bak, a confirmation appears (the first of "The dialogs of RESTORE.EXE" below). [OK] puts that game\'s save file back, then the closing dialog appears: close it with [OK]. For a game you do not want back, [Cancel] (or the Esc key) changes nothing of that game and goes on to the next game.'),
        Step('delete-copy',
             'SaveDir が無い場合: 2. でセーブファイルのフォルダにコピーした RESTORE.EXEを消します。',
             'Without SaveDir: delete the RESTORE.EXE you copied into the save folder in step 2.'),
        Step('see-game',
             'ゲームを起動して確かめます。',
             'Start the game and check.'),
    ),
    'undo': (
        Step('close-game',
             'ゲームを終了します。',
             'Close the game.'),
        Step('show-extensions',
             '拡張子を表示させます(下の「拡張子の表示のしかた」)。',
             'Show file extensions (see "How to show file extensions" below).'),
        Step('rename-save-to-old',
             '戻したセーブファイル(rag2con.sav)の名前を、別の名前(rag2con.old)に変えます。',
             'Rename the save file that was put back (rag2con.sav) to another name (rag2con.old).'),
        Step('rename-kept-to-save',
             '残したコピー(rag2con.k01)の名前を、セーブファイルの名前(rag2con.sav)に変えます。',
             "Rename the kept copy (rag2con.k01) to the save file's name (rag2con.sav)."),
        Step('delete-old',
             'ゲームを起動して確かめたら、3. のファイルは消してかまいません。',
             'Once you have started the game and checked it, you may delete the file of step 3.'),
    ),
    'by-hand': (
        Step('close-game',
             'ゲームを終了します。',
             'Close the game.'),
        Step('show-extensions',
             '拡張子を表示させます(下の「拡張子の表示のしかた」)。表示させないまま名前を変えると、たとえば rag2con.old.sav のような名前になってしまい、うまく戻せません。',
             'Show file extensions (see "How to show file extensions" below). If you rename files while extensions are hidden, you get names such as rag2con.old.sav, and going back does not work.'),
        Step('see-backup',
             '.bak があることを確かめます(上の「結果の確かめ方」の 1.)。',
             'Check that the .bak is there (step 1 of "Checking the result" above).'),
        Step('rename-save-to-old',
             '書き換えたセーブファイル(たとえば rag2con.sav)の名前を、別の名前(たとえばrag2con.old)に変えます。',
             'Rename the rewritten save file (for example rag2con.sav) to another name (for example rag2con.old).'),
        Step('copy-backup-to-save',
             '.bak のファイル(rag2con.bak)をコピーし、コピーの名前を元の名前(rag2con.sav)に変えます。.bak はそのまま残ります。',
             'Copy the .bak (rag2con.bak) and rename the copy to the original name (rag2con.sav). The .bak stays as it is.'),
        Step('delete-old',
             'ゲームを起動して確かめたら、4. のファイルは消してかまいません。',
             'Once you have started the game and checked it, you may delete the file of step 4.'),
    ),
}

# How "How to use" tells the two kinds of player apart, which the journey's choice of folder follows.
KIND_RULE = {
    'ja': ('はじめに、どちらの場合かを確かめます。Windows フォルダ(ふつうは C:\\Windows。Wine では下の「Wine で使うとき」)にある TAVILOJP.INI をメモ帳で開き、そのゲームのセクション(上の表。たとえば [RAGOMINA2])に、SaveDir= のあとにフォルダの書いてある行があるか見ます。\n'
           '・ある: 「SaveDir がある場合」です。そのフォルダが、セーブファイルのフォルダです。\n'
           '・無い(その行もセクションも無い、TAVILOJP.INI が無い): 「SaveDir が無い場合」です。セーブファイル(上の表の名前)があるフォルダ、ふつうはゲームをインストールしたフォルダが、セーブファイルのフォルダです。\n'
           '(SaveDir= のあとに何も無いときは、下の「セーブフォルダが違うとき」の C です。)'),
    'en': ('First find out which case is yours. Open TAVILOJP.INI in the Windows folder (usually C:\\Windows; under Wine, see "Using the programs under Wine" below) in Notepad, and look in the game\'s section (table above; [RAGOMINA2], say) for a line that names a folder after SaveDir=.\n'
           '- There is one: "with SaveDir" is your case. That folder is the save folder.\n'
           '- There is none (no such line, no such section, or no TAVILOJP.INI): "without SaveDir" is your case. The save folder is the folder that holds the save file (its name is in the table above), usually the folder the game was installed in.\n'
           '(If nothing follows SaveDir=, see C under "When the save folder is not the game\'s" below.)'),
}

# A journey's steps in the order a player takes them: each list whole, then, as
# "How to go back" ends, the unlock again from step 2 of "How to use", and the check.
PLAN = ([('use', n) for n in range(1, 7)] + [('check', n) for n in (1, 2)] + [('back', n) for n in range(1, 6)] +
        [('undo', n) for n in range(1, 6)] + [('by-hand', n) for n in range(1, 7)] +
        [('use', n) for n in range(2, 7)] + [('check', 1)])

KINDS = ('with-savedir', 'without-savedir')
# The journeys: each readme's language for each kind of player, each with a game of its own.
JOURNEYS = {
    ('ja', 'with-savedir'): 'RAGO2CG',
    ('ja', 'without-savedir'): 'RAGO2CG',
    ('en', 'with-savedir'): 'NUBICG',
    ('en', 'without-savedir'): 'RAGOCG',
}
README = {'ja': README_JA, 'en': README_EN}
GAMES_DIR = 'C:\\GAMES\\{name}'
ROOT = os.path.join(HERE, '..', '..')


def journey_id(lang, kind):
    return '%s-%s' % (lang, kind)


def readme_line(text, step_text, n):
    """The line of the readme on which step N with this text begins (1 counts the first)."""
    lines = text.replace('\r\n', '\n').split('\n')
    head = step_text[:12]
    for i, line in enumerate(lines, 1):
        if line.startswith('%d. %s' % (n, head)):
            return i
    return None


class Journey:
    """One player's way through a readme, in a Wine session: the world as the game left it, each step done as
    written, and after each every file of the unpacked folder and the save folder against what it must hold."""

    def __init__(self, session, facts, lang, kind, zip_path, savegen, out):
        self.session, self.facts, self.lang, self.kind = session, facts, lang, kind
        self.game = JOURNEYS[(lang, kind)]
        self.p = facts.program(self.game)
        self.zip_path, self.savegen, self.out = zip_path, savegen, out
        self.readme = README[lang]
        with open(os.path.join(ROOT, 'docs', self.readme), encoding='utf-8') as f:
            self.text = f.read()
        self.log, self.problems, self.runs = [], [], 0

    # The world before the journey: the game installed in the prefix, its save played.
    def lay_out(self):
        s, p = self.session, self.p
        shutil.rmtree(self.out, ignore_errors=True)
        self.scratch = os.path.join(self.out, 'scratch')
        os.makedirs(self.scratch)
        self.save_dir = s.unix(GAMES_DIR.format(name=self.game))
        shutil.rmtree(os.path.dirname(self.save_dir), ignore_errors=True)
        os.makedirs(self.save_dir)
        self.played = kit.savegen_file(self.savegen, self.game, 'realistic', self.scratch)
        self.unlocked = self.expect(self.played)
        self.want = {self.save_dir: {p['save']: self.played}}
        if p['exe']:
            self.want[self.save_dir][p['exe']] = EXE_BYTES
        for name, data in self.want[self.save_dir].items():
            with open(os.path.join(self.save_dir, name), 'wb') as f:
                f.write(data)
        # The game's INI names its folder for one kind of player and not for the other.
        key = self.facts.ini['key'] if self.kind == 'with-savedir' else 'Path'
        ini = '[%s]\r\n%s=%s\r\n' % (p['section'], key, GAMES_DIR.format(name=self.game))
        with open(os.path.join(s.prefix, 'drive_c', 'windows', self.facts.ini['file']), 'wb') as f:
            f.write(ini.encode('cp932'))
        self.downloads = os.path.join(self.out, 'Downloads')
        os.makedirs(self.downloads)
        shutil.copy(self.zip_path, self.downloads)

    def expect(self, before):
        path = os.path.join(self.scratch, 'before-%d.sav' % len(os.listdir(self.scratch)))
        with open(path, 'wb') as f:
            f.write(before)
        return kit.savegen_file(self.savegen, self.game, 'expect', self.scratch, path)

    def walk(self):
        self.lay_out()
        steps = {key: dict(zip(range(1, len(rows) + 1), rows)) for key, rows in STEPS.items()}
        for n, (key, number) in enumerate(PLAN, 1):
            step = steps[key][number]
            text = step.ja if self.lang == 'ja' else step.en
            where = '%s line %s' % ('README.TXT' if self.lang == 'ja' else 'README-EN.TXT',
                                    readme_line(self.text, text, number))
            label = '%02d %s %d (%s)' % (n, key, number, where)
            self.log.append('%s: %s' % (label, text))
            before = len(self.problems)
            getattr(self, 'do_' + step.do.replace('-', '_'))(label)
            self.problems += ['%s: %s' % (label, d) for d in self.differences()]
            if len(self.problems) > before:
                break  # a step gone wrong leaves the world the next step expects unmade
        with open(os.path.join(self.out, 'journey.log'), 'w', encoding='utf-8') as f:
            f.write('\n'.join(self.log + ['', 'problems:'] + self.problems) + '\n')
        return self.problems

    def differences(self):
        found = []
        for folder, files in self.want.items():
            have = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
            if have != sorted(files):
                found.append('%s holds %s, expected %s' % (folder, have, sorted(files)))
            for name in sorted(set(have) & set(files)):
                if files[name] is None:  # a folder
                    continue
                with open(os.path.join(folder, name), 'rb') as f:
                    data = f.read()
                if data != files[name]:
                    found.append('\n  '.join(['%s/%s differs:' % (folder, name)] + bytes_diff(files[name], data)))
        return found

    # -----------------------------------------------------------------------
    # What each step does, as the readme says it

    def do_unpack(self, label):
        with zipfile.ZipFile(os.path.join(self.downloads, os.path.basename(self.zip_path))) as z:
            z.extractall(self.downloads)
            top = z.infolist()[0].filename.rstrip('/')
            folders = {}  # each folder of the unpacked tree: {name: bytes, or None for a folder}
            for e in z.infolist():
                if e.is_dir():
                    continue
                *inner, name = e.filename.split('/')
                for depth in range(1, len(inner)):
                    folders.setdefault('/'.join(inner[:depth]), {})[inner[depth]] = None
                folders.setdefault('/'.join(inner), {})[name] = z.read(e)
        self.unpacked = os.path.join(self.downloads, top)
        for inner, files in folders.items():
            self.want[os.path.join(self.downloads, *inner.split('/'))] = files
        self.want[self.downloads] = {os.path.basename(self.zip_path): open(self.zip_path, 'rb').read(), top: None}

    def do_close_game(self, label):
        pass  # the journey's game never runs: the world holds no process of it

    def kind_from_ini(self):
        """As KIND_RULE says: the game's section names a folder after SaveDir=, or not."""
        path = os.path.join(self.session.prefix, 'drive_c', 'windows', self.facts.ini['file'])
        section, names = None, False
        with open(path, encoding='cp932') as f:
            for line in f.read().splitlines():
                if line.startswith('['):
                    section = line.strip('[] ')
                elif section == self.p['section'] and line.startswith(self.facts.ini['key'] + '=') and line[8:].strip():
                    names = True
        return 'with-savedir' if names else 'without-savedir'

    def start_from(self, program):
        """Where the readme has this player double-click PROGRAM: the unpacked folder, or a copy in the save folder."""
        kind = self.kind_from_ini()
        if kind != self.kind:
            self.problems.append('the INI reads as %s, the journey is %s' % (kind, self.kind))
        exe = program + '.EXE'
        if kind == 'with-savedir':
            return self.unpacked, os.path.join(self.unpacked, exe)
        shutil.copy(os.path.join(self.unpacked, exe), self.save_dir)
        self.want[self.save_dir][exe] = self.want[self.unpacked][exe]
        return self.save_dir, os.path.join(self.save_dir, exe)

    def do_start_unlocker(self, label):
        self.pending = (self.game,) + self.start_from(self.game)

    def do_start_restore(self, label):
        self.pending = (RESTORE,) + self.start_from(RESTORE)

    def do_answer(self, label):
        """The dialogs answered as the step says: [OK] at the confirmation, [OK] at the closing dialog."""
        program, cwd, exe = self.pending
        self.runs += 1
        folder = os.path.join(self.out, '%02d-%s' % (self.runs, program))
        if program == RESTORE:
            case = RestoreCase(games=((self.game, Folder()),), dialogs=put_back(self.game))
            run = case_run.RestoreRun(self.session, self.facts, case, exe, self.savegen, folder)
        else:
            case = CASES['completed']
            run = case_run.Run(self.session, self.facts, self.p, case, exe, self.savegen, folder)
        run.cwd = cwd

        def attempt():
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            return run.drive(shots=folder)

        code = kit.retry_failed_starts(attempt)
        found = run.dialog_mismatches(code) + dll_search_problems(kit.relay_calls(run.trace()))
        if code != case.exit:
            found.append('exit code %s, expected %d' % (code, case.exit))
        if len(run.shots) != len(case.dialogs):
            found.append('%d pictures of %d dialogs' % (len(run.shots), len(case.dialogs)))
        self.problems += ['%s: %s' % (label, f) for f in found]
        self.log.append('  %s started in %s: exit %s, pictures %s' % (
            os.path.basename(exe), cwd, code, ' '.join(os.path.relpath(s, self.out) for s in run.shots)))
        files, save, bak = self.want[self.save_dir], self.p['save'], kit.swap_extension(self.p['save'], '.bak')
        if program == RESTORE:
            kept = kit.swap_extension(save, self.facts.kept_extensions()[0])
            files[kept], files[save] = files[save], files[bak]
        else:
            files.setdefault(bak, files[save])
            files[save] = self.expect(files[save])

    def do_delete_copy(self, label):
        if self.kind == 'without-savedir':
            exe = self.pending[0] + '.EXE'
            os.remove(os.path.join(self.save_dir, exe))
            del self.want[self.save_dir][exe]

    def do_check(self, label):
        pass  # "Checking the result" follows

    def do_see_backup(self, label):
        bak = kit.swap_extension(self.p['save'], '.bak')
        path = os.path.join(self.save_dir, bak)
        if not os.path.isfile(path) or open(path, 'rb').read() != self.played:
            self.problems.append('no %s beside the save holding the save as it was before the first unlock' % bak)

    def do_see_extras(self, label):
        """What the game shows: every flag of its table set, the others kept (the save an unlock gives)."""
        if open(os.path.join(self.save_dir, self.p['save']), 'rb').read() != self.unlocked:
            self.problems.append('the save is not the unlocked one')

    def do_see_game(self, label):
        """After a restore the game finds the save as it was before the first unlock."""
        if open(os.path.join(self.save_dir, self.p['save']), 'rb').read() != self.played:
            self.problems.append('the save is not the one from before the unlock')

    def do_show_extensions(self, label):
        pass  # a Linux file manager and shell show them already

    def rename(self, old, new):
        os.rename(os.path.join(self.save_dir, old), os.path.join(self.save_dir, new))
        files = self.want[self.save_dir]
        files[new] = files.pop(old)

    def old_name(self):
        return kit.swap_extension(self.p['save'], '.old')

    def do_rename_save_to_old(self, label):
        self.rename(self.p['save'], self.old_name())

    def do_rename_kept_to_save(self, label):
        self.rename(kit.swap_extension(self.p['save'], self.facts.kept_extensions()[0]), self.p['save'])

    def do_delete_old(self, label):
        os.remove(os.path.join(self.save_dir, self.old_name()))
        del self.want[self.save_dir][self.old_name()]

    def do_copy_backup_to_save(self, label):
        bak = kit.swap_extension(self.p['save'], '.bak')
        shutil.copy(os.path.join(self.save_dir, bak), os.path.join(self.save_dir, self.p['save']))
        self.want[self.save_dir][self.p['save']] = self.want[self.save_dir][bak]
