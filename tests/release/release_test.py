"""The release as a player gets it, read back from what scripts/build wrote to
dist/ with Debian's python3-pefile (the system interpreter's): each program's
headers, version resource and manifest (the one its build tree configured),
the save inspector's headers; and two builds from copies of the tree in
different folders, time zones and locales, which must give the same bytes.

  /usr/bin/python3 -m pytest tests/release/release_test.py -k 'version_resource and RAGOCG'
  /usr/bin/python3 -m pytest tests/release/release_test.py -k reproducible
"""

import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

import pefile  # Debian's python3-pefile, as /usr/bin/python3 finds it
import pytest

import package  # release/package.py: the names of the release
import testkit as kit

PROGRAMS = package.program_names()
ALLOWED_DLLS = {dll.lower() for dll in kit.Facts().dlls}  # names compare without case, as Windows does
OMAKE = 'おまけ１００％'
INSPECTOR = 'FLAGDUMP.EXE'  # the save inspector beside the release, not in the zip

RT_VERSION = 16
RT_MANIFEST = 24
LANG_JAPANESE = 0x0411
SUBSYSTEM_GUI = 2
SUBSYSTEM_CONSOLE = 3
ASM_V1 = 'urn:schemas-microsoft-com:asm.v1'


def installer_words(text):
    low = text.lower()
    return [w for w in kit.INSTALLER_WORDS if w in low]


# ---------------------------------------------------------------------------
# Each program of each build, as pefile reads it.

@pytest.fixture(params=[(arch, name) for arch in kit.ARCHES for name in PROGRAMS],
                ids=lambda p: '%s-%s' % p)
def program(request):
    """(arch, NAME) of one built program."""
    return request.param


@pytest.fixture
def exe(dist, program):
    path = dist / program[0] / (program[1] + '.EXE')
    if not path.is_file():
        pytest.fail('%s is missing: run scripts/build' % path)
    return path


def read_pe(path):
    try:
        return pefile.PE(str(path))
    except pefile.PEFormatError as e:
        pytest.fail('%s: not a PE file: %s' % (path, e))


@pytest.fixture
def pe(exe):
    return read_pe(exe)


def read_resources(pe):
    """{(type, name, language): bytes} (named entries keyed by their string), and
    the keys of resources whose bytes lie outside the file, left out of the first."""
    found, unreadable = {}, []
    if not hasattr(pe, 'DIRECTORY_ENTRY_RESOURCE'):
        return found, unreadable

    def key(entry):
        return str(entry.name) if entry.name is not None else entry.id

    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name in rtype.directory.entries:
            for lang in name.directory.entries:
                at = (key(rtype), key(name), lang.id)
                data = lang.data.struct
                try:
                    found[at] = pe.get_data(data.OffsetToData, data.Size)
                except pefile.PEFormatError as e:
                    unreadable.append('%s: %s' % (at, e))
    return found, unreadable


@pytest.fixture
def manifest(pe):
    blobs = [blob for at, blob in read_resources(pe)[0].items() if at[0] == RT_MANIFEST]
    if not blobs:
        pytest.fail('no manifest resource')
    return blobs[0]


@pytest.fixture
def version(pe):
    """The fixed file info, the string tables ({table: {key: value}}) and each
    Translation ('0xLANG 0xCODEPAGE', the value's length in bytes)."""
    if not getattr(pe, 'VS_FIXEDFILEINFO', None):
        pytest.fail('no version resource pefile can read')
    tables = {}
    translations = []
    for info in pe.FileInfo[0]:
        if info.Key == b'StringFileInfo':
            for table in getattr(info, 'StringTable', ()):
                tables[table.LangID.decode()] = {k.decode(): v.decode() for k, v in table.entries.items()}
        elif info.Key == b'VarFileInfo':
            for var in getattr(info, 'Var', ()):
                translations += [(value, var.ValueLength) for key, value in getattr(var, 'entry', {}).items()
                                 if key == b'Translation']
    return pe.VS_FIXEDFILEINFO[0], tables, translations


def version_words(version):
    major, minor, patch = (int(x) for x in version.split('.'))
    return major << 16 | minor, patch << 16


def test_headers(pe):
    """A window program, no link time stamp (the build is reproducible), nothing pefile finds amiss."""
    seen = {'subsystem': pe.OPTIONAL_HEADER.Subsystem, 'link timestamp': pe.FILE_HEADER.TimeDateStamp,
            'pefile warnings': pe.get_warnings()}
    assert seen == {'subsystem': SUBSYSTEM_GUI, 'link timestamp': 0, 'pefile warnings': []}


# Looked up at run time where the system has it: a Windows 7 without its update
# lacks it, and an import it lacks stops the program before its first line.
LOOKED_UP = ('SetDefaultDllDirectories',)


def test_imports(pe):
    """Only what every Windows has: three DLLs, and no function of a later update by name."""
    imports = {entry.dll.decode('latin-1').lower(): [i.name.decode('latin-1') for i in entry.imports if i.name]
               for entry in getattr(pe, 'DIRECTORY_ENTRY_IMPORT', ())}
    seen = {'DLLs beyond %s' % sorted(ALLOWED_DLLS): sorted(set(imports) - ALLOWED_DLLS),
            'kernel32.dll imported': 'kernel32.dll' in imports,
            'imported by name, to be looked up': sorted(n for names in imports.values() for n in names
                                                        if n in LOOKED_UP)}
    assert seen == {'DLLs beyond %s' % sorted(ALLOWED_DLLS): [], 'kernel32.dll imported': True,
                    'imported by name, to be looked up': []}


def test_resource_entries(pe):
    """One Japanese version resource, one manifest of id 1, every resource readable."""
    found, unreadable = read_resources(pe)
    seen = {'version resources (type, id, language)': [at for at in found if at[0] == RT_VERSION],
            'manifest resources (type, id)': [at[:2] for at in found if at[0] == RT_MANIFEST],
            'unreadable resources': unreadable}
    assert seen == {'version resources (type, id, language)': [(RT_VERSION, 1, LANG_JAPANESE)],
                    'manifest resources (type, id)': [(RT_MANIFEST, 1)],
                    'unreadable resources': []}


def test_manifest_is_the_configured_one(manifest, windows_build, program):
    """The embedded manifest is the file the program's resource script names in its build tree."""
    arch, name = program
    rc = windows_build / arch / 'tools' / name / 'program.rc'
    try:
        m = re.search(r'^1\s+24\s+"([^"]+)"', rc.read_text('utf-8'), re.M)
        assert m, '%s names no manifest (1 24 "...")' % rc
        with open(m.group(1), 'rb') as f:
            configured = f.read()
    except OSError as e:
        pytest.fail('no configured manifest (run scripts/build): %s' % e)
    assert manifest == configured, 'the embedded manifest differs from %s: %s' % (
        m.group(1), kit.difference(configured, manifest, ('configured', 'embedded')))


def test_manifest(manifest, program, release_version):
    """The policy the manifest carries: its identity, and no execution level at all."""
    name = program[1]
    try:
        root = ET.fromstring(manifest)
    except ET.ParseError as e:
        pytest.fail('the manifest does not parse: %s' % e)
    ident = root.find('{%s}assemblyIdentity' % ASM_V1)
    ident = {} if ident is None else ident.attrib
    # Any execution level, asInvoker too, turns file virtualization off.
    levels = [e.tag for e in root.iter() if isinstance(e.tag, str)
              and e.tag.split('}')[-1] in ('trustInfo', 'requestedExecutionLevel', 'requestedPrivileges')]
    seen = {'root': root.tag, 'assemblyIdentity version': ident.get('version'),
            'assemblyIdentity names %s' % name: name in ident.get('name', ''), 'execution level elements': levels}
    assert seen == {'root': '{%s}assembly' % ASM_V1, 'assemblyIdentity version': release_version + '.0',
                    'assemblyIdentity names %s' % name: True, 'execution level elements': []}


def test_version_resource(version, program, release_version):
    """Version words and strings of this release, Japanese in UTF-16, no debug or pre-release flag."""
    name = program[1]
    fixed, tables, translations = version
    strings = tables.get('041104B0', {})
    keys = ('FileVersion', 'ProductVersion', 'OriginalFilename', 'InternalName')
    seen = {'VS_FIXEDFILEINFO signature': hex(fixed.Signature),
            'FILEVERSION words': (fixed.FileVersionMS, fixed.FileVersionLS),
            'PRODUCTVERSION words': (fixed.ProductVersionMS, fixed.ProductVersionLS),
            'FILEFLAGS (debug, pre-release ...)': fixed.FileFlags & fixed.FileFlagsMask,
            'FILETYPE (application)': fixed.FileType,
            # Japanese, UTF-16: one pair of words and no other.
            'VarFileInfo Translation (value, bytes)': translations,
            'string tables': list(tables)}
    seen.update((key, strings.get(key)) for key in keys)
    want = {'VS_FIXEDFILEINFO signature': hex(0xFEEF04BD),
            'FILEVERSION words': version_words(release_version),
            'PRODUCTVERSION words': version_words(release_version),
            'FILEFLAGS (debug, pre-release ...)': 0,
            'FILETYPE (application)': 1,
            'VarFileInfo Translation (value, bytes)': [('0x0411 0x04b0', 4)],
            'string tables': ['041104B0'],
            'FileVersion': release_version, 'ProductVersion': release_version,
            'OriginalFilename': name + '.EXE', 'InternalName': name}
    assert seen == want


def test_version_names_the_game(version, program, facts):
    """FileDescription names the game as the program's caption does, the restore's its own; the
    product and its copyright."""
    strings = version[1].get('041104B0', {})
    desc = strings.get('FileDescription', '')
    if program[1] == package.restore_name():
        assert desc == facts.restore['file_description'], 'RESTORE.EXE: FileDescription %r' % desc
    else:
        title = facts.program(program[1])['title']
        assert title in desc and OMAKE in desc, \
            'FileDescription %r does not name the game %r and %r' % (desc, title, OMAKE)
    assert OMAKE in strings.get('ProductName', ''), 'ProductName %r' % strings.get('ProductName')
    assert strings.get('LegalCopyright', '').startswith('©'), 'LegalCopyright %r' % strings.get('LegalCopyright')


def test_no_installer_words(version, manifest, exe):
    """Windows guesses installers from these words: none in a string, the manifest or the file name."""
    texts = dict(version[1].get('041104B0', {}), manifest=manifest.decode('utf-8', 'replace'))
    texts['file name'] = exe.name
    assert {key: installer_words(text) for key, text in texts.items() if installer_words(text)} == {}


def test_inspector_headers(dist):
    """The inspector beside the release: a console program needing nothing a Windows lacks."""
    path = dist / 'i686' / INSPECTOR
    if not path.is_file():
        pytest.fail('%s is missing: run scripts/build' % path)
    pe = read_pe(path)
    dlls = [entry.dll.decode('latin-1') for entry in getattr(pe, 'DIRECTORY_ENTRY_IMPORT', ())]
    seen = {'subsystem': pe.OPTIONAL_HEADER.Subsystem, 'link timestamp': pe.FILE_HEADER.TimeDateStamp,
            'imports beyond %s' % sorted(ALLOWED_DLLS): [d for d in dlls if d.lower() not in ALLOWED_DLLS],
            'imports any': bool(dlls)}
    assert seen == {'subsystem': SUBSYSTEM_CONSOLE, 'link timestamp': 0,
                    'imports beyond %s' % sorted(ALLOWED_DLLS): [], 'imports any': True}


# ---------------------------------------------------------------------------
# Two builds of the 32-bit release from copies of the tree.

def run(args, **kw):
    try:
        return subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, check=True, **kw)
    except (OSError, subprocess.CalledProcessError) as e:
        detail = e.stderr.decode('utf-8', 'replace') if getattr(e, 'stderr', None) else ''
        pytest.fail('%s failed: %s %s' % (' '.join(args[:3]), e, detail))


def copy_source(source, dest):
    """The tree as a fresh clone would have it: no build output, no repository."""
    skip = {'build', 'dist', '.git'}
    shutil.copytree(source, dest, ignore=lambda d, names: [n for n in names if os.path.samefile(d, source)
                                                           and n in skip])


def build_release(src, stage, out, env):
    """Configure, build, install and package the 32-bit release as scripts/build does;
    returns the lines of the compiler's and the linker's output that warn."""
    run(['cmake', '--preset', 'i686'], cwd=src, env=env)
    built = run(['cmake', '--build', '--preset', 'i686', '-j', str(os.cpu_count() or 2)], cwd=src, env=env)
    package_release(src, stage, out, env)
    return [line for line in (built.stdout + built.stderr).decode('utf-8', 'replace').splitlines()
            if 'warning' in line.lower()]


def package_release(src, stage, out, env):
    """Install the 32-bit build of the tree SRC and package it, the zip dated as a release is."""
    run(['cmake', '--install', os.path.join(src, 'build', 'i686'), '--prefix', stage], cwd=src, env=env)
    with open(os.path.join(src, 'build', 'i686', 'CMakeCache.txt'), encoding='utf-8') as f:
        version = re.search(r'^CMAKE_PROJECT_VERSION:STATIC=(.*)$', f.read(), re.M).group(1)
    # The .EXE files must not depend on any date: only the zip gets one.
    run([sys.executable, os.path.join(src, 'release', 'package.py'), '--version', version, '--programs', stage,
         '--readme', os.path.join(src, 'docs', 'players-readme.txt'),
         '--readme-en', os.path.join(src, 'docs', 'players-readme-en.txt'), '--license', os.path.join(src, 'LICENSE'),
         '--out', out], env=dict(env, SOURCE_DATE_EPOCH='1767225600'))


@pytest.fixture(scope='module')
def two_builds(root, tmp_path_factory):
    """Of each build, {file name: bytes} of what it installs and of what packaging writes, and
    the lines of its compiler's and linker's output that warn: the checkout's own build
    (build/i686, as scripts/build left it, its objects built over time) and one made from
    nothing in a copy of the tree, whose whole output is read for warnings."""
    tree = os.path.join(str(root), 'build', 'i686')
    if not os.path.isfile(os.path.join(tree, 'CMakeCache.txt')):
        pytest.fail('%s is not built: run scripts/build' % tree)
    stale = kit.stale_object(tree, str(root))
    if stale:
        pytest.fail(kit.stale_message(tree, stale, str(root)))
    base = {k: v for k, v in os.environ.items() if k not in ('SOURCE_DATE_EPOCH', 'TZ', 'LANG', 'LC_ALL')}
    # Builds that differ in everything a build may not depend on: folder, time zone, locale, time of day.
    work = tmp_path_factory.mktemp('release-repro')

    def made(stage, out, warned):
        return tuple({f.name: f.read_bytes() for f in sorted(d.iterdir())} for d in (stage, out)) + (warned,)

    checkout = (str(root), work / 'a' / 'stage', work / 'a' / 'out')
    package_release(*map(str, checkout), dict(base, TZ='UTC', LANG='C.UTF-8'))
    # Its objects were compiled over many runs: the output of the build from nothing speaks for both.
    builds = [made(*checkout[1:], [])]
    fresh = (work / 'second-build-with-a-longer-path' / 'src', work / 'b' / 'stage', work / 'b' / 'out')
    copy_source(str(root), str(fresh[0]))
    builds.append(made(*fresh[1:], build_release(*map(str, fresh), dict(base, TZ='Asia/Tokyo', LANG='ja_JP.UTF-8'))))
    shutil.rmtree(work, ignore_errors=True)
    return builds


INSTALLED = [p + '.EXE' for p in PROGRAMS] + [INSPECTOR]


def test_reproducible_files(two_builds, release_version):
    """Each build installs the programs and the inspector, no more; both package the same files, the zip among them."""
    zip_name = package.zip_name(release_version)
    seen = [(sorted(installed), zip_name in packaged, sorted(packaged)) for installed, packaged, _ in two_builds]
    assert seen == [(sorted(INSTALLED), True, sorted(two_builds[0][1]))] * 2


def test_reproducible_builds_warn_of_nothing(two_builds):
    """A build the compiler or the linker warns about is a build whose warning nobody reads."""
    assert [warned for _, _, warned in two_builds] == [[], []]


@pytest.mark.parametrize('made', INSTALLED + ['zip', 'beside-the-zip'])
def test_reproducible(two_builds, release_version, made):
    """The same bytes from either build: each program, the zip, and what packaging writes beside it."""
    zip_name = package.zip_name(release_version)
    if made in INSTALLED:
        names, where = [made], 0
    else:
        names, where = [zip_name] if made == 'zip' else sorted(set(two_builds[0][1]) - {zip_name}), 1
    for name in names:
        a, b = (build[where].get(name) for build in two_builds)
        assert a is not None and b is not None, '%s: not made by %s' % (
            name, ' and '.join(w for w, f in zip(("the checkout's build", 'the build from nothing'), (a, b))
                               if f is None))
        if a != b:  # not an assert: pytest would diff the bytes
            pytest.fail('%s differs between the builds: %s' % (name, kit.difference(a, b, ('checkout', 'from nothing'))))
