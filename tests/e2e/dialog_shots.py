"""A picture of every dialog the programs can show, as it looks under Wine in the
Japanese locale: each photographed in the Wine case that brings it about, or,
where no case can (a failed allocation), shown by the probe with the program's
caption, text and style, converted as the programs convert them, under the
program's manifest. The folder
keeps the pictures and shots.ini, what each one showed on the screen."""

import hashlib
import os
import subprocess
import time

import testkit as kit
from case_table import RESTORE, cases_of
from case_run import T_DIALOG, Skipped, make_run
from dialogs_page import SHOTS_INI, read_shots  # release/dialogs_page.py: the page these pictures are for

# The unlocker whose caption the texts every unlocker shares are photographed
# with; the restore's texts name this game's files, as both readmes do.
SHOWN_WITH = 'RAGO2CG'
PROBE = 'probe'  # shots.ini's `taken` of a picture the probe showed


def every_dialog(facts):
    """{picture id: (program, game, key)} of every dialog a program of the release can
    show: each text of the unlockers (with SHOWN_WITH's caption), each game's create
    failure, each text of RESTORE.EXE and the unlockers' texts it shows too, each for
    SHOWN_WITH's game where a case shows it for that game, else for the game (or no
    game) of the first case that shows it."""
    out = {key: (SHOWN_WITH, SHOWN_WITH, key) for key in facts.texts}
    for game in facts.programs:
        if facts.program(game)['create_failed']:
            out['create-' + game] = (game, game, 'create')
    shown = [(game, key) for _, case in cases_of(facts, RESTORE) for game, key, _ in case.dialogs]
    keys = [k for k in facts.restore if is_restore_text(k)]
    keys += sorted({key for _, key in shown if key in facts.texts and key not in keys})
    for key in keys:
        games = [game for game, k in shown if k == key]
        out['restore-' + key] = (RESTORE, SHOWN_WITH if SHOWN_WITH in games or not games else games[0], key)
    return out


def is_restore_text(key):
    """A dialog text of [restore]: not a line of another text, nor a name or a setting."""
    return '.' not in key and key not in ('caption', 'file_description', 'kept')


def expected(facts, program, game, key, names=None):
    """(caption, text, style) the dialog must show; NAMES: the backup, kept and save names filled in."""
    if program == RESTORE:
        caption = facts.restore_caption(game)
        if key in facts.restore:
            return caption, facts.restore_text(key, *(names or default_names(facts, game))), facts.restore_style(key)
        return caption, facts.texts[key], facts.style(key)
    p = facts.program(program)
    text = p['create_failed'] if key == 'create' else facts.texts[key]
    return p['caption'], text, facts.style(key)


def default_names(facts, game):
    """The names a restore of GAME shows when no kept name is taken yet."""
    if game is None:
        return '', '', ''
    save = facts.program(game)['save']
    return kit.swap_extension(save, '.bak'), kit.swap_extension(save, facts.kept_extensions()[0]), save


def where_shown(facts, program, game, key):
    """(case name, dialog number from 0) of the first Japanese Wine case of PROGRAM that shows it, or None."""
    for name, case in cases_of(facts, program):
        if program == RESTORE and game and getattr(dict(case.games).get(game), 'kept', 0):
            continue  # its texts would name another kept file than the first
        for n, dialog in enumerate(case.dialogs):
            if (dialog[1] == key and dialog[0] == game) if program == RESTORE else dialog[0] == key:
                return name, n
    return None


def write_shots(folder, shots):
    lines = ['# What each picture of this folder showed on the screen under Wine in the Japanese locale, written',
             '# by scripts/dialog-shots with the picture: its file and SHA-256, the program photographed, the',
             '# caption and text as the screen showed them (a text of several lines goes on in text.2, text.3),',
             '# the style the program gave, and the Wine case (or the probe) that showed it.', '']
    for pid in sorted(shots):
        s = shots[pid]
        lines += ['[%s]' % pid]
        for key in ('picture', 'sha256', 'program', 'caption'):
            lines.append('%s = %s' % (key, s[key]))
        for n, line in enumerate(s['text'].split('\n'), 1):
            lines.append('%s = %s' % ('text' if n == 1 else 'text.%d' % n, line))
        lines += ['style = %s' % s['style'], 'taken = %s' % s['taken'], '']
    tmp = os.path.join(folder, SHOTS_INI + '.part')
    with open(tmp, 'w', encoding='utf-8', newline='\n') as f:
        f.write('\n'.join(lines))
    os.replace(tmp, os.path.join(folder, SHOTS_INI))


def small_png(shot, out):
    """The window's picture as a palette PNG with no time or other text in it, so the same pixels give the same file."""
    tmp = out + '.part.png'
    r = kit.run_tool(['convert', shot, '-strip', '-define', 'png:exclude-chunks=date,time', 'PNG8:' + tmp],
                     what='convert')
    if r.returncode != 0:
        raise kit.SetupError('convert %s: %s' % (shot, r.stderr.decode('utf-8', 'replace')))
    os.replace(tmp, out)
    with open(out, 'rb') as f:
        return hashlib.sha256(f.read()).hexdigest()


def stale(facts, shots, folder, pid, program, game, key):
    """Why the picture of PID must be taken (again), or None when it shows what the facts give."""
    s = shots.get(pid)
    if s is None:
        return 'no picture'
    caption, text, style = expected(facts, program, game, key)
    if (s['caption'], s['text'], int(s['style'], 16)) != (caption, text, style):
        return 'made from another text'
    if s['taken'] == PROBE and where_shown(facts, program, game, key):
        return 'a Wine case shows it now'
    path = os.path.join(folder, s['picture'])
    if not os.path.exists(path):
        return 'picture missing'
    with open(path, 'rb') as f:
        if hashlib.sha256(f.read()).hexdigest() != s['sha256']:
            return 'picture changed'
    return None


def dialog_shots(dist, template, probe, savegen, out, work, every=False):
    """Takes the picture of every dialog that has none yet or whose picture shows another text
    (every one with EVERY) into OUT, and writes OUT/shots.ini. Returns the ids taken."""
    facts = kit.Facts()
    dialogs = every_dialog(facts)
    os.makedirs(out, exist_ok=True)
    shots = {pid: s for pid, s in read_shots(out).items() if pid in dialogs}
    wanted = [pid for pid in sorted(dialogs) if every or stale(facts, shots, out, pid, *dialogs[pid])]
    if not wanted:
        return wanted
    # One run of a case photographs every dialog it shows.
    by_case, by_probe = {}, []
    for pid in wanted:
        where = where_shown(facts, *dialogs[pid])
        if where:
            by_case.setdefault((dialogs[pid][0], where[0]), []).append((pid, where[1]))
        else:
            by_probe.append(pid)
    session = kit.WineSession(os.path.join(work, 'session'), template, probe, kit.JAPANESE)
    try:
        session.start()
        for (program, case_name), pictures in sorted(by_case.items()):
            kit.log('%s %s: %s' % (program, case_name, ' '.join(pid for pid, _ in pictures)))
            try:
                shots.update(shots_of_case(session, facts, dialogs, program, case_name, pictures, dist, savegen,
                                           out, os.path.join(work, 'cases', '%s-%s' % (program, case_name))))
            except Skipped as e:  # a case this machine cannot set up (no small disk to fill, say)
                kit.log('%s %s cannot run here (%s): the probe shows its dialogs' % (program, case_name, e))
                by_probe += [pid for pid, _ in pictures]
        for pid in by_probe:
            kit.log('the probe: %s' % pid)
            shots[pid] = shot_by_probe(session, facts, pid, dialogs[pid], dist, out, os.path.join(work, 'probe', pid))
    finally:  # what was taken stays described, also when a later run fails
        session.stop()
        write_shots(out, shots)
    return wanted


def shots_of_case(session, facts, dialogs, program, case_name, pictures, dist, savegen, out, folder):
    case = dict(cases_of(facts, program))[case_name]
    run = make_run(session, facts, program, case, os.path.join(dist, 'i686', program + '.EXE'), savegen, folder)
    raw = os.path.join(folder + '-shots')
    os.makedirs(raw, exist_ok=True)
    code, found = run.execute(shots=raw)
    if found:
        raise kit.SetupError('%s %s did not leave what it must, so its pictures are not taken:\n  %s' % (
            program, case_name, '\n  '.join(found)))
    shown = kit.probe_records(os.path.join(run.dir, 'probe.out'))
    calls = kit.dialog_calls(run.trace())
    made = {}
    for pid, n in pictures:
        shot = os.path.join(raw, 'dialog-%d.png' % (n + 1))
        if shot not in getattr(run, 'shots', []):
            raise kit.SetupError('%s %s: no screenshot of dialog %d' % (program, case_name, n + 1))
        made[pid] = record(facts, pid, dialogs[pid], shot, out, shown[n][0], shown[n][1], calls[n].style,
                           'case %s, dialog %d' % (case_name, n + 1), run_names(run, case, n))
    return made


def run_names(run, case, n):
    """The file names a restore case's dialog N gives; None for an unlocker's."""
    return run.names(case.dialogs[n][0]) if hasattr(run, 'names') else None


def program_manifest(exe):
    """The manifest the program embeds, as its bytes stand in the file."""
    with open(exe, 'rb') as f:
        data = f.read()
    start = data.find(b'<?xml')
    end = data.find(b'</assembly>', start)
    if start < 0 or end < 0:
        raise kit.SetupError('%s holds no manifest' % exe)
    return data[start:end + len(b'</assembly>')]


def shot_by_probe(session, facts, pid, dialog, dist, out, folder):
    program, game, key = dialog
    caption, text, style = expected(facts, program, game, key)
    os.makedirs(folder, exist_ok=True)
    manifest = os.path.join(folder, 'program.manifest')
    with open(manifest, 'wb') as f:
        f.write(program_manifest(os.path.join(dist, 'i686', program + '.EXE')))
    show = subprocess.Popen(kit.wine_command(session.probe) + ['show', '%x' % style, caption.encode('cp932').hex(),
                                                               text.encode('cp932').hex(),
                                                               'Z:' + manifest.replace('/', '\\')],
                            env=session.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        deadline, window = time.monotonic() + T_DIALOG, None
        while window is None and show.poll() is None and time.monotonic() < deadline:
            window = session.visible_window(caption)
            time.sleep(0.1)
        if window is None:
            raise kit.SetupError('the probe showed no dialog for %s' % pid)
        time.sleep(0.5)  # let it paint
        shot = os.path.join(folder, 'dialog.png')
        if not session.shot(shot, window):
            raise kit.SetupError('no screenshot of %s' % pid)
        answer = kit.run_wine_program(kit.wine_command(session.probe) + ['answer', str(T_DIALOG * 1000), '0'],
                                      env=session.env, timeout=T_DIALOG + 10, what='the probe')
        rows = [line.split('\t') for line in answer.stdout.decode('utf-8', 'replace').splitlines()]
        if answer.returncode != 0 or len(rows) != 1 or len(rows[0]) != 4:
            raise kit.SetupError('the probe did not answer the dialog of %s: %r' % (pid, answer.stdout))
        unescape = lambda f: f.replace('\\n', '\n').replace('\\t', '\t').replace('\\\\', '\\')  # noqa: E731
        return record(facts, pid, dialog, shot, out, unescape(rows[0][0]), unescape(rows[0][1]), style, PROBE)
    finally:
        kit.end_process(show)


def record(facts, pid, dialog, shot, out, caption, text, style, taken, names=None):
    """The picture put into OUT as PID.png, and its entry of shots.ini; a screen that showed
    another caption, text or style than the facts give is no picture of that dialog."""
    want = expected(facts, *dialog, names=names)
    if (caption, text, style) != want:
        raise kit.SetupError('%s: the screen showed [%s] %r, 0x%x, not [%s] %r, 0x%x' % ((pid, caption, text, style)
                                                                                         + want))
    picture = pid + '.png'
    return {'picture': picture, 'sha256': small_png(shot, os.path.join(out, picture)), 'program': dialog[0],
            'caption': caption, 'text': text, 'style': '0x%02x' % style, 'taken': taken}
