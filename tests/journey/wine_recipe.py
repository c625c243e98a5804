#!/usr/bin/python3
"""The readmes' Wine recipe tried from nothing, by the readme's own commands:
for a player whose desktop runs in the Japanese locale and one whose runs in
a Western one, a WINEPREFIX made with the readme's wineboot command in an
empty home, the zip unpacked with its unzip command, a game laid out in the
prefix as its installer would (its TAVILOJP.INI naming its folder), then the
program started with the readme's wine command from the unpacked folder: the
message box font must have a glyph for every character of the confirmation
(none drawn as a box), the confirmation and the closing dialog are answered
OK and photographed, and the save gets its .bak. Beside them, a prefix made
under the Western locale and started in the Japanese one, as the readmes warn,
must lack those glyphs: the check can fail. It makes three prefixes from
nothing (about a minute), so it is run by hand, not by ctest:

  tests/journey/wine_recipe.py dist/flag-unlock-VERSION.zip build/native/tests/e2e/dlgprobe.exe \\
      build/native/tests/savegen /tmp/wine-recipe

The packages the recipe's apt line names and the ja_JP.UTF-8 locale must be
there already (scripts/lib/deps.sh installs them); the apt and locale-gen
commands are checked, not run. Exit 0 when every check holds.
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, '..', 'support'), HERE]
import testkit as kit  # noqa: E402
import readme_steps  # noqa: E402

README = os.path.join(HERE, '..', '..', 'docs', readme_steps.README_JA)
GAME = 'RAGO2CG'          # the program the readme's wine command names
PLAYER_LOCALES = ('ja_JP.UTF-8', 'C.UTF-8')
T_BOOT = 180


def commands():
    with open(README, encoding='utf-8') as f:
        found = readme_steps.wine_commands(f.read(), readme_steps.README_JA)
    by_word = {}
    for c in found:
        words = shlex.split(c)
        verb = next(w for w in words if '=' not in w)
        by_word.setdefault(verb, c)
    return found, by_word


def player_env(home, display, lang):
    """A login shell's environment of a player: their locale, nothing of Wine's."""
    env = {k: v for k, v in os.environ.items()
           if not (k.startswith(('LC_', 'WINE')) or k in ('LANG', 'LANGUAGE', 'DISPLAY', 'HOME'))}
    env.update(HOME=home, LANG=lang, DISPLAY=display, WINEDEBUG='-all')
    return env


def shell(command, env, cwd, timeout=T_BOOT):
    r = kit.run_tool(['bash', '-c', command], env=env, cwd=cwd, timeout=timeout, what=command)
    if r.returncode != 0:
        raise kit.SetupError('%s failed (%d): %s' % (command, r.returncode, r.stderr.decode('utf-8', 'replace')[-800:]))
    return r


def assignments(command):
    """The VAR=value words a command line starts with, ~ as the shell expands it in HOME."""
    out = {}
    for word in shlex.split(command):
        if '=' not in word:
            break
        key, value = word.split('=', 1)
        out[key] = value
    return out


def glyphs(probe, env, prefix, locale):
    e = dict(env, WINEPREFIX=prefix, LC_ALL=locale)
    r = kit.run_tool(kit.wine_command(probe) + ['glyphs', kit.Facts().texts['confirm']], env=e, timeout=60,
                     what='dlgprobe glyphs')
    face, _, missing = r.stdout.decode('utf-8', 'replace').strip().partition('\t')
    return face, int(missing) if missing.lstrip('-').isdigit() else -1


def try_player(lang, zip_path, probe, savegen, work, display, problems):
    found, by_word = commands()
    home = os.path.join(work, lang, 'home')
    shutil.rmtree(os.path.dirname(home), ignore_errors=True)
    os.makedirs(home)
    env = player_env(home, display, lang)
    boot, start = by_word['wineboot'], by_word['wine']
    prefix = os.path.expanduser(assignments(boot)['WINEPREFIX']).replace(os.path.expanduser('~'), home, 1)
    if not assignments(boot)['WINEPREFIX'].startswith('~/'):
        prefix = assignments(boot)['WINEPREFIX']
    shell(boot, env, home)
    shell('wineserver -w', dict(env, WINEPREFIX=prefix), home)
    # The game, as its installer leaves it in the prefix.
    facts = kit.Facts()
    p = facts.program(GAME)
    game_dir = os.path.join(prefix, 'drive_c', 'GAMES', GAME)
    os.makedirs(game_dir)
    played = kit.savegen_file(savegen, GAME, 'realistic', os.path.join(work, lang))
    with open(os.path.join(game_dir, p['save']), 'wb') as f:
        f.write(played)
    with open(os.path.join(game_dir, p['exe']), 'wb') as f:
        f.write(b'MZ' + bytes(126))
    with open(os.path.join(prefix, 'drive_c', 'windows', facts.ini['file']), 'wb') as f:
        f.write(('[%s]\r\n%s=C:\\GAMES\\%s\r\n' % (p['section'], facts.ini['key'], GAME)).encode('cp932'))
    downloads = os.path.join(home, 'Downloads')
    os.makedirs(downloads)
    shutil.copy(zip_path, downloads)
    version = re.search(r'flag-unlock-(.*)\.zip$', os.path.basename(zip_path)).group(1)
    shell(by_word['unzip'].replace('@VERSION@', version), env, downloads)
    unpacked = os.path.join(downloads, 'flag-unlock-' + version)
    with zipfile.ZipFile(zip_path) as z:
        if sorted(os.listdir(unpacked)) != sorted(e.filename.split('/', 1)[1] for e in z.infolist() if not e.is_dir()):
            problems.append('%s: unzip did not give the zip\'s files in %s' % (lang, unpacked))
    face, missing = glyphs(probe, env, prefix, assignments(start)['LC_ALL'])
    if missing != 0:
        problems.append('%s: the message box font %s lacks %d glyphs of the confirmation' % (lang, face, missing))
    # The program, started by the readme's command from the unpacked folder; each dialog photographed, then OK.
    program = subprocess.Popen(['bash', '-c', start], env=env, cwd=unpacked, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    probe_env = dict(env, WINEPREFIX=prefix, LC_ALL=assignments(start)['LC_ALL'])
    try:
        for n in (1, 2):
            time.sleep(1)
            shot = os.path.join(work, lang, 'dialog-%d.png' % n)
            subprocess.run(['import', '-display', display, '-window', 'root', shot], stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)
            r = kit.run_tool(kit.wine_command(probe) + ['answer', '20000', '1'], env=probe_env, timeout=60,
                             what='dlgprobe answer')
            if r.returncode != 0:
                problems.append('%s: dialog %d was not answered (dlgprobe exit %d)' % (lang, n, r.returncode))
        code = program.wait(30)
    finally:
        kit.end_process(program)
        kit.end_prefix(prefix, probe_env)
    if code != 0:
        problems.append('%s: the program ended with %s' % (lang, code))
    if not os.path.isfile(os.path.join(game_dir, kit.swap_extension(p['save'], '.bak'))):
        problems.append('%s: no .bak beside the save' % lang)
    print('%s: prefix %s, message font %s, %d glyphs missing, exit %s' % (lang, prefix, face, missing, code))
    return env, home


def try_wrong_prefix(env, home, probe, problems):
    """What the readmes warn of: a prefix made under a Western locale, started in the Japanese one."""
    prefix = os.path.join(home, '.wine-western')
    shell('WINEPREFIX=%s LC_ALL=C.UTF-8 wineboot' % shlex.quote(prefix), env, home)
    shell('wineserver -w', dict(env, WINEPREFIX=prefix), home)
    face, missing = glyphs(probe, env, prefix, 'ja_JP.UTF-8')
    kit.end_prefix(prefix, dict(env, WINEPREFIX=prefix))
    print('a prefix made under C.UTF-8, started in ja_JP.UTF-8: message font %s, %d glyphs missing' % (face, missing))
    if missing <= 0:
        problems.append('a prefix made under C.UTF-8 has every glyph too: the check shows nothing')


def main(argv):
    if len(argv) != 4:
        print(__doc__.split('\n\n')[1], file=sys.stderr)
        return 2
    zip_path, probe, savegen, work = (os.path.abspath(a) for a in argv)
    kit.become_subreaper()
    problems = []
    found, by_word = commands()
    packages = shlex.split(next(c for c in found if ' install ' in c)).index('install')
    for package in shlex.split(next(c for c in found if ' install ' in c))[packages + 1:]:
        if kit.run_tool(['dpkg', '-s', package]).returncode != 0:
            problems.append('package %s (the readme\'s apt line) is not installed' % package)
    if 'ja_JP.utf8' not in kit.run_tool(['locale', '-a']).stdout.decode():
        problems.append('locale -a lists no ja_JP.utf8: the readme\'s locale-gen step is not done')
    os.makedirs(work, exist_ok=True)
    xvfb, display = kit.start_xvfb(os.path.join(work, 'xvfb.err'))
    try:
        for lang in PLAYER_LOCALES:
            env, home = try_player(lang, zip_path, probe, savegen, work, display, problems)
        try_wrong_prefix(env, home, probe, problems)
    except kit.SetupError as e:
        problems.append('set-up: %s' % e)
    finally:
        kit.end_process(xvfb)
    print('\n'.join(['problems:'] + problems) if problems else 'the recipe holds')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
