"""What Wine's traces show: the calls of the relay trace, the dialogs among them,
the texts Wine's message box drew, and what the probe read off the screen."""

import dataclasses
import re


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
