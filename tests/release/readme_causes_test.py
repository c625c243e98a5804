"""The players' readmes held like code: every sentence of a dialog entry's
meaning in 困ったとき and "When something goes wrong", and every cause it gives
(an item of its own, or a letter of the causes of a wrong save folder, which
stand once under "セーブフォルダが違うとき" / "When the save folder is not the
game's"), is shown by a Wine case of the programs that show that dialog, held
by a named native test, or on the closed list of what only Windows shows; and
every dialog text a readme quotes is one the programs show, byte for byte, on
one line of the readme (a text of several lines on as many, each line of the
dialog on one line of the readme). The same for RESTORE.EXE, whose dialogs each
have their entry.

  /usr/bin/python3 -m pytest tests/release/readme_causes_test.py
"""

import collections
import os
import re
import subprocess
import sys

import pytest

import testkit

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'e2e'))
import wine_e2e  # noqa: E402

Wine = collections.namedtuple('Wine', 'case')        # a case of wine_e2e.CASES (scripts/try NAME CASE)
Native = collections.namedtuple('Native', 'test')    # a GoogleTest test of unlock-tests
Windows = collections.namedtuple('Windows', 'what')  # one of WINDOWS_ONLY
# What Wine cannot show: it has no file virtualization, no elevation, no
# SmartScreen or virus scanner, none of Windows' locale menus.
WINDOWS_ONLY = ('VirtualStore', 'Run as administrator', 'SmartScreen and virus scanners', 'system-locale menus')


# A row: the dialog (its key in the facts' [texts]; 'create' for the create
# failure, whose text names each program's save; restore-KEY for a text of
# RESTORE.EXE, [restore] KEY), the words that find the
# cause's item in the Japanese and in the English readme, and what holds it. An
# item that points to the causes of a wrong save folder ("A, B, C" under
# "When the save folder is not the game's") is a row for each letter, its words
# 'folder:LETTER'. A new program's dialogs are rows like these.
B = 'Cases/RestoreBeside.DialogsExitAndFiles/'  # the restore beside another program
CAUSES = [
    # 「【おまけ】を１００％に改造しました。」, when the extras are not at 100 %
    ('done', 'ゲームが起動したままだった', 'The game was still running', Wine('game-running')),
    ('done', 'folder:B', 'folder:B', Native('Cases/RunRow.DialogsExitAndFile/SaveDir_names_the_folder')),
    ('done', 'folder:H', 'folder:H', Windows('Run as administrator')),
    # 「バックアップ（.bak）を作れませんでした。…」
    ('no-copy', 'ディスクの空き', 'free space', Wine('full-disk-copy')),
    ('no-copy', '名前を変えられない', 'does not let a new file be renamed', Wine('append-only-folder')),
    ('no-copy', '一時ファイルの名前', 'temporary name', Wine('leftover-dangling-link')),
    ('no-copy', '1 MiB', '1 MiB', Native('BackupRuns.CaseTable')),
    # 「作業領域の確保に失敗しました。」
    ('no-work-area', 'メモリが足りない', 'Not enough memory',
     Native('Cases/RunRow.DialogsExitAndFile/first_buffer_not_available')),
    # 「フォルダの確認に失敗しました。」
    ('folder', 'ゲームが起動している', 'The game is running', Wine('game-running')),
    ('folder', 'folder:A', 'folder:A', Wine('no-ini-elsewhere')),
    ('folder', 'folder:B', 'folder:B', Wine('missing-game')),
    ('folder', 'folder:C', 'folder:C', Wine('empty-save-dir')),
    ('folder', 'folder:D', 'folder:D', Wine('sjis-dir-fails')),
    ('folder', 'folder:E', 'folder:E', Wine('utf16-ini-cafe')),
    ('folder', 'folder:F', 'folder:F', Wine('utf8-ini-no-mark')),
    ('folder', 'folder:G', 'folder:G', Wine('ini-held')),
    ('folder', 'Program Files の下にある', 'under Program Files', Windows('VirtualStore')),
    ('folder', '読み取り専用', 'read-only', Wine('game-exe-read-only')),
    ('folder', 'ほかのプログラムがゲーム本体を使っている', "is using the game's .EXE", Wine('game-exe-in-use')),
    # 「"ragocon.sav"の作成に失敗しました。」 and the others'
    ('create', '読み取り専用', 'read-only', Wine('read-only-save')),
    ('create', 'ほかのプログラム', 'is using it', Wine('save-in-use')),
    ('create', '名前を変えられない', 'does not let a new file be renamed', Wine('append-only-folder-missing-save')),
    ('create', 'ディスクの空きが無い', 'the disk is full', Wine('full-disk-missing-save')),
    ('create', '一時ファイルの名前', 'temporary names', Native('BackupRuns.CaseTable')),
    # 「ファイルのオープンに失敗しました。」
    ('open', 'folder:A', 'folder:A', Wine('no-ini-elsewhere')),
    ('open', 'folder:B', 'folder:B', Wine('missing-save')),
    ('open', 'folder:C', 'folder:C', Wine('empty-save-dir')),
    ('open', 'folder:D', 'folder:D', Wine('sjis-dir-fails')),
    ('open', 'folder:E', 'folder:E', Wine('utf16-ini-cafe')),
    ('open', 'folder:F', 'folder:F', Wine('utf8-ini-no-mark')),
    ('open', 'folder:G', 'folder:G', Wine('ini-held')),
    ('open', 'folder:H', 'folder:H', Windows('Run as administrator')),
    ('open', 'まだ一度も遊んでいない', 'never been played', Wine('missing-save')),
    ('open', '読み取り専用', 'read-only', Wine('read-only-save')),
    ('open', 'セーブファイルを使っていて', 'is using the save file', Wine('save-in-use')),
    # 「ファイルの読み込みに失敗しました。」
    ('read', '傷み', 'damaged disk', Native('Cases/RunRow.DialogsExitAndFile/read_fails')),
    ('read', 'ウイルス対策ソフト', 'virus scanner', Windows('SmartScreen and virus scanners')),
    # 「ファイルの書き込みに失敗しました。」
    ('write', 'ディスクの空きが無い', 'full disk', Wine('full-disk-write')),
    ('write', 'ディスクの傷み', 'damaged disk', Native('Cases/RunRow.DialogsExitAndFile/write_fails')),
    ('write', 'ウイルス対策ソフト', 'virus scanner', Windows('SmartScreen and virus scanners')),
    # 「フラグの空きが足りないため、改造を中止しました。」
    ('no-room', 'ほかの版', 'another edition',
     Native('Cases/RunRow.DialogsExitAndFile/more_flags_to_keep_than_free_rows_nothing_written')),

    # RESTORE.EXE. 「セーブデータを元に戻しました。…」, when the game does not show the backup's save
    ('restore-done', 'ゲームが起動したままだった', 'The game was still running', Wine('game-running')),
    ('restore-done', 'すでに改造したあと', 'already unlocked', Wine('unlocked-backup')),
    ('restore-done', 'folder:H', 'folder:H', Windows('Run as administrator')),
    # 「バックアップが見つかりませんでした。」
    ('restore-no-backup', 'folder:A', 'folder:A', Wine('no-ini-elsewhere')),
    ('restore-no-backup', '.bak がまだ無い', 'no .bak yet', Wine('no-backup')),
    ('restore-no-backup', 'folder:B', 'folder:B', Native('Cases/RestoreRow.DialogsExitAndFiles/no_backup_anywhere')),
    ('restore-no-backup', 'folder:C', 'folder:C', Wine('empty-save-dir')),
    ('restore-no-backup', 'folder:D', 'folder:D', Wine('locale-changed')),
    ('restore-no-backup', 'folder:E', 'folder:E',
     Native('Cases/RestoreRow.DialogsExitAndFiles/a_folder_no_path_can_name_holds_no_backup')),
    ('restore-no-backup', 'folder:F', 'folder:F', Wine('utf8-ini-no-mark')),
    ('restore-no-backup', 'folder:H', 'folder:H', Windows('Run as administrator')),
    # 「"TAVILOJP.INI"の読み込みに失敗しました。」
    ('restore-ini', 'ほかのプログラムが開いたまま', 'keeps it open', Wine('ini-held')),
    ('restore-ini', '名前のフォルダがある', 'is named TAVILOJP.INI', Wine('ini-folder')),
    # 「バックアップ"rag2con.bak"の読み込みに失敗しました。」
    ('restore-backup', '1 MiB', '1 MiB', Wine('backup-over-limit')),
    ('restore-backup', 'ほかのプログラム', 'Another program', Wine('backup-in-use')),
    ('restore-backup', 'フォルダになっている', 'has the name of the .bak', Native('Cases/RestoreRow.DialogsExitAndFiles/the_backup_a_folder')),
    ('restore-backup', '傷み', 'damaged disk', Native('Programs/RestoreSweep.EveryCallFailedInTurn/RAGO2CG')),
    # 「今のセーブデータを残せなかったため、元に戻すのを中止しました。」
    ('restore-not-kept', '.k01 から', '.k01 to', Wine('all-kept-names-taken')),
    ('restore-not-kept', 'ディスクの空きが無い', 'The disk is full', Wine('full-disk')),
    ('restore-not-kept', '名前を変えられない', 'does not let a new file be renamed', Wine('append-only-folder')),
    ('restore-not-kept', 'ほかのプログラム', 'Another program', Wine('save-in-use')),
    ('restore-not-kept', '1 MiB', '1 MiB',
     Native('Cases/RestoreRow.DialogsExitAndFiles/the_save_over_the_limit_not_kept_nothing_put_back')),
    ('restore-not-kept', '傷み', 'damaged disk', Native('Programs/RestoreSweep.EveryCallFailedInTurn/RAGO2CG')),
    # 「セーブデータが途中で書き換えられたため、…」
    ('restore-rewritten', '改造のプログラム', 'unlock program',
     Native(B + 'a_second_restore_to_its_end_after_the_keep_its_copy_at_the_next_name')),
    ('restore-rewritten', 'ゲームが起動していて', 'The game was running',
     Native(B + 'the_save_rewritten_after_the_keep')),
    # 「セーブデータを元に戻せませんでした。…」
    ('restore-not-put-back', '読み取り専用', 'read-only', Wine('read-only-save')),
    ('restore-not-put-back', 'ディスクの空き', 'no room', Native('Programs/RestoreSweep.EveryCallFailedInTurn/RAGO2CG')),
    ('restore-not-put-back', '開いたままにしている', 'holds the save file open', Wine('save-open-elsewhere')),
]

# Every sentence of an entry's meaning (意味: / Meaning:), as its causes: the dialog,
# the words that find the sentence in the Japanese and in the English readme (None:
# the readme of that language says it in another sentence), and what holds it.
N = 'Cases/RunRow.DialogsExitAndFile/'
NR = 'Cases/RestoreRow.DialogsExitAndFiles/'
MEANINGS = [
    ('confirm', '起動したときの確認', 'the confirmation when the program starts', Wine('completed')),
    ('done', '完了しました', 'done', Wine('completed')),
    ('done', 'ディスクに書き込み済み', 'already on the disk', Wine('completed')),
    ('done', '１００％になっています', 'the extras are at 100', Wine('completed')),
    ('no-copy', 'コピー(.bak)を作れません', 'could not be made', Wine('full-disk-copy')),
    ('no-copy', 'まだセーブファイルは書き換えていません', 'has not been rewritten yet', Wine('full-disk-copy-cancel')),
    ('no-copy', '[キャンセル]', '[Cancel]', Wine('full-disk-copy-esc')),
    ('no-copy', '[OK] では', '[OK] rewrites', Wine('full-disk-copy')),
    ('no-copy', 'RESTORE.EXE で元に戻せません', 'cannot go back', Native('BackupRuns.CaseTable')),
    ('no-work-area', 'メモリを確保できません', 'could not get the memory', Native(N + 'first_buffer_not_available')),
    ('no-work-area', '何も読み書きしていません', 'read and written nothing', Native(N + 'first_buffer_not_available')),
    ('too-long', '長すぎて', 'too long', Wine('too-long-dir')),
    ('too-long', '開いていません', 'was not opened', Wine('too-long-dir')),
    ('too-long', '何も書き込んで', 'Nothing was written', Wine('too-long-dir')),
    ('too-long', '247 バイト', '247 bytes', Native(N + '247_byte_SaveDir_still_fits')),
    ('too-long', 'RESTORE.EXE でも出ます', 'RESTORE.EXE shows it too', Native(NR + 'the_path_too_long')),
    ('too-long', '次のゲームに進みます', 'does not put that game back', Wine('too-long-dir')),
    ('folder', '書き込みできるように開けません', 'could not open the game itself', Wine('game-exe-in-use')),
    ('folder', '作りも開きもしません', 'neither makes nor opens', Wine('not-game-folder')),
    ('folder', '何も書き込んで', 'Nothing was written', Wine('missing-game')),
    ('folder', 'だけが出します', 'show it', Wine('missing-game')),
    ('create', '新しく作ることもできません', 'nor make a new one', Wine('append-only-folder-missing-save')),
    ('create', '何も書き込んで', 'Nothing was written', Wine('read-only-save')),
    ('create', '元のままです', 'stays as it was', Wine('save-in-use')),
    ('create', '続けて', 'then show', Wine('full-disk-missing-save')),
    ('create', 'RESTORE.EXE は', 'RESTORE.EXE shows it', Wine('append-only-folder-lone-backup')),
    ('create', None, '[OK] goes on to the next game', Wine('append-only-folder-lone-backup')),
    ('open', '読み書きできるように開けません', 'for reading and writing', Wine('missing-save')),
    ('open', '何も書き込んで', 'Nothing was written', Wine('read-only-save')),
    ('open', '元のままです', 'is as it was', Wine('save-in-use')),
    ('open', 'かならずこの前に', 'always comes first', Wine('read-only-save')),
    ('open', 'その原因を見て', None, Wine('read-only-save')),
    ('read', '読めませんでした', 'could not read it', Native(N + 'read_fails')),
    ('read', '何も書き込んで', 'Nothing was written', Native(N + 'read_fails')),
    ('read', '.bak も作っていません', 'No .bak', Native(N + 'read_fails')),
    ('write', '書き込めませんでした', 'could not write', Wine('full-disk-write')),
    ('write', '元に戻してから', 'puts the part', Native(N + 'short_write_is_put_back')),
    ('write', 'このときに作られて', 'may have been made in this run', Native(N + 'write_fails')),
    ('write', '中身は元のセーブファイル', 'holds the original save file', Native(N + 'write_fails')),
    ('no-room', '空きがありません', 'no room', Native(N + 'more_flags_to_keep_than_free_rows_nothing_written')),
    ('no-room', '何も書き込んで', 'Nothing was written', Native(N + 'more_flags_to_keep_than_free_rows_nothing_written')),
    ('no-room', '.bak も作っていません', 'No .bak', Native(N + 'more_flags_to_keep_than_free_rows_nothing_written')),

    ('restore-confirm', '戻すかの確認', 'the confirmation for one game', Wine('completed')),
    ('restore-confirm', 'まだ無い最初の番号', 'the first number not taken', Wine('kept-names-taken')),
    ('restore-confirm-missing', '.bak だけがあるときの確認', 'no save file but a .bak', Wine('lone-backup')),
    ('restore-confirm-missing', '[OK] で', '[OK] makes', Wine('lone-backup')),
    ('restore-done', '完了しました', 'done', Wine('completed')),
    ('restore-done', 'ディスクに書き込み済み', 'on the disk', Wine('completed')),
    ('restore-done', '戻す前のセーブファイルは', 'The save file as it was', Wine('completed')),
    ('restore-done-missing', '完了しました', 'done', Wine('lone-backup')),
    ('restore-done-missing', 'ディスクに書き込み済み', 'on the disk', Wine('lone-backup')),
    ('restore-same', 'まったく同じ', 'byte for byte', Wine('nothing-to-put-back')),
    ('restore-same', '何も書いていません', 'Nothing was written', Wine('nothing-to-put-back')),
    ('restore-no-backup', '.bak がありませんでした', 'holds a .bak', Wine('no-backup')),
    ('restore-no-backup', '何も書いていません', 'Nothing was written', Wine('no-backup')),
    ('restore-no-backup', 'タイトル', 'The title', Wine('no-backup')),
    ('restore-ini', '読めませんでした', 'could not be read', Wine('ini-held')),
    ('restore-ini', '触れずに終わります', 'without touching', Wine('ini-folder')),
    ('restore-ini', 'タイトル', 'The title', Wine('ini-held')),
    ('restore-backup', '.bak を読めません', 'the .bak could not be read', Wine('backup-in-use')),
    ('restore-backup', None, 'Nothing of that game was written', Native(NR + 'the_backup_a_folder')),
    ('restore-backup', '次のゲームに進みます', 'goes on to the next game', Native(NR + 'one_fails_the_next_is_still_put_back')),
    ('restore-not-kept', '残せなかったので', 'could not be made', Wine('all-kept-names-taken')),
    ('restore-not-kept', '元のままです', 'as it was', Wine('full-disk')),
    ('restore-rewritten', '書き換えたので', 'another program rewrote', Native(B + 'the_save_rewritten_after_the_keep')),
    ('restore-rewritten', 'そのプログラムが書いたまま', 'as that program wrote it',
     Native(B + 'the_save_rewritten_after_the_keep')),
    ('restore-rewritten', '書き換えられる前の', 'from before it was rewritten',
     Native(B + 'the_save_rewritten_after_the_keep')),
    ('restore-not-put-back', '置き換えられません', 'could not be replaced', Wine('read-only-save')),
    ('restore-not-put-back', '元のままです', 'as it was', Wine('read-only-save')),
]

README_JA, README_EN = 'players-readme.txt', 'players-readme-en.txt'
LANGS = {README_JA: 1, README_EN: 2}  # the row's column of the words
# Where the dialogs' entries lie, and the headings of a list of causes.
SECTION = {README_JA: ('■ 困ったとき', '■ '), README_EN: ('== When something goes wrong', '== ')}
LIST_HEADINGS = {README_JA: ('原因:', '１００％になっていないとき:', '戻っていないように見えるとき:'),
                 README_EN: ('Causes:', 'When they are not at 100 %:', 'When the game does not show it put back:')}
ITEM = re.compile(r'^ {4}(\d+)\. (.*)$')
JAPANESE = '[\u3040-\u30ff\u4e00-\u9fff\uff00-\uffef]'


# What [restore] holds besides its texts (KEY.2 ... go on a text of several lines).
RESTORE_NOT_TEXTS = ('caption', 'file_description', 'kept')


def restore_keys(facts):
    """The keys of RESTORE.EXE's texts in [restore]."""
    return [k for k in facts.restore if '.' not in k and k not in RESTORE_NOT_TEXTS]


def table_key(key, facts):
    """The table's key of a dialog key a restore case gives: restore-KEY for a text of
    [restore]; the create failure, and the unlockers' texts it shows, as the unlockers'."""
    return 'restore-' + key if key in restore_keys(facts) and key != 'create' else key


def dialog_keys(facts):
    """{dialog text: key}: the facts' texts, every program's create failure as 'create',
    and RESTORE.EXE's texts as each game's dialogs give them (the first kept name)."""
    keys = {text: key for key, text in facts.texts.items()}
    keys.update({facts.program(p)['create_failed']: 'create' for p in facts.programs
                 if facts.program(p)['create_failed']})
    for p in facts.programs:
        save = facts.program(p)['save']
        names = (testkit.swap_extension(save, '.bak'), testkit.swap_extension(save, facts.kept_extensions()[0]), save)
        keys.update({facts.restore_text(k, *names): table_key(k, facts) for k in restore_keys(facts)})
    return keys


# An item that points to the causes of a wrong save folder, and the letters it names.
FOLDER_REFS = {README_JA: re.compile(r'「セーブフォルダが違うとき」の ([A-H](?:(?:、| と )[A-H])*)'),
               README_EN: re.compile(r'see ([A-H](?:(?:, | and )[A-H])*) under "When the save folder')}


def folder_refs(item, name):
    """['folder:A', ...] of the causes of a wrong save folder an item names."""
    m = FOLDER_REFS[name].search(item)
    return ['folder:' + l for l in re.findall('[A-H]', m.group(1))] if m else []


def join(lines, name):
    """Lines as one text: Japanese runs on without a space, English with one."""
    return ('' if name == README_JA else ' ').join(l.strip() for l in lines)


def normalised(text):
    """The text's lines without their indentation, a line break between them: a dialog
    text of several lines is quoted with its lines as the dialog gives them."""
    return '\n'.join(l.strip() for l in text.split('\n'))


def entries(text, name):
    """[(heading texts, [cause item texts])] of the dialogs' entries, in order."""
    start, next_section = SECTION[name]
    lines = text.split('\n')
    first = next(i for i, l in enumerate(lines) if l.startswith(start))
    last = next((i for i in range(first + 1, len(lines)) if lines[i].startswith(next_section)), len(lines))
    found, in_list, number, item, heading = [], False, 0, None, None
    for line in lines[first + 1:last]:
        if heading is None and line.startswith('「'):
            heading = []
        if heading is not None:  # a heading: a dialog's text, its lines one a line
            heading.append(line.strip())
            if not line.endswith('」'):
                continue
            text, heading = '\n'.join(heading)[1:-1], None
            if found and found[-1][1] == [] and not found[-1][2]:  # a second heading of one entry
                found[-1][0].append(text)
            else:
                found.append([[text], [], False])
            in_list = False
            continue
        if not found:
            continue
        found[-1][2] = found[-1][2] or bool(line.strip())  # the entry's body has begun
        if line.strip() in LIST_HEADINGS[name] and line.startswith('  ') and not line.startswith('   '):
            in_list, number, item = True, 0, None
            continue
        if not in_list:
            continue
        m = ITEM.match(line)
        if m and int(m.group(1)) == number + 1:
            number, item = number + 1, [m.group(2)]
            found[-1][1].append(item)
        elif item is not None and line.startswith(' ' * 7):
            item.append(line)
        else:
            in_list = False
    return [(headings, [join(i, name) for i in items]) for headings, items, _ in found]


@pytest.fixture(scope='module')
def readmes(root):
    return {name: (root / 'docs' / name).read_text('utf-8').replace('\r\n', '\n') for name in LANGS}


@pytest.fixture(scope='module')
def native_tests(native_build):
    binary = native_build / 'tests' / 'unlock-tests'
    try:
        out = subprocess.run([str(binary), '--gtest_list_tests'], capture_output=True, timeout=60, check=True).stdout
    except (OSError, subprocess.SubprocessError) as e:
        pytest.fail('cannot list the native tests of %s (build the native tree): %s' % (binary, e))
    names, suite = set(), ''
    for line in out.decode('utf-8', 'replace').splitlines():
        if line and not line.startswith(' ') and line.endswith('.'):
            suite = line
        elif line.startswith('  '):
            names.add(suite + line.split('#')[0].strip())
    return names


@pytest.mark.parametrize('name', LANGS)
def test_every_cause_is_in_the_table_once(readmes, facts, name):
    """Each cause item under a dialog is found by exactly one row of its dialog, each row by one item."""
    keys, column, problems = dialog_keys(facts), LANGS[name], []
    listed = set()
    for headings, items in entries(readmes[name], name):
        dialog = {keys.get(h) for h in headings}
        if None in dialog or len(dialog) != 1:
            problems.append('entry 「%s」: not one dialog the programs show' % '」「'.join(headings))
            continue
        key = dialog.pop()
        listed.add(key)
        rows = [r for r in CAUSES if r[0] == key]
        for n, item in enumerate(items, 1):
            refs = folder_refs(item, name)
            problems += ['%s, cause %d: no row holds %s' % (key, n, ref) for ref in refs
                         if not any(r[column] == ref for r in rows)]
            if refs:
                continue
            hits = [r for r in rows if not r[column].startswith('folder:') and r[column] in item]
            if len(hits) != 1:
                problems.append('%s, cause %d "%s": %s' % (key, n, item[:60], 'no row of the table finds it'
                                if not hits else 'found by %d rows: %s' % (len(hits), [r[column] for r in hits])))
        for row in rows:
            n = sum(row[column] in folder_refs(item, name) if row[column].startswith('folder:') else
                    row[column] in item and not folder_refs(item, name) for item in items)
            if n != 1:
                problems.append('%s: the row "%s" finds %d causes' % (key, row[column], n))
    problems += ['%s: the table has causes of a dialog the readme has no entry for' % k
                 for k in sorted({r[0] for r in CAUSES} - listed)]
    assert problems == []


def shown_keys(facts, program, case):
    """The table's keys of the dialogs a Wine case shows."""
    if program == wine_e2e.RESTORE:
        return [table_key(key, facts) for _, key, _ in case.dialogs]
    return [key for key, _ in case.dialogs]


def test_every_row_is_held(facts, native_tests):
    """A Wine case exists and shows the dialog for some program; a native test exists; Windows-only is from the list."""
    problems = []
    for key, ja, _, proof in CAUSES:
        if isinstance(proof, Wine):
            # A restore's dialog is held by a case of the restore, the others by a game's.
            programs = [wine_e2e.RESTORE] if key.startswith('restore-') else facts.programs
            shows = [(p, lang) for p in programs for lang in testkit.CODE_PAGES
                     for case_name, case in wine_e2e.cases_of(facts, p, lang)
                     if case_name == proof.case and key in shown_keys(facts, p, case)]
            if not shows:
                exists = any(proof.case == n for p in programs for lang in testkit.CODE_PAGES
                             for n, _ in wine_e2e.cases_of(facts, p, lang))
                problems.append('%s "%s": Wine case %s %s' % (key, ja, proof.case, 'shows that dialog for no program'
                                                              if exists else 'does not exist'))
        elif isinstance(proof, Native):
            if proof.test not in native_tests:
                problems.append('%s "%s": no native test %s' % (key, ja, proof.test))
        elif not (isinstance(proof, Windows) and proof.what in WINDOWS_ONLY):
            problems.append('%s "%s": %r is not a Wine case, a native test or one of %s' % (key, ja, proof,
                                                                                            WINDOWS_ONLY))
    assert problems == []


@pytest.mark.parametrize('name', LANGS)
def test_dialog_texts_are_the_programs_on_one_line(readmes, facts, name):
    """Every dialog text quoted anywhere is one the programs show, and stands on one line;
    a text of several lines stands on as many, broken where the dialog's lines break."""
    text, keys = normalised(readmes[name]), dialog_keys(facts)
    quoted = re.findall(r'「([^「」]*[。？])」', text)
    if name == README_EN:  # in English prose also "…", outside 「…」 (a restore's text holds ")
        quoted += re.findall(r'"([^"]*%s[^"]*[。？])"' % JAPANESE, re.sub(r'「[^「」]*」', '', text))
    problems = ['quotes "%s", which no program shows' % q for q in quoted if q not in keys]
    flat = text.replace('\n', '')
    for dialog in keys:
        where_it_breaks, anywhere = text.count(dialog), flat.count(dialog.replace('\n', ''))
        if where_it_breaks != anywhere:
            problems.append('"%s": %d times with its own line breaks, %d in all' % (dialog, where_it_breaks, anywhere))
    assert problems == []


@pytest.mark.parametrize('name', LANGS)
def test_every_restore_dialog_has_its_entry(readmes, facts, name):
    """RESTORE.EXE's dialogs, each an entry of 困ったとき / "When something goes wrong"."""
    keys = dialog_keys(facts)
    listed = {keys.get(h) for headings, _ in entries(readmes[name], name) for h in headings}
    wanted = {table_key(k, facts) for k in restore_keys(facts)}
    assert sorted(wanted - listed) == []


def split_sentences(text, name):
    """A text's sentences, each to its full stop, none cut inside brackets or quotes."""
    out, depth, start, i = [], 0, 0, 0
    while i < len(text):
        c = text[i]
        depth += c in '(「"' and not (c == '"' and depth and text[start:i].count('"') % 2)
        depth -= c in ')」' or (c == '"' and depth and text[start:i].count('"') % 2 == 1)
        end = (c == '。') if name == README_JA else (c in '.;' and text[i + 1:i + 2] == ' ')
        if end and depth <= 0:
            out.append(text[start:i + 1].strip())
            start, depth = i + 1, 0
        i += 1
    return [s for s in out + [text[start:].strip()] if s]


MEANING_LABEL = {README_JA: '  意味: ', README_EN: '  Meaning: '}


def meanings(text, name):
    """[(heading texts, [sentence, ...])] of each entry's meaning, in order."""
    found, block = [], None
    lines = text.split('\n')
    start, next_section = SECTION[name]
    first = next(i for i, l in enumerate(lines) if l.startswith(start))
    heads = [h for h, _ in entries(text, name)]
    for line in lines[first + 1:]:
        if line.startswith(next_section):
            break
        if line.startswith(MEANING_LABEL[name]):
            block = [line[len(MEANING_LABEL[name]):]]
            found.append(block)
        elif block is not None and line.startswith('    ') and not ITEM.match(line):
            block.append(line)
        else:
            block = None
    return [(h, split_sentences(join(b, name), name)) for h, b in zip(heads, found)]


@pytest.mark.parametrize('name', LANGS)
def test_every_meaning_sentence_is_in_the_table_once(readmes, facts, name):
    keys, column, problems = dialog_keys(facts), LANGS[name], []
    for headings, sentences in meanings(readmes[name], name):
        key = keys.get(headings[0])
        rows = [r for r in MEANINGS if r[0] == key and r[column] is not None]
        for n, sentence in enumerate(sentences, 1):
            hits = [r for r in rows if r[column] in sentence]
            if len(hits) != 1:
                problems.append('%s, sentence %d "%s": found by %d rows' % (key, n, sentence[:50], len(hits)))
        problems += ['%s: the row "%s" finds %d sentences' % (key, r[column], sum(r[column] in s for s in sentences))
                     for r in rows if sum(r[column] in s for s in sentences) != 1]
    assert problems == []


def test_every_meaning_row_is_held(facts, native_tests):
    """As the causes: a Wine case of some program (the restore's for a restore text) shows the dialog."""
    problems = []
    for key, ja, _, proof in MEANINGS:
        if isinstance(proof, Wine):
            programs = [wine_e2e.RESTORE] if key.startswith('restore-') else facts.programs + [wine_e2e.RESTORE]
            if not any(case_name == proof.case and key in shown_keys(facts, p, case)
                       for p in programs for lang in testkit.CODE_PAGES for case_name, case in wine_e2e.cases_of(facts, p, lang)):
                problems.append('%s "%s": Wine case %s shows that dialog for no program' % (key, ja, proof.case))
        elif isinstance(proof, Native) and proof.test not in native_tests:
            problems.append('%s "%s": no native test %s' % (key, ja, proof.test))
    assert problems == []
