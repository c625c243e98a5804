"""Each Windows program's size against the bare program: one built here, in
the same run, with the project's flags, the program's own version resource and
manifest, and a WinMain that only calls MessageBoxA. Fails when one is above
its build's bound in LIMITS times its bare program; the sizes of every program
are listed under "measured".

  /usr/bin/python3 -m pytest tests/release -k sizes
"""
import os
import subprocess

import pytest

import package  # release/package.py: the programs the release holds
import testkit as kit

# Per Windows build: the most times its bare program's size a program may weigh.
# The question asked when no backup can be kept (its text, and the read of a
# whole backup) took i686's largest to 1.41x: .rdata 20 bytes into another 512.
LIMITS = {'i686': 1.45, 'x86_64': 1.5}


@pytest.fixture(scope='module')
def bare_builds(root, release_version, native_build):
    """{arch: the build folder of the bare programs}, each arch built once, when first asked for.
    The folders stay in the native tree: a warm run's build finds nothing to do."""
    built = {}
    work = native_build / 'tests' / 'release' / 'bare'

    def build(arch):
        if arch not in built:
            folder = work / arch
            for command in (['cmake', '-S', str(root / 'tests' / 'release' / 'bare'), '-B', str(folder),
                             '--toolchain', str(root / 'cmake' / ('mingw-%s.cmake' % arch)),
                             '-DCMAKE_BUILD_TYPE=Release', '-DUNLOCK_VERSION=' + release_version],
                            ['cmake', '--build', str(folder), '-j', str(os.cpu_count() or 2)]):
                done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, text=True)
                if done.returncode != 0:
                    pytest.fail('%s failed:\n%s' % (' '.join(command), done.stdout))
            built[arch] = folder
        return built[arch]
    return build


@pytest.mark.parametrize('arch,name', [(arch, name) for arch in kit.ARCHES for name in package.program_names()])
def test_sizes(arch, name, dist, bare_builds, record_property):
    if arch not in LIMITS:
        pytest.fail('the build %s (CMakePresets.json) has no bound in LIMITS of tests/release/sizes_test.py' % arch)
    program = dist / arch / (name + '.EXE')
    if not program.is_file():
        pytest.fail('%s is missing (run scripts/build)' % program)
    size = program.stat().st_size
    bare = (bare_builds(arch) / (name + '.EXE')).stat().st_size
    ratio = size / bare
    line = '%s/%s.EXE: %s bytes, %.2f\u00d7 the bare program (%s bytes)' % (
        arch, name, format(size, ','), ratio, format(bare, ','))
    record_property('measured', line)
    assert ratio <= LIMITS[arch], '%s: above %.1f\u00d7 its bare program' % (line, LIMITS[arch])
