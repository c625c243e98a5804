#!/usr/bin/python3
"""Checks the release as a player gets it. Standard library and Debian's python3-pefile.

  release_test.py resources --dist DIST --version V --windows-build BUILD
      every program's version resource and manifest, read back from the .EXE files;
      the manifest must be the one BUILD/<arch>/tools/<NAME>/ configured
  release_test.py reproducible --source SRC
      two builds of SRC from copies in different folders give the same bytes

Exit status: 0 pass, 1 fail, 2 set-up error.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import pefile  # Debian's python3-pefile, as /usr/bin/python3 finds it

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
import testkit as kit  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))

FACTS = kit.Facts()
PROGRAMS = tuple(FACTS.programs)
ARCHES = kit.ARCHES
ALLOWED_DLLS = {'kernel32.dll', 'user32.dll', 'msvcrt.dll'}
# Words that make Windows guess a 32-bit program is an installer and ask for elevation.
INSTALLER_WORDS = ('install', 'setup', 'update', 'upgrade', 'patch', 'インストール', 'セットアップ', 'アップデート',
                   'パッチ')
OMAKE = 'おまけ１００％'

RT_VERSION = 16
RT_MANIFEST = 24
SUBSYSTEM_GUI = 2
SUBSYSTEM_CONSOLE = 3

ASM_V1 = 'urn:schemas-microsoft-com:asm.v1'

class SetupError(Exception):
    pass


class Checks:
    """Collects every failed check, so one run reports all of them."""

    def __init__(self):
        self.failed = []
        self.passed = 0

    def expect(self, ok, what):
        if ok:
            self.passed += 1
        else:
            self.failed.append(what)
        return ok

    def equal(self, seen, want, what):
        return self.expect(seen == want, '%s: expected %r, seen %r' % (what, want, seen))

    def finish(self):
        for line in self.failed:
            print('FAIL: ' + line)
        print('%d passed, %d failed' % (self.passed, len(self.failed)))
        return 1 if self.failed else 0


# ---------------------------------------------------------------------------
# Headers and resources, as pefile reads them.

def read_pe(where, c, path):
    """The parsed file, or None (a failed check) where pefile cannot read it."""
    try:
        return pefile.PE(path)
    except pefile.PEFormatError as e:
        c.expect(False, '%s: not a PE file: %s' % (where, e))
        return None


def resources(where, c, pe):
    """{(type, name, language): bytes}; named entries are keyed by their string.
    A resource whose bytes lie outside the file fails a check and is left out."""
    out = {}
    if not hasattr(pe, 'DIRECTORY_ENTRY_RESOURCE'):
        return out

    def key(entry):
        return str(entry.name) if entry.name is not None else entry.id

    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name in rtype.directory.entries:
            for lang in name.directory.entries:
                at = (key(rtype), key(name), lang.id)
                data = lang.data.struct
                try:
                    out[at] = pe.get_data(data.OffsetToData, data.Size)
                except pefile.PEFormatError as e:
                    c.expect(False, '%s: resource %s unreadable: %s' % (where, at, e))
    return out


def imports(pe):
    return [entry.dll.decode('latin-1') for entry in getattr(pe, 'DIRECTORY_ENTRY_IMPORT', ())]


def version_info(pe):
    """The fixed file info, the string tables ({table: {key: value}}) and each
    Translation ('0xLANG 0xCODEPAGE', the value's length in bytes); None when
    pefile found no version resource it could read."""
    if not getattr(pe, 'VS_FIXEDFILEINFO', None):
        return None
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


# ---------------------------------------------------------------------------

def run(args, **kw):
    try:
        return subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, check=True, **kw)
    except (OSError, subprocess.CalledProcessError) as e:
        detail = e.stderr.decode('utf-8', 'replace') if getattr(e, 'stderr', None) else ''
        raise SetupError('%s failed: %s %s' % (args[0], e, detail))


def installer_words(text):
    low = text.lower()
    return [w for w in INSTALLER_WORDS if w in low]


def version_words(version):
    major, minor, patch = (int(x) for x in version.split('.'))
    return (major << 16 | minor, patch << 16)


def configured_manifest(build, arch, name):
    """The manifest the build configured for NAME: the file its resource script embeds."""
    rc = os.path.join(build, arch, 'tools', name, 'program.rc')
    try:
        with open(rc, encoding='utf-8') as f:
            m = re.search(r'^1\s+24\s+"([^"]+)"', f.read(), re.M)
        with open(m.group(1), 'rb') as f:
            return f.read()
    except (OSError, AttributeError):
        return None


def check_manifest(c, where, blob, configured, version, name):
    """The embedded manifest is the configured one; what carries policy is checked here too."""
    c.expect(configured is not None and blob == configured,
             '%s: embedded manifest differs from the configured one%s' % (
                 where, ' (none found)' if configured is None else ''))
    try:
        text = blob.decode('utf-8')
        root = ET.fromstring(blob)
    except (UnicodeDecodeError, ET.ParseError) as e:
        c.expect(False, '%s: manifest does not parse: %s' % (where, e))
        return
    c.equal(root.tag, '{%s}assembly' % ASM_V1, '%s: manifest root' % where)
    ident = root.find('{%s}assemblyIdentity' % ASM_V1)
    c.expect(ident is not None and ident.get('version') == version + '.0',
             '%s: manifest assemblyIdentity version is not %s.0' % (where, version))
    c.expect(ident is not None and name in (ident.get('name') or ''),
             '%s: manifest assemblyIdentity does not name %s' % (where, name))
    # Any execution level, asInvoker too, turns file virtualization off.
    levels = [e.tag for e in root.iter() if isinstance(e.tag, str)
              and e.tag.split('}')[-1] in ('trustInfo', 'requestedExecutionLevel', 'requestedPrivileges')]
    c.expect(not levels, '%s: manifest declares an execution level: %s' % (where, levels))
    c.expect(not installer_words(text), '%s: manifest holds %s' % (where, installer_words(text)))


def cmd_resources(args):
    c = Checks()
    for arch in ARCHES:
        for name in PROGRAMS:
            path = os.path.join(args.dist, arch, name + '.EXE')
            where = '%s/%s.EXE' % (arch, name)
            if not c.expect(os.path.isfile(path), '%s: missing' % where):
                continue
            info = FACTS.program(name)
            pe = read_pe(where, c, path)
            if pe is None:
                continue
            c.equal(pe.OPTIONAL_HEADER.Subsystem, SUBSYSTEM_GUI, '%s: subsystem' % where)
            c.equal(pe.FILE_HEADER.TimeDateStamp, 0, '%s: link timestamp' % where)
            c.equal(pe.get_warnings(), [], '%s: what pefile found amiss' % where)
            res = resources(where, c, pe)
            versions = [k for k in res if k[0] == RT_VERSION]
            manifests = [k for k in res if k[0] == RT_MANIFEST]
            c.equal(versions, [(RT_VERSION, 1, 0x0411)], '%s: version resources (type, id, language)' % where)
            c.equal([k[:2] for k in manifests], [(RT_MANIFEST, 1)], '%s: manifest resources (type, id)' % where)
            if manifests:
                check_manifest(c, where, res[manifests[0]], configured_manifest(args.windows_build, arch, name),
                               args.version, name)
            if not versions:
                continue
            version = version_info(pe)
            if not c.expect(version is not None, '%s: the version resource does not parse' % where):
                continue
            fixed, tables, translations = version
            ms, ls = version_words(args.version)
            c.equal(fixed.Signature, 0xFEEF04BD, '%s: VS_FIXEDFILEINFO signature' % where)
            c.equal((fixed.FileVersionMS, fixed.FileVersionLS, fixed.ProductVersionMS, fixed.ProductVersionLS),
                    (ms, ls, ms, ls), '%s: FILEVERSION and PRODUCTVERSION words' % where)
            c.equal(fixed.FileFlags & fixed.FileFlagsMask, 0, '%s: FILEFLAGS (debug, pre-release ...)' % where)
            c.equal(fixed.FileType, 1, '%s: FILETYPE (application)' % where)
            # Japanese, UTF-16: one pair of words and no other.
            c.equal(translations, [('0x0411 0x04b0', 4)], '%s: VarFileInfo Translation (value, bytes)' % where)
            c.equal(list(tables), ['041104B0'], '%s: string tables' % where)
            strings = tables.get('041104B0', {})
            want = {
                'FileVersion': args.version,
                'ProductVersion': args.version,
                'OriginalFilename': name + '.EXE',
                'InternalName': name,
            }
            for key, value in want.items():
                c.equal(strings.get(key), value, '%s: %s' % (where, key))
            desc = strings.get('FileDescription', '')
            c.expect(info['title'] in desc and OMAKE in desc,
                     '%s: FileDescription %r does not name the game %r and %r' % (where, desc, info['title'], OMAKE))
            c.expect(OMAKE in strings.get('ProductName', ''), '%s: ProductName %r' % (where, strings.get('ProductName')))
            c.expect(strings.get('LegalCopyright', '').startswith('©'),
                     '%s: LegalCopyright %r' % (where, strings.get('LegalCopyright')))
            for key, value in list(strings.items()) + [('file name', os.path.basename(path))]:
                c.expect(not installer_words(value), '%s: %s %r holds %s' % (where, key, value, installer_words(value)))
    # The inspector beside the release: a console program needing nothing a Windows lacks.
    path = os.path.join(args.dist, 'i686', 'FLAGDUMP.EXE')
    if c.expect(os.path.isfile(path), 'i686/FLAGDUMP.EXE: missing'):
        pe = read_pe('FLAGDUMP.EXE', c, path)
        if pe is not None:
            c.equal(pe.OPTIONAL_HEADER.Subsystem, SUBSYSTEM_CONSOLE, 'FLAGDUMP.EXE: subsystem')
            c.equal(pe.FILE_HEADER.TimeDateStamp, 0, 'FLAGDUMP.EXE: link timestamp')
            dlls = imports(pe)
            c.expect(dlls and all(d.lower() in ALLOWED_DLLS for d in dlls), 'FLAGDUMP.EXE imports %s' % dlls)
    return c.finish()


# ---------------------------------------------------------------------------

def copy_source(source, dest):
    """The tree as a fresh clone would have it: no build output, no repository."""
    skip = {'build', 'dist', '.git'}
    shutil.copytree(source, dest, ignore=lambda d, names: [n for n in names if os.path.samefile(d, source)
                                                           and n in skip])


def build_release(src, stage, env, jobs):
    """Configure, build and install the 32-bit release as scripts/build does."""
    run(['cmake', '--preset', 'i686'], cwd=src, env=env)
    run(['cmake', '--build', '--preset', 'i686', '-j', str(jobs)], cwd=src, env=env)
    run(['cmake', '--install', os.path.join(src, 'build', 'i686'), '--prefix', stage], cwd=src, env=env)


def package(src, stage, out, version, env):
    run([sys.executable, os.path.join(src, 'release', 'package.py'), '--version', version, '--programs', stage,
         '--readme', os.path.join(src, 'docs', 'players-readme.txt'), '--license', os.path.join(src, 'LICENSE'),
         '--out', out], env=env)


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def cmd_reproducible(args):
    c = Checks()
    jobs = max(1, (os.cpu_count() or 2) // 2)
    base = {k: v for k, v in os.environ.items() if k not in ('SOURCE_DATE_EPOCH', 'TZ', 'LANG', 'LC_ALL')}
    # Builds that differ in everything a build may not depend on: folder, time zone, locale, time of day.
    worlds = [
        ('a', dict(base, TZ='UTC', LANG='C.UTF-8')),
        ('second-build-with-a-longer-path', dict(base, TZ='Asia/Tokyo', LANG='ja_JP.UTF-8')),
    ]
    epoch = '1767225600'
    work = tempfile.mkdtemp(prefix='release-repro-')
    try:
        results = []
        for folder, env in worlds:
            src = os.path.join(work, folder, 'src')
            stage = os.path.join(work, folder, 'stage')
            copy_source(args.source, src)
            # The .EXE files must not depend on any date: built without SOURCE_DATE_EPOCH.
            build_release(src, stage, env, jobs)
            version = run(['sed', '-n', 's/^CMAKE_PROJECT_VERSION:STATIC=//p',
                           os.path.join(src, 'build', 'i686', 'CMakeCache.txt')]).stdout.decode().strip()
            out = os.path.join(work, folder, 'out')
            package(src, stage, out, version, dict(env, SOURCE_DATE_EPOCH=epoch))
            files = {}
            for d in (stage, out):
                for n in sorted(os.listdir(d)):
                    with open(os.path.join(d, n), 'rb') as f:
                        files[n] = f.read()
            results.append(files)
        a, b = results
        c.equal(sorted(a), sorted(b), 'files of the two builds')
        c.expect(sum(n.endswith('.EXE') for n in a) == len(PROGRAMS) + 1, 'built .EXE files: %s' % sorted(a))
        c.expect(any(n.endswith('.zip') for n in a), 'no zip packaged: %s' % sorted(a))
        for n in sorted(set(a) & set(b)):
            c.expect(a[n] == b[n], '%s differs between the builds, first at byte %d (sizes %d, %d)' % (
                n, first_difference(a[n], b[n]), len(a[n]), len(b[n])))
        print('compared: %s' % ' '.join(sorted(a)))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return c.finish()


def main(argv):
    for stream in (sys.stdout, sys.stderr):
        stream.reconfigure(encoding='utf-8', errors='backslashreplace')
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    sub = parser.add_subparsers(dest='command', required=True)
    p = sub.add_parser('resources')
    p.add_argument('--dist', required=True)
    p.add_argument('--version', required=True)
    p.add_argument('--windows-build', required=True, help='folder holding the i686/ and x86_64/ builds')
    p = sub.add_parser('reproducible')
    p.add_argument('--source', required=True)
    args = parser.parse_args(argv)
    try:
        return {'resources': cmd_resources, 'reproducible': cmd_reproducible}[args.command](args)
    except SetupError as e:
        print('ERROR: %s' % e)
        return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
