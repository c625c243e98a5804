"""What the Wine, release and flagdump tests and scripts/try share: the facts the
programs are held to (facts.ini), savegen, bounded child processes, and Wine:
its environment, a template prefix made once and copied cheaply, a session of
a prefix with its display and wineserver, the one start failure of Wine's own
that may be retried, the calls its relay trace shows and the dialogs it drew.
Standard library only.

  testkit.py programs [FACTS]    the games' programs of facts.ini (or FACTS), on one line
  testkit.py release-programs    every program of the release (tools/programs.txt), on one line
  testkit.py arches              the Windows builds (CMakePresets.json), on one line
  testkit.py locales             the Wine locales, the Japanese (the default) first, on one line
  testkit.py template-in BUILD   where the native build tree BUILD keeps the Japanese template prefix
  testkit.py make-template DIR [LANG]
                                 create (or keep, if current) the template prefix
                                 of that locale (ja_JP.UTF-8 unless given)
"""

import configparser
import ctypes
import dataclasses
import fcntl
import glob
import hashlib
import json
import locale
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

FACTS_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'facts.ini')
RELEASE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'release')
PRESETS_FILE = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                            'CMakePresets.json')


def windows_arches(path=PRESETS_FILE):
    """The Windows builds: the configure presets of CMakePresets.json with a toolchain file, in order."""
    with open(path, encoding='utf-8') as f:
        return tuple(p['name'] for p in json.load(f)['configurePresets'] if 'toolchainFile' in p)


ARCHES = windows_arches()
# Words that make Windows guess a 32-bit program is an installer and ask for elevation.
INSTALLER_WORDS = ('install', 'setup', 'update', 'upgrade', 'patch', 'インストール', 'セットアップ', 'アップデート',
                   'パッチ')


class SetupError(Exception):
    """The test could not be set up: not a verdict on the program."""


def log(msg):
    print(msg, flush=True)


# ---------------------------------------------------------------------------
# Facts

class Facts:
    def __init__(self, path=FACTS_FILE):
        parser = configparser.ConfigParser(interpolation=None)
        with open(path, encoding='utf-8') as f:
            parser.read_file(f)
        self.parser = parser
        self.path = path
        self.programs = parser['programs']['names'].split()
        self.texts = dict(parser['texts'])
        self.styles = {k: int(v, 16) for k, v in parser['styles'].items()}
        self.ini = dict(parser['ini'])
        self.dlls = parser['windows']['dlls'].split()
        self.restore = dict(parser['restore'])
        self.restore_styles = {k: int(v, 16) for k, v in parser['restore-styles'].items()}

    def program(self, name):
        if name not in self.programs:
            raise SetupError('%s is not a program of facts.ini: %s' % (name, ' '.join(self.programs)))
        p = dict(self.parser[name])
        p['name'] = name
        p['table'] = self.table(name)
        p['fresh_size'] = int(p['fresh_size'])
        # The game's title is what the caption shows before " おまけ".
        p['title'] = p['caption'].split(' おまけ')[0]
        return p

    def style(self, key):
        return self.styles.get(key, self.styles['error'])

    def restore_text(self, key, backup='', kept='', save=''):
        """A text of RESTORE.EXE, its lines joined (KEY, KEY.2 ...), %B, %K and %S filled in."""
        lines, n = [self.restore[key]], 2
        while '%s.%d' % (key, n) in self.restore:
            lines.append(self.restore['%s.%d' % (key, n)])
            n += 1
        return '\n'.join(lines).replace('%B', backup).replace('%K', kept).replace('%S', save)

    def restore_style(self, key):
        return self.restore_styles.get(key, self.styles['error'])

    def restore_caption(self, name=None):
        """RESTORE.EXE's caption for game NAME's dialogs, or for those of no single game."""
        return '%s %s' % (self.program(name)['title'], self.restore['caption']) if name else self.restore['caption']

    def kept_extensions(self):
        """'.k01' ... of the kept copy, in the order a restore takes them."""
        first, last = self.restore['kept'].split('-')
        return ['.%s%02d' % (first[0], n) for n in range(int(first[1:]), int(last[1:]) + 1)]

    def table(self, name):
        """The game's table rows in row order: the file `table` names beside facts.ini, one name a line."""
        path = os.path.join(os.path.dirname(self.path), self.parser[name]['table'])
        with open(path, encoding='ascii') as f:
            return f.read().splitlines()

    def window(self, name):
        """A program's record window: offset, records, record, field and value bytes, size (all of it)."""
        p = self.program(name)
        record, field = (int(n) for n in self.parser['layouts'][p['layout']].split())
        records = int(p['records'])
        return {'offset': int(p['offset']), 'records': records, 'record': record, 'field': field,
                'value': record - field, 'size': records * record}

    def rows(self, name):
        """The rows of the program's table, which fill the window from row 0."""
        return len(self.table(name))

    def set_value(self, name):
        return bytes.fromhex(self.program(name)['set_value'])

    def skip_rules(self, name):
        """[(prefix, marker)] in the order they are tested; a marker rule also wants '_' at byte 7."""
        rules = [r.split() for r in self.program(name)['skip'].split('|')]
        return [(r[0], r[1:] == ['+marker']) for r in rules]

    def carry(self, name):
        """(prefix, row) of the program's carry rule, or None: the row of that flag in the table."""
        flag = self.parser[name]['carry']
        return (flag, self.table(name).index(flag)) if flag else None


# What savegen and each Windows program are compiled from (the facts and the
# tables they read when they run are not): savegen every profile with the
# engine's native side, a program its own folder with the engine.
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
COMPILED = ('.cpp', '.h', '.in', 'programs.txt')
NATIVE_SOURCES = ('unlock-engine/*', 'tools/**/*', 'tests/support/*')
NOT_NATIVE = ('platform_win32.cpp',)


def program_sources(name):
    return ('unlock-engine/*', 'tools/%s/*' % name, 'tools/*.h')


def newest_source(patterns, leave_out=()):
    """(mtime, path relative to the checkout) of the newest compiled source the glob PATTERNS give."""
    paths = {p for pattern in patterns for p in glob.glob(os.path.join(ROOT, pattern), recursive=True)}
    return max([(os.stat(p).st_mtime, os.path.relpath(p, ROOT)) for p in paths
                if p.endswith(COMPILED) and os.path.basename(p) not in leave_out] or [(0, None)])


def stale_builds(savegen, programs):
    """What was built before its sources last changed: savegen, and each of PROGRAMS
    (the .EXE files a run takes); one line each, saying what to build."""
    stale = []
    for built, sources, leave_out, how in \
            [(savegen, NATIVE_SOURCES, NOT_NATIVE, 'cmake --build --preset native')] + \
            [(exe, program_sources(os.path.basename(exe).split('.')[0]), (), 'scripts/build') for exe in programs]:
        when, source = newest_source(sources, leave_out)
        if os.path.exists(built) and os.stat(built).st_mtime < when:
            stale.append('%s was built before %s last changed: build it again (%s; scripts/test builds all)'
                         % (built, source, how))
    return stale


def swap_extension(file_name, ext):
    """plrxcon.sav -> plrxcon.bak: what the programs keep beside a save."""
    return os.path.splitext(file_name)[0] + ext


# ---------------------------------------------------------------------------
# Child processes. Output goes to files, never pipes: Wine's daemons inherit the
# handles and would hold a pipe open long after the program ended.

def run_tool(args, env=None, timeout=30, what=None, cwd=None):
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        try:
            p = subprocess.run(args, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                               timeout=timeout)
        except subprocess.TimeoutExpired:
            raise SetupError('%s did not finish within %d s' % (what or args[0], timeout))
        except OSError as e:
            raise SetupError('%s: %s' % (what or args[0], e))
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(args, p.returncode, out.read(), err.read())


def savegen(tool, name, *words):
    r = run_tool([tool, name] + list(words), what='savegen %s %s' % (name, words[0]))
    if r.returncode != 0:
        raise SetupError('savegen %s %s failed (%d): %s' % (name, ' '.join(words), r.returncode,
                                                           r.stderr.decode('utf-8', 'replace')))
    return r.stdout


def savegen_file(tool, name, verb, work, *inputs):
    """The bytes savegen writes for VERB (realistic, fresh, expect IN)."""
    out = os.path.join(work, '%s-%s-%d.sav' % (name, verb, len(os.listdir(work))))
    savegen(tool, name, verb, *inputs, out)
    with open(out, 'rb') as f:
        return f.read()


def end_process(p, wait=5):
    """Terminates, then kills, then reaps one child; every wait bounded."""
    if p.poll() is not None:
        return True
    for send in (p.terminate, p.kill):
        send()
        try:
            p.wait(wait)
            return True
        except subprocess.TimeoutExpired:
            pass
    return False


PR_SET_CHILD_SUBREAPER = 36


def become_subreaper():
    """What Wine daemonises (wineserver, its services) is then adopted here and can be reaped."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    except (OSError, AttributeError):
        pass


def _proc(pid, what):
    try:
        with open('/proc/%d/%s' % (pid, what), 'rb') as f:
            return f.read()
    except OSError:
        return b''


def prefix_processes(prefix):
    """Live processes of this Wine prefix, and zombie children of this process."""
    entry = ('WINEPREFIX=' + prefix).encode()
    me = os.getpid()
    found = []
    for pid in (int(p) for p in os.listdir('/proc') if p.isdigit()):
        fields = _proc(pid, 'stat').rsplit(b')', 1)[-1].split()
        if pid == me or len(fields) < 2:
            continue
        zombie, child = fields[0] == b'Z', int(fields[1]) == me
        if (zombie and child) or (not zombie and entry in _proc(pid, 'environ').split(b'\0')):
            found.append(pid)
    return found


def end_prefix(prefix, env, bound=10):
    """wineserver -k, then every process left of the prefix: TERM, then KILL. Returns what would not go."""
    try:
        subprocess.run(['wineserver', '-k'], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=bound)
    except (OSError, subprocess.TimeoutExpired):
        pass
    deadline = time.monotonic() + bound
    while True:
        left = prefix_processes(prefix)
        if not left:
            return []
        late = time.monotonic() > deadline - bound / 2
        for pid in left:
            try:
                if os.waitpid(pid, os.WNOHANG)[0] == pid:
                    continue
            except ChildProcessError:
                pass
            try:
                os.kill(pid, signal.SIGKILL if late else signal.SIGTERM)
            except ProcessLookupError:
                pass
        if time.monotonic() > deadline:
            return ['%d %s' % (pid, _proc(pid, 'cmdline').replace(b'\0', b' ').decode('utf-8', 'replace'))
                    for pid in prefix_processes(prefix)]
        time.sleep(0.05)


# ---------------------------------------------------------------------------
# Wine

# Wine takes the system's ANSI code page from LANG (LC_ALL would override it):
# a Japanese Windows, and a Western one whose dialogs must read the same.
JAPANESE = 'ja_JP.UTF-8'
WESTERN = 'C.UTF-8'
CODE_PAGES = {JAPANESE: 932, WESTERN: 1252}


def wine_env(prefix=None, display=None, lang=JAPANESE):
    env = {k: v for k, v in os.environ.items()
           if not (k.startswith('LC_') or k.startswith('WINE') or k in ('LANG', 'LANGUAGE', 'DISPLAY'))}
    env.setdefault('HOME', os.path.expanduser('~'))  # Wine refuses to start without one
    env['LANG'] = lang                               # ANSI code page CODE_PAGES[lang]
    env['WINEDEBUG'] = '-all'
    env['WINEDLLOVERRIDES'] = 'mscoree,mshtml='      # no Mono or Gecko installer prompts
    if prefix:
        env['WINEPREFIX'] = prefix
    if display:
        env['DISPLAY'] = display
    return env


def check_locale():
    try:
        locale.setlocale(locale.LC_CTYPE, 'ja_JP.UTF-8')
    except locale.Error:
        raise SetupError('locale ja_JP.UTF-8 is not generated: Wine would use code page 1252')
    finally:
        locale.setlocale(locale.LC_CTYPE, 'C')


def failed_start(stderr, stdout=b''):
    """Wine 8.0 now and then fails to set up a new process before the .EXE is loaded
    (about 1 start in 300), or to map the .EXE, when it hands the name to start.exe,
    which reports that ShellExecuteEx failed: the failures that may be tried again,
    by their messages, as the program never ran."""
    text = ''.join(t.decode('latin-1') if isinstance(t, bytes) else t for t in (stderr, stdout))
    return 'virtual_alloc_first_teb' in text or 'failed to map the shared user data' in text or \
        'ShellExecuteEx' in text


class FailedStart(Exception):
    """A Wine process ended with Wine's own start failure (failed_start): it never ran."""


WINE_START_TRIES = 3


def check_start(what, stderr, stdout=b''):
    """Raises FailedStart when the output of a Wine process that ended shows that it never ran."""
    if failed_start(stderr, stdout):
        raise FailedStart(what)


def retry_failed_starts(attempt, notes=None, tries=WINE_START_TRIES):
    """attempt() again, up to `tries` times in all, while it raises FailedStart: the one
    sound retry, as nothing ran; any other outcome stands. Each retry is noted in `notes`."""
    for n in range(1, tries + 1):
        try:
            return attempt()
        except FailedStart as e:
            if n == tries:
                raise SetupError('Wine failed to start %s %d times in a row' % (e, tries))
            if notes is not None:
                notes.append('Wine failed to start %s; started again' % e)


def run_wine_program(args, env, timeout, what=None, cwd=None):
    """run_tool for a Wine program, started again while Wine failed to set up its process."""
    def attempt():
        r = run_tool(args, env=env, timeout=timeout, what=what, cwd=cwd)
        check_start(what or args[0], r.stderr, r.stdout)
        return r
    return retry_failed_starts(attempt)


# Wine's relay trace (WINEDEBUG=+relay, the functions RELAY_INCLUDE names):
#   0110:Call KERNEL32.CreateFileW(00c68fa0 L"rag2con.tmp",40000000,...) ret=6569e981
#   0110:Ret  KERNEL32.CreateFileW() retval=0000007c ret=6569e981
RELAY_CALL = re.compile(rb'^([0-9a-f]+):Call (\w+)\.(\w+)\((.*)\) ret=[0-9a-f]+$')
RELAY_RET = re.compile(rb'^([0-9a-f]+):Ret  (\w+)\.(\w+)\(\) retval=([0-9a-f]+) ret=[0-9a-f]+$')
# One argument: a number, then the string it points to where Wine shows one: L"..."
# for a wide one, "..." for a narrow one, and "..."... when Wine cut it short.
RELAY_ARG = re.compile(rb'([0-9a-f]+)(?: (L?)"((?:[^"\\]|\\.)*)"(\.\.\.)?)?(?:,|$)')


DIALOG_FUNCTIONS = ('MessageBoxA', 'MessageBoxW')  # every dialog is one of these calls


@dataclasses.dataclass
class RelayArg:
    number: int
    string: bytes = None  # as Wine escaped it
    wide: bool = False
    cut: bool = False


@dataclasses.dataclass
class RelayCall:
    fn: str
    args: list  # of RelayArg
    ret: int = None


def trace_lines(path):
    """The lines of a trace file; none when there is no file."""
    try:
        with open(path, 'rb') as f:
            return f.read().splitlines()
    except OSError:
        return []


def relay_calls(path):
    """The traced calls in order, each with its return once it came."""
    out, pending = [], {}
    for line in trace_lines(path):
        m = RELAY_CALL.match(line)
        if m:
            args, at, text = [], 0, m.group(4)
            while at < len(text):
                a = RELAY_ARG.match(text, at)
                if not a:
                    break
                args.append(RelayArg(int(a.group(1), 16), a.group(3), a.group(2) == b'L', bool(a.group(4))))
                at = a.end()
            call = RelayCall(m.group(3).decode(), args)
            out.append(call)
            pending.setdefault((m.group(1), call.fn), []).append(call)
            continue
        m = RELAY_RET.match(line)
        if m and pending.get((m.group(1), m.group(3).decode())):
            pending[(m.group(1), m.group(3).decode())].pop().ret = int(m.group(4), 16)
    return out


def unescape_relay(s, wide):
    """Wine's debugstr: printable ASCII as is, \\n \\r \\t \\" \\\\, the rest a byte \\xNN
    (narrow: read here as code page 932) or a UTF-16 unit \\NNNN (wide). Returns the text."""
    simple = {'n': '\n', 'r': '\r', 't': '\t'}
    text = s.decode('latin-1')
    if wide:
        units = re.sub(r'\\([0-9a-fA-F]{4}|.)', lambda m: chr(int(m.group(1), 16)) if len(m.group(1)) == 4
                       else simple.get(m.group(1), m.group(1)), text)
        return units.encode('utf-16-le', 'surrogatepass').decode('utf-16-le', 'replace')
    raw = re.sub(r'\\(x[0-9a-fA-F]{2}|.)',
                 lambda m: chr(int(m.group(1)[1:], 16)) if m.group(1)[0] == 'x' else simple.get(m.group(1), m.group(1)),
                 text)
    return raw.encode('latin-1').decode('cp932', 'replace')


# The text as Wine's message box set it up to be drawn (+msgbox).
MSGBOX_TEXT = re.compile(rb'^[0-9a-f]+:trace:msgbox:MSGBOX_OnInit L"((?:[^"\\]|\\.)*)"(\.\.\.)?$')


@dataclasses.dataclass
class DialogCall:
    api: str
    text: str
    text_cut: bool
    caption: str
    caption_cut: bool
    style: int
    ret: int = None


def drawn_texts(path):
    """The texts the message boxes drew, in order: (text, cut)."""
    return [(unescape_relay(m.group(1), True), bool(m.group(2)))
            for m in map(MSGBOX_TEXT.match, trace_lines(path)) if m]


def dialog_calls(path):
    """The MessageBoxW (or MessageBoxA) calls in order, from the relay trace: text
    and caption (cut: Wine shortened them), style, and the return once it came."""
    calls = []
    for c in relay_calls(path):
        if c.fn not in DIALOG_FUNCTIONS or len(c.args) != 4:
            continue
        text, caption = [None if a.string is None else unescape_relay(a.string, a.wide) for a in c.args[1:3]]
        calls.append(DialogCall(c.fn, text, c.args[1].cut, caption, c.args[2].cut, c.args[3].number, c.ret))
    return calls


def probe_records(path):
    """What dlgprobe found on the screen: (caption, text, buttons, pressed) per dialog."""
    def unescape(field):
        return re.sub(r'\\(.)', lambda m: {'t': '\t', 'n': '\n', 'r': '\r'}.get(m.group(1), m.group(1)), field)
    try:
        with open(path, encoding='utf-8', errors='replace') as f:
            rows = [line.rstrip('\n').split('\t') for line in f if line.endswith('\n')]
    except OSError:
        return []
    return [(unescape(r[0]), unescape(r[1]), r[2], int(r[3])) for r in rows if len(r) == 4]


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


# A session: one prefix of one locale (copied from its template), its display and
# a wineserver that stays, so each program's start is quick and its trace its own.
T_XVFB = 10       # Xvfb to give its display
T_WARM = 60       # the first Wine process of the new prefix (services, desktop)
WORK_MARK = '.wine-work'  # only a folder holding it is ever emptied
OLD_WORK_MARK = '.wine-e2e-work'  # what the Wine tests once marked theirs with


def start_xvfb(err_path):
    """An Xvfb of its own on a free display: (process, ':N')."""
    r, w = os.pipe()
    try:
        xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(w), '-nolisten', 'tcp', '-screen', '0', '1024x768x24'],
                                pass_fds=(w,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=open(err_path, 'wb'))
        os.close(w)
        w = None
        got = b''
        deadline = time.monotonic() + T_XVFB
        while not got.endswith(b'\n'):
            ready, _, _ = select.select([r], [], [], max(0, deadline - time.monotonic()))
            chunk = os.read(r, 16) if ready else b''
            if not chunk:
                end_process(xvfb)
                raise SetupError('Xvfb gave no display number within %d s' % T_XVFB)
            got += chunk
    except OSError as e:
        raise SetupError('Xvfb: %s' % e)
    finally:
        os.close(r)
        if w is not None:
            os.close(w)
    return xvfb, ':' + got.decode().strip()


def usable_display(display):
    """Whether an X display answers: a person's, whose dialogs are theirs to answer."""
    if not display:
        return False
    try:
        return subprocess.run(['xdpyinfo', '-display', display], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=5).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def empty_work(work):
    """Removes a work folder, also one a run cut off left with an immutable or append-only file."""
    shutil.rmtree(work, ignore_errors=True)
    if os.path.exists(work):
        run_tool(['chattr', '-R', '-i', '-a', work], what='chattr -R')
        shutil.rmtree(work, ignore_errors=True)
    if os.path.exists(work):
        raise SetupError('%s could not be emptied' % work)


class WineSession:
    """WORK/prefix of locale LANG from its template, with its own Xvfb (or a person's
    DISPLAY; none without a screen) and a wineserver that stays until stop(). The probe
    (dlgprobe.exe) boots the prefix and proves its code page."""

    def __init__(self, work, template, probe=None, lang=JAPANESE, display=None, screen=True):
        self.work, self.lang, self.probe, self.screen = os.path.abspath(work), lang, probe, screen
        self.base_template = template
        self.prefix = os.path.join(self.work, 'prefix')
        self.env = wine_env(self.prefix, lang=lang)
        self.display = display  # a person's: windows managed, no Xvfb
        self.xvfb = None

    def unix(self, win_path):
        """C:\\a\\b in this prefix."""
        return os.path.join(self.prefix, 'drive_c', *[p for p in win_path[3:].split('\\') if p])

    def start(self):
        """Makes the template where it is not current (once, about 20 s), then the session."""
        if os.path.exists(self.work) and not any(os.path.exists(os.path.join(self.work, mark))
                                                 for mark in (WORK_MARK, OLD_WORK_MARK)):
            raise SetupError('%s exists and is not a work folder of the test kit' % self.work)
        empty_work(self.work)
        os.makedirs(self.work)
        open(os.path.join(self.work, WORK_MARK), 'w').close()
        make_template(self.base_template, self.lang)
        copy_template(template_for(self.base_template, self.lang), self.prefix)
        if self.display:
            self.env['DISPLAY'] = self.display
        elif self.screen:
            self.xvfb, self.env['DISPLAY'] = start_xvfb(os.path.join(self.work, 'xvfb.err'))
        run_tool(['wineserver', '-p'], env=self.env, what='wineserver -p')
        if not self.probe:  # console programs only: they boot the prefix themselves
            return
        if self.display:  # a window manager places and decorates the dialogs
            run_wine_program(['wine', 'reg', 'add', 'HKCU\\Software\\Wine\\X11 Driver', '/v', 'Managed', '/d', 'Y',
                              '/f'], env=self.env, timeout=T_WARM, what='wine reg add')
        # The prefix's services and desktop booted now; the probe tells the code page
        # the programs will run under, which must be the locale's.
        r = run_wine_program(['wine', self.probe, 'acp'], env=self.env, timeout=T_WARM, what='the first Wine process')
        if r.returncode != 0:
            raise SetupError('the prefix did not boot: dlgprobe exit %d: %s' % (
                r.returncode, r.stderr.decode('utf-8', 'replace')[-2000:]))
        if r.stdout.strip() != str(CODE_PAGES[self.lang]).encode():
            raise SetupError('LANG=%s gives code page %s, not %d' % (
                self.lang, r.stdout.strip().decode('ascii', 'replace'), CODE_PAGES[self.lang]))

    def stop(self):
        """Ends the prefix's processes and the Xvfb; returns what would not end."""
        stuck = end_prefix(self.prefix, self.env)
        if self.xvfb and not end_process(self.xvfb):
            stuck.append('%d Xvfb' % self.xvfb.pid)
        return stuck

    def shot(self, path, window='root'):
        """A PNG of the screen, or of one X window (an id); False when none was taken."""
        try:
            return subprocess.run(['import', '-display', self.env['DISPLAY'], '-window', window, path],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  timeout=10).returncode == 0
        except (OSError, subprocess.TimeoutExpired):
            return False

    def visible_window(self, caption):
        """The X window id of a visible window of this caption, or None."""
        try:
            r = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', caption],
                               env=dict(self.env), stdin=subprocess.DEVNULL, capture_output=True, timeout=5)
        except (OSError, subprocess.TimeoutExpired):
            return None
        ids = r.stdout.split()
        return ids[0].decode() if ids else None


def main(argv):
    if argv[:1] == ['programs'] and len(argv) <= 2:
        print(' '.join(Facts(*argv[1:]).programs))
        return 0
    if argv == ['release-programs']:
        sys.path.insert(0, RELEASE_DIR)
        import package  # release/package.py: the one reader of tools/programs.txt
        print(' '.join(package.program_names()))
        return 0
    if argv == ['arches']:
        print(' '.join(ARCHES))
        return 0
    if argv == ['locales']:
        print(' '.join(CODE_PAGES))
        return 0
    if argv[:1] == ['template-in'] and len(argv) == 2:
        print(template_in(argv[1]))
        return 0
    if len(argv) in (2, 3) and argv[0] == 'make-template':
        become_subreaper()
        try:
            return make_template(*argv[1:])
        except SetupError as e:
            log('ERROR: %s' % e)
            return 2
    print(__doc__.split('\n\n')[1], file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
