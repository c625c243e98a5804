"""The front of scripts/try: one case of one program as a player would see it,
with flagdump of the save before and after."""

import os
import sys

import testkit as kit
from case_table import HOLDER, cases_of
from case_run import make_run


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
