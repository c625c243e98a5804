"""The template prefix of each locale: made once per build tree, kept while Wine
stays the same, and copied cheaply for each session."""

import fcntl
import hashlib
import json
import os
import shutil
import time

from setup_error import SetupError, log
from processes import end_prefix, run_tool
from wine_env import CODE_PAGES, JAPANESE, wine_env


def template_in(native_build):
    """Where a native build tree keeps the Japanese template prefix (tests/CMakeLists.txt asks here)."""
    return os.path.join(native_build, 'tests', 'e2e', 'prefix-template')


# The template prefix: made once per build tree (about 20 s) and kept while Wine
# stays the same. Its system files are hard-linked into each copy, which takes a
# copy from 2.5 s and 1.3 GB to well under 0.1 s; Wine never rewrites them.
LINKED_SUFFIXES = ('.dll', '.exe', '.nls', '.sys', '.drv', '.ocx', '.acm', '.cpl', '.tlb', '.ds', '.com',
                   '.vxd', '.msstyles')
STAMP = 'e2e-template.json'
STAMP_FORMAT = 4
# What WINEDEBUG=+relay traces: the dialogs, the DLL search set before them (shown
# as kernel32's or kernelbase's), and the kernel calls that carry the durability
# promises (tests/e2e/durable_calls.py); no more, so a trace stays small.
RELAY_INCLUDE = ';'.join([
    'user32.MessageBoxA', 'user32.MessageBoxW',
    'kernel32.SetDefaultDllDirectories', 'kernelbase.SetDefaultDllDirectories',
    'kernel32.CreateFileA', 'kernel32.CreateFileW', 'kernel32.WriteFile', 'kernel32.FlushFileBuffers',
    'kernel32.CloseHandle', 'kernel32.MoveFileExA',
])
TEMPLATE_REG = '''REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]
"Managed"="N"

[HKEY_CURRENT_USER\\Software\\Wine\\Debug]
"RelayInclude"="%s"
''' % RELAY_INCLUDE
# A Western Windows draws Japanese in its dialog font through font linking to a
# Japanese font; Wine's own links name Windows fonts this machine lacks, so
# Tahoma (what "MS Shell Dlg" stands for here) links to Debian's IPA Gothic.
# Wine rewrites the links when the code page changes: one template per locale.
FONT_LINK = ('HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink',
             'Tahoma', 'ipag.ttf,IPAGothic')


def locale_reg(lang):
    """What a prefix of this locale needs besides Wine's own settings, as a REGEDIT4 file."""
    if lang == JAPANESE:
        return 'REGEDIT4\n'
    key, name, link = FONT_LINK
    multi = ','.join('%02x' % b for b in (link + '\0\0').encode('ascii'))  # REGEDIT4: hex(7) in ANSI
    return 'REGEDIT4\n\n[%s]\n"%s"=hex(7):%s\n' % (key, name, multi)


def template_reg(lang):
    return TEMPLATE_REG + locale_reg(lang)[len('REGEDIT4\n'):]


def template_for(template, lang):
    """Where the template prefix of a locale is kept: the Japanese one at TEMPLATE."""
    return template if lang == JAPANESE else '%s-%s' % (template, lang)
T_TEMPLATE = 180


def _linked(rel):
    return rel.startswith('drive_c/windows/') and rel.lower().endswith(LINKED_SUFFIXES)


def _linked_digest(template):
    """Size and mtime of every hard-linked file: a run that wrote through a link changes it."""
    h = hashlib.sha256()
    for root, dirs, files in os.walk(template):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(root, name)
            rel = os.path.relpath(path, template)
            if _linked(rel) and not os.path.islink(path):
                st = os.stat(path)
                h.update(('%s %d %d\n' % (rel, st.st_size, st.st_mtime_ns)).encode('utf-8', 'surrogateescape'))
    return h.hexdigest()


def _wine_version():
    return run_tool(['wine', '--version'], env=wine_env()).stdout.decode().strip()


def template_problem(template, lang=None):
    try:
        with open(os.path.join(template, STAMP)) as f:
            stamp = json.load(f)
        with open(os.path.join(template, '.update-timestamp')) as f:
            timestamp = f.read().split()[0]
    except (OSError, ValueError, IndexError):
        return 'absent or unfinished'
    if stamp.get('format') != STAMP_FORMAT:
        return 'older format'
    if lang is not None and stamp.get('lang') != lang:
        return 'other locale'
    if stamp.get('wine') != _wine_version():
        return 'other Wine version'
    # A mismatch makes Wine update the prefix in every copy, through the hard links.
    inf = [p for p in ('/usr/share/wine/wine.inf', '/usr/local/share/wine/wine.inf') if os.path.exists(p)]
    if inf and str(int(os.stat(inf[0]).st_mtime)) != timestamp:
        return 'Wine was reinstalled since'
    if stamp.get('linked') != _linked_digest(template):
        return 'its system files changed'
    return None


def make_template(template, lang=JAPANESE):
    if lang not in CODE_PAGES:
        raise SetupError('no template for locale %s: %s' % (lang, ' '.join(CODE_PAGES)))
    template = os.path.abspath(template_for(template, lang))
    os.makedirs(os.path.dirname(template), exist_ok=True)
    with open(template + '.lock', 'w') as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        problem = template_problem(template, lang)
        if problem is None:
            log('template %s is current' % template)
            return 0
        log('building template %s, %s (%s)' % (template, lang, problem))
        started = time.monotonic()
        work = '%s.new.%d' % (template, os.getpid())
        shutil.rmtree(work, ignore_errors=True)
        env = wine_env(work, lang=lang)
        try:
            for args in (['wineboot', '-i'], ['wine', 'regedit', '/S', os.path.join(work, 'e2e.reg')]):
                if args[0] == 'wine':
                    with open(args[-1], 'w', newline='\r\n') as f:
                        f.write(template_reg(lang))
                r = run_tool(args, env=env, timeout=T_TEMPLATE, what=' '.join(args[:2]))
                if r.returncode != 0:
                    raise SetupError('%s failed (%d): %s' % (' '.join(args[:2]), r.returncode,
                                                             r.stderr.decode('utf-8', 'replace')[-2000:]))
            os.remove(os.path.join(work, 'e2e.reg'))
            # Waiting for the server to end is what writes the registry files.
            run_tool(['wineserver', '-w'], env=env, timeout=T_TEMPLATE, what='wineserver -w')
            with open(os.path.join(work, 'user.reg'), encoding='utf-8', errors='replace') as f:
                user_reg = f.read()
            with open(os.path.join(work, 'system.reg'), encoding='utf-8', errors='replace') as f:
                system_reg = f.read()
            if '"Managed"="N"' not in user_reg or '"RelayInclude"="%s"' % RELAY_INCLUDE not in user_reg or (
                    lang != JAPANESE and '"%s"=str(7):"%s\\0"' % FONT_LINK[1:] not in system_reg):
                raise SetupError('the template registry lacks the test settings')
            if not os.path.isdir(os.path.join(work, 'drive_c/windows/syswow64')):
                raise SetupError('the template has no 32-bit side: is wine32 installed?')
            with open(os.path.join(work, STAMP), 'w') as f:
                json.dump({'format': STAMP_FORMAT, 'lang': lang, 'wine': _wine_version(),
                           'linked': _linked_digest(work)}, f)
            shutil.rmtree(template, ignore_errors=True)
            os.rename(work, template)
        finally:
            stuck = end_prefix(work, env)
            shutil.rmtree(work, ignore_errors=True)
        if stuck:
            raise SetupError('processes would not end: %s' % stuck)
        log('template built in %.1f s' % (time.monotonic() - started))
        return 0


def copy_template(template, dest):
    """A prefix of its own from the template; refuses a template that is not current."""
    problem = template_problem(template)
    if problem:
        raise SetupError('template prefix %s is not usable (%s): run make-template' % (template, problem))
    shutil.rmtree(dest, ignore_errors=True)
    for root, dirs, files in os.walk(template):
        rel_root = os.path.relpath(root, template)
        out_root = os.path.normpath(os.path.join(dest, rel_root))
        os.makedirs(out_root, exist_ok=True)
        for name in [d for d in dirs if os.path.islink(os.path.join(root, d))] + files:
            src, out = os.path.join(root, name), os.path.join(out_root, name)
            rel = os.path.normpath(os.path.join(rel_root, name))
            if name in dirs:
                dirs.remove(name)
            if os.path.islink(src):
                os.symlink(os.readlink(src), out)
            elif rel == STAMP:
                continue
            elif _linked(rel):
                try:
                    os.link(src, out)
                except OSError:  # another file system: a plain copy, slower but the same
                    shutil.copy2(src, out)
            else:
                shutil.copy2(src, out)
