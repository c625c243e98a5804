#!/usr/bin/env python3
"""Each Windows program's size against the bare program: one built here, in
the same run, with the project's flags, the program's own version resource and
manifest, and a WinMain that only calls MessageBoxA. Prints one line per
program and fails when a 32-bit one is above 1.4 times its bare program or a
64-bit one above 1.5 times.

  sizes.py --dist DIST --source SOURCE --version X.Y.Z
"""
import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'release'))
from package import program_names  # noqa: E402

LIMITS = {'i686': 1.4, 'x86_64': 1.5}


def build_bare(source, arch, version, work):
    build = os.path.join(work, arch)
    for command in (['cmake', '-S', os.path.join(source, 'tests', 'release', 'bare'), '-B', build,
                     '--toolchain', os.path.join(source, 'cmake', 'mingw-%s.cmake' % arch),
                     '-DCMAKE_BUILD_TYPE=Release', '-DUNLOCK_VERSION=' + version],
                    ['cmake', '--build', build, '-j', str(os.cpu_count() or 2)]):
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if done.returncode != 0:
            sys.exit('%s failed:\n%s' % (' '.join(command), done.stdout))
    return build


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--dist', required=True)
    parser.add_argument('--source', required=True)
    parser.add_argument('--version', required=True)
    args = parser.parse_args()
    args.source = os.path.abspath(args.source)
    failed = []
    with tempfile.TemporaryDirectory() as work:
        for arch, limit in LIMITS.items():
            bare = build_bare(args.source, arch, args.version, work)
            for name in program_names(os.path.join(args.source, 'tools', 'programs.txt')):
                program = os.path.join(args.dist, arch, name + '.EXE')
                if not os.path.exists(program):
                    failed.append('%s is missing (run scripts/build)' % program)
                    continue
                size = os.path.getsize(program)
                ratio = size / os.path.getsize(os.path.join(bare, name + '.EXE'))
                print('%s/%s.EXE: %s bytes, %.2f\u00d7 the bare program' % (arch, name, format(size, ','), ratio))
                if ratio > limit:
                    failed.append('%s/%s.EXE is above %.1f\u00d7 its bare program' % (arch, name, limit))
    for line in failed:
        print(line)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
