#!/usr/bin/python3
"""Runs one Windows console test program under Wine, in a copy of the template
prefix, from an empty folder on its C: drive, and passes its output and exit
status on (2: it could not be run).
  wine_run.py --template PREFIX --work DIR PROGRAM.exe
The work folder is emptied first and removed after a pass."""

import argparse
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
import testkit as kit  # noqa: E402

T_RUN = 120


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--template', required=True)
    parser.add_argument('--work', required=True)
    parser.add_argument('program')
    args = parser.parse_args(argv)
    program, work = os.path.abspath(args.program), os.path.abspath(args.work)
    prefix = os.path.join(work, 'prefix')
    env = kit.wine_env(prefix)
    kit.become_subreaper()
    code = 2
    try:
        if not os.path.isfile(program):
            raise kit.SetupError('%s does not exist' % program)
        shutil.rmtree(work, ignore_errors=True)
        kit.copy_template(args.template, prefix)
        folder = os.path.join(prefix, 'drive_c', 'test')
        os.makedirs(folder)
        r = kit.run_wine_program(['wine', program], env=env, cwd=folder, timeout=T_RUN,
                                 what=os.path.basename(program))
        sys.stdout.buffer.write(r.stdout.replace(b'\r\n', b'\n'))
        if r.returncode not in (0, 1):
            kit.log('%s ended with %d: %s' % (os.path.basename(program), r.returncode,
                                              r.stderr.decode('utf-8', 'replace')[-2000:]))
        code = r.returncode
    except kit.SetupError as e:
        kit.log('ERROR: %s' % e)
    finally:
        stuck = kit.end_prefix(prefix, env)
    if stuck:
        kit.log('FAIL: processes would not end: %s' % stuck)
        code = code or 1
    if code == 0:
        shutil.rmtree(work, ignore_errors=True)
    return code


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
