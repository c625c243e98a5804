"""The checkout's builds: the Windows builds CMakePresets.json names, and which
built files are older than the sources they are compiled from."""

import glob
import json
import os
import re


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


def compiled_objects(tree):
    """(source, object, dependency file) of every object a target of the CMake build TREE
    compiles, as the build records it (CMAKE_DEPENDS_DEPENDENCY_FILES of each target's
    DependInfo.cmake; the object and its .d relative to the tree, or sub-build, holding
    that target). An object left behind by a source split or removed is listed by none."""
    for folder, _, files in os.walk(tree):
        if 'DependInfo.cmake' not in files:
            continue
        try:
            with open(os.path.join(folder, 'DependInfo.cmake'), encoding='utf-8', errors='replace') as f:
                text = f.read()
        except OSError:
            continue
        block = re.search(r'set\(CMAKE_DEPENDS_DEPENDENCY_FILES\s(.*?)\)', text, re.S)
        words = re.findall(r'"([^"]*)"', block.group(1)) if block else []
        top = build_top(folder, tree)
        for source, obj, _, depfile in zip(*[iter(words)] * 4):
            yield source, os.path.join(top, obj), os.path.join(top, depfile) if depfile else None


def build_top(folder, tree):
    """The build tree FOLDER belongs to: its nearest folder with a CMakeCache.txt (a sub-build's own)."""
    at = folder
    while not os.path.exists(os.path.join(at, 'CMakeCache.txt')) and at != tree and os.path.dirname(at) != at:
        at = os.path.dirname(at)
    return at


def object_deps(depfile):
    """The files a compiler's dependency file lists, in its order (the target first)."""
    with open(depfile, encoding='utf-8', errors='replace') as f:
        return f.read().replace('\\\n', ' ').split(':', 1)[-1].split()


def stale_object(tree, root=ROOT):
    """(object, its source, the newer file) for an object of the native build TREE that a
    target compiles and that is older than its source or than a file of the checkout ROOT
    it includes, or whose source of ROOT is gone; None when the tree is built. An object
    no target compiles is no part of the build, and one not built yet is the build's to make."""
    for source, obj, depfile in compiled_objects(tree):
        try:
            built = os.stat(obj).st_mtime
        except OSError:
            continue
        if not os.path.exists(source):
            if source.startswith(root + os.sep):  # listed still: the build has not configured since
                return obj, source, source
            continue
        deps = [source]
        try:
            deps += object_deps(depfile) if depfile else []
        except OSError:
            pass
        for dep in deps:
            if dep.startswith(root + os.sep) and os.path.exists(dep) and os.stat(dep).st_mtime > built:
                return obj, source, dep
    return None


def rebuild_command(tree, root=ROOT):
    """The one command that builds TREE again: the preset's where it is the checkout's native
    tree, scripts/build where it is one of the checkout's Windows builds (it fills dist/ too)."""
    if os.path.abspath(tree) == os.path.join(root, 'build', 'native'):
        return 'cmake --build --preset native'
    if os.path.abspath(tree) in [os.path.join(root, 'build', arch) for arch in windows_arches()]:
        return 'scripts/build'
    return 'cmake --build %s' % tree


def stale_message(tree, found, root=ROOT):
    obj, source, newer = (relative(p, root) for p in found)
    if found[1] == found[2] and not os.path.exists(found[1]):
        why = 'its source %s is gone' % source
    elif found[1] == found[2]:
        why = 'it was built before its source %s last changed' % source
    else:
        why = 'it was built before %s last changed' % newer
    return '%s (compiled from %s): %s; build it again with: %s' % (obj, source, why, rebuild_command(tree, root))


def relative(path, root=ROOT):
    """PATH relative to the checkout ROOT where it lies in it."""
    return os.path.relpath(path, root) if os.path.abspath(path).startswith(root + os.sep) else path


def stale_builds(savegen, programs):
    """What was built before its sources last changed: savegen's native tree (savegen
    lies in TREE/tests/), and each of PROGRAMS (the .EXE files a run takes); one line
    each, saying what to build."""
    stale = []
    tree = os.path.dirname(os.path.dirname(os.path.abspath(savegen)))
    found = stale_object(tree) if os.path.exists(savegen) else None
    if found:
        stale.append(stale_message(tree, found))
    for exe in programs:
        when, source = newest_source(program_sources(os.path.basename(exe).split('.')[0]))
        if os.path.exists(exe) and os.stat(exe).st_mtime < when:
            stale.append('%s was built before %s last changed: build it again (scripts/build; scripts/test builds all)'
                         % (exe, source))
    return stale
