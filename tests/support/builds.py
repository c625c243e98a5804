"""The checkout's builds: the Windows builds CMakePresets.json names, and which
built files are older than the sources they are compiled from."""

import glob
import json
import os


RELEASE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'release')
PRESETS_FILE = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                            'CMakePresets.json')


def windows_arches(path=PRESETS_FILE):
    """The Windows builds: the configure presets of CMakePresets.json with a toolchain file, in order."""
    with open(path, encoding='utf-8') as f:
        return tuple(p['name'] for p in json.load(f)['configurePresets'] if 'toolchainFile' in p)


ARCHES = windows_arches()


# What each Windows program is compiled from (the facts and the tables the
# tests read when they run are not): its own folder with the engine.
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
COMPILED = ('.cpp', '.h', '.in', 'programs.txt')


def program_sources(name):
    return ('unlock-engine/*', 'tools/%s/*' % name, 'tools/*.h')


def newest_source(patterns):
    """(mtime, path relative to the checkout) of the newest compiled source the glob PATTERNS give."""
    paths = {p for pattern in patterns for p in glob.glob(os.path.join(ROOT, pattern), recursive=True)}
    return max([(os.stat(p).st_mtime, os.path.relpath(p, ROOT)) for p in paths if p.endswith(COMPILED)]
               or [(0, None)])


def stale_object(tree):
    """(object, source) for an object of the native build TREE older than a file of the
    checkout it was compiled from, as its compiler listed them (OBJECT.d, its source
    first); None when the tree is built: a header no object includes makes nothing stale."""
    for folder, _, files in os.walk(tree):
        for name in files:
            if not name.endswith('.o.d'):
                continue
            obj = os.path.join(folder, name[:-2])
            try:
                built = os.stat(obj).st_mtime
                with open(os.path.join(folder, name), encoding='utf-8', errors='replace') as f:
                    deps = f.read().replace('\\\n', ' ').split(':', 1)[-1].split()
            except OSError:
                continue
            # An object whose source is gone (a file split or removed) is built from nothing any more.
            if not deps or not os.path.exists(deps[0]):
                continue
            for dep in deps:
                if dep.startswith(ROOT + os.sep) and os.path.exists(dep) and os.stat(dep).st_mtime > built:
                    return obj, os.path.relpath(dep, ROOT)
    return None


def stale_builds(savegen, programs):
    """What was built before its sources last changed: savegen's native tree (savegen
    lies in TREE/tests/), and each of PROGRAMS (the .EXE files a run takes); one line
    each, saying what to build."""
    stale = []
    tree = os.path.dirname(os.path.dirname(os.path.abspath(savegen)))
    found = stale_object(tree) if os.path.exists(savegen) else None
    if found:
        stale.append('%s was built before %s last changed: build the native tree again '
                     '(cmake --build --preset native; scripts/test builds all)' % found)
    for exe in programs:
        when, source = newest_source(program_sources(os.path.basename(exe).split('.')[0]))
        if os.path.exists(exe) and os.stat(exe).st_mtime < when:
            stale.append('%s was built before %s last changed: build it again (scripts/build; scripts/test builds all)'
                         % (exe, source))
    return stale
