"""The kernel calls that carry a completed run's durability, read from Wine's
relay trace of the run (the relay include list names them: testkit.RELAY_INCLUDE):

- the window: WriteFile on the save's handle, then FlushFileBuffers on that
  handle, both before the closing dialog, and the handle closed after it; the
  save itself opened with OPEN_EXISTING, never created by that open;
- the new file (the copy NAME.bak of an existing save, or a save made fresh):
  a temporary of the save's stem (NAME.tmp, or another of its series such as
  NAME.t01) created with CREATE_NEW, written, flushed and closed, then renamed
  to its name by MoveFileExA with MOVEFILE_WRITE_THROUGH and without
  MOVEFILE_REPLACE_EXISTING, before the window is written.
"""

import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
import testkit as kit  # noqa: E402

CREATE_NEW, OPEN_EXISTING = 1, 3
MOVEFILE_REPLACE_EXISTING, MOVEFILE_WRITE_THROUGH = 1, 8
CREATES = ('CreateFileA', 'CreateFileW')


def number(call, i):
    """A 32-bit argument: a 64-bit build shows whatever the register's upper half held."""
    return call.args[i].number & 0xffffffff


def handle(call, i=0):
    return call.args[i].number


def name(call, i=0):
    """The last part of a path argument, lower case: the file names are ASCII, so the
    last escaped backslash is the separator even after a double-byte character."""
    text = call.args[i].string
    return None if text is None else text.split(b'\\\\')[-1].decode('ascii', 'replace').lower()


def message_box(call):
    return call.fn in kit.DIALOG_FUNCTIONS


def valid(handle):
    return handle not in (None, 0, 0xffffffff, 0xffffffffffffffff)


def handle_calls(evs, h, start, end):
    """Indexes of the WriteFile, FlushFileBuffers and CloseHandle calls on handle h within [start, end)."""
    found = {'WriteFile': [], 'FlushFileBuffers': [], 'CloseHandle': []}
    for i in range(start, end):
        if evs[i].fn in found and evs[i].args and handle(evs[i]) == h:
            found[evs[i].fn].append(i)
    return found


def problems(path, save_name, new_name=None):
    """What the trace at `path` breaks of the promises above, for a completed run on
    the save `save_name` that made the file `new_name` whole (None: a run that made
    no new file, whose window is checked alone); [] when it keeps them."""
    evs = kit.relay_calls(path)
    save_name, new_name = save_name.lower(), new_name and new_name.lower()
    series = re.compile(re.escape(save_name.rsplit('.', 1)[0]) + r'\.(tmp|t\d\d)$')
    found = []

    # The window, and the closing dialog shown while the save is open.
    boxes = [i for i, e in enumerate(evs) if message_box(e)]
    if not boxes:
        return ['no dialog traced']
    done = boxes[-1]
    open_handles, window = {}, None
    for i, e in enumerate(evs[:done]):
        if e.fn in CREATES and valid(e.ret):
            open_handles[e.ret] = (i, e)
        elif e.fn == 'CloseHandle' and e.args:
            open_handles.pop(handle(e), None)
    saves = [(h, i, e) for h, (i, e) in open_handles.items() if name(e) == save_name]
    if len(saves) != 1:
        return found + ['%d handles of %s open at the closing dialog, expected 1' % (len(saves), save_name)]
    h, opened, create = saves[0]
    if number(create, 4) != OPEN_EXISTING:
        found.append('%s opened with disposition %d, not OPEN_EXISTING' % (save_name, number(create, 4)))
    calls = handle_calls(evs, h, opened + 1, len(evs))
    writes = [i for i in calls['WriteFile'] if i < done and evs[i].ret == 1]
    flushes = [i for i in calls['FlushFileBuffers'] if writes and writes[-1] < i < done and evs[i].ret == 1]
    if not writes:
        found.append('no WriteFile on %s before the closing dialog' % save_name)
    elif not flushes:
        found.append('no FlushFileBuffers on %s after its last write, before the closing dialog' % save_name)
    if not [i for i in calls['CloseHandle'] if i > done]:
        found.append('%s not closed after the closing dialog' % save_name)

    # The new file: through a temporary, renamed once whole and on the disk.
    if new_name is None:
        return found
    moves = [i for i, e in enumerate(evs) if e.fn.startswith('MoveFileEx') and name(e, 1) == new_name]
    if len(moves) != 1:
        return found + ['%d MoveFileEx calls to %s, expected 1' % (len(moves), new_name)]
    move = evs[moves[0]]
    flags = number(move, 2)
    if move.fn != 'MoveFileExA' or move.ret != 1:
        found.append('%s to %s returned %s' % (move.fn, new_name, move.ret))
    if not flags & MOVEFILE_WRITE_THROUGH:
        found.append('MoveFileExA flags 0x%x lack MOVEFILE_WRITE_THROUGH' % flags)
    if flags & MOVEFILE_REPLACE_EXISTING:
        found.append('MoveFileExA flags 0x%x include MOVEFILE_REPLACE_EXISTING' % flags)
    if writes and not moves[0] < writes[0]:
        found.append('%s renamed after the window was written' % new_name)
    return found + temporary_problems(evs, moves[0], series, save_name)


def temporary_problems(evs, move, series, save_name, start=0):
    """What the temporary that the MoveFileExA call at index `move` renames breaks: a name of
    the save's series, created with CREATE_NEW after `start`, written, flushed and closed."""
    found, temp = [], name(evs[move], 0)
    if temp is None or not series.match(temp):
        found.append('MoveFileExA moves %s, not a temporary of %s' % (temp, save_name))
    creates = [i for i in range(start, move) if evs[i].fn in CREATES and name(evs[i]) == temp]
    if not creates:
        return found + ['%s never created before the rename' % temp]
    made = evs[creates[-1]]
    if number(made, 4) != CREATE_NEW:
        found.append('%s created with disposition %d, not CREATE_NEW' % (temp, number(made, 4)))
    if not valid(made.ret):
        return found + ['the create of %s failed' % temp]
    calls = handle_calls(evs, made.ret, creates[-1] + 1, move)
    writes = [i for i in calls['WriteFile'] if evs[i].ret == 1]
    flushes = [i for i in calls['FlushFileBuffers'] if writes and i > writes[-1] and evs[i].ret == 1]
    closes = [i for i in calls['CloseHandle'] if flushes and i > flushes[-1] and evs[i].ret == 1]
    if not writes:
        found.append('no WriteFile on %s before its rename' % temp)
    elif not flushes:
        found.append('no FlushFileBuffers on %s after its last write, before its rename' % temp)
    elif not closes:
        found.append('%s not closed after its flush, before its rename' % temp)
    return found


# RESTORE.EXE's put-back, from its confirmation to its closing dialog: the save as it
# was kept first (a temporary of the save's series renamed to the kept name, as a new
# file is), then the backup's bytes in a temporary put at the save's name by
# MoveFileExA with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, the last file
# call before the closing dialog. A save made from a lone backup is a new file:
# renamed to its name without MOVEFILE_REPLACE_EXISTING.
FILE_CALLS = CREATES + ('WriteFile', 'FlushFileBuffers', 'CloseHandle', 'MoveFileExA', 'MoveFileExW')


def restore_problems(path, dones):
    """What the trace at `path` breaks of the promises above; `dones` maps the index (from 0)
    of each closing dialog of a put-back to (save name, kept name, or None for a save made)."""
    evs = kit.relay_calls(path)
    boxes = [i for i, e in enumerate(evs) if message_box(e)]
    found = []
    for n, (save_name, kept_name) in sorted(dones.items()):
        if n < 1 or n >= len(boxes):
            found.append('%s: closing dialog %d not traced after a confirmation' % (save_name, n + 1))
            continue
        found += ['%s: %s' % (save_name, p)
                  for p in put_back_problems(evs, boxes[n - 1], boxes[n], save_name.lower(),
                                             kept_name and kept_name.lower())]
    return found


def put_back_problems(evs, start, done, save_name, kept_name):
    series = re.compile(re.escape(save_name.rsplit('.', 1)[0]) + r'\.(tmp|t\d\d)$')
    files = [i for i in range(start + 1, done) if evs[i].fn in FILE_CALLS]
    moves = [i for i in files if evs[i].fn.startswith('MoveFileEx')]
    found = []
    wanted = [(save_name, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH if kept_name else MOVEFILE_WRITE_THROUGH)]
    if kept_name:
        wanted.insert(0, (kept_name, MOVEFILE_WRITE_THROUGH))
    at = []
    for target, flags in wanted:
        hits = [i for i in moves if name(evs[i], 1) == target]
        if len(hits) != 1:
            found.append('%d MoveFileEx calls to %s, expected 1' % (len(hits), target))
            continue
        move = evs[hits[0]]
        at.append(hits[0])
        if move.fn != 'MoveFileExA' or move.ret != 1:
            found.append('%s to %s returned %s' % (move.fn, target, move.ret))
        if number(move, 2) != flags:
            found.append('MoveFileExA to %s with flags 0x%x, expected 0x%x' % (target, number(move, 2), flags))
        found += temporary_problems(evs, hits[0], series, save_name, start)
    if len(at) == 2 and at[0] > at[1]:
        found.append('the save replaced before it was kept as %s' % kept_name)
    if len(at) == len(wanted) and files[-1] != at[-1]:
        found.append('%s(%s) after the move to %s, before the closing dialog' % (
            evs[files[-1]].fn, ','.join('%x' % a.number for a in evs[files[-1]].args), save_name))
    return found
