"""How a run is held against its case: the DLL search before the first dialog,
the texts as Wine shows them, and the bytes that differ."""


import testkit as kit
from case_table import LOAD_LIBRARY_SEARCH_SYSTEM32


def dll_search_problems(calls):
    """Whether the program kept its own folder out of the DLL search before its first dialog:
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32), which the system granted."""
    first = next((i for i, c in enumerate(calls) if c.fn in kit.DIALOG_FUNCTIONS), len(calls))
    if any(c.fn == 'SetDefaultDllDirectories' and [a.number for a in c.args] == [LOAD_LIBRARY_SEARCH_SYSTEM32]
           and c.ret for c in calls[:first]):
        return []
    seen = ['SetDefaultDllDirectories(%s) -> %s' % (','.join('%x' % a.number for a in c.args), c.ret)
            for c in calls if c.fn == 'SetDefaultDllDirectories']
    return ['no SetDefaultDllDirectories(0x%x) granted before the first dialog (traced: %s)' % (
        LOAD_LIBRARY_SEARCH_SYSTEM32, '; '.join(seen) or 'none')]


def cp932(text):
    """What MultiByteToWideChar(932) makes of the program's bytes for this text."""
    return text.encode('cp932').decode('cp932')


def same_text(want, have, cut):
    """Whether a traced text is the wanted one; one Wine cut short, its beginning."""
    return have is not None and (want.startswith(have) if cut else want == have)


def bytes_diff(want, have, limit=6):
    if want is None or have is None:
        return ['expected %s, seen %s' % tuple('nothing' if b is None else '%d bytes' % len(b) for b in (want, have))]
    n = max(len(want), len(have))
    bad = [i for i in range(n) if i >= len(want) or i >= len(have) or want[i] != have[i]]
    out = [kit.difference(want, have)]
    rows = sorted({i // 16 * 16 for i in bad})
    out.append('%d bytes differ in %d rows of 16; first rows:' % (len(bad), len(rows)))
    for row in rows[:limit]:
        out.append('%08x expected %s' % (row, want[row:row + 16].hex(' ')))
        out.append('%08x seen     %s' % (row, have[row:row + 16].hex(' ')))
    return out
