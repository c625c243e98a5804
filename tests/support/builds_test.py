"""The stale-build check on a small fake build tree: each object's source is the one
the build records for it (DependInfo.cmake), never the first name of its .d."""

import os

import pytest

import builds

# The checkout (src/), a sanitizer's list outside it, and the tree (src/build/native).
SRC, HEADER, OTHER, OTHER_HEADER = 'src/a.cpp', 'src/a.h', 'src/b.cpp', 'src/b.h'
IGNORE = 'clang/ignorelist.txt'
TREE = 'src/build/native'
COMMAND = 'build it again with: cmake --build --preset native'

# name, what happens after the build, the verdict's message (None: not stale)
CASES = [
    # Nothing changed since the build.
    ('built', [], None),
    ('a file outside the checkout changed', [('touch', IGNORE)], None),
    # The object's own source, or a header it includes.
    ('changed source', [('touch', SRC)],
     'build/native/t.dir/a.cpp.o (compiled from a.cpp): it was built before its source a.cpp last changed; '
     + COMMAND),
    ('changed header', [('touch', HEADER)],
     'build/native/t.dir/a.cpp.o (compiled from a.cpp): it was built before a.h last changed; ' + COMMAND),
    # The ignore list comes first in the .d: the source is found where the build records it.
    ('source listed after the ignore list', [('ignore-first', None), ('touch', SRC)],
     'build/native/t.dir/a.cpp.o (compiled from a.cpp): it was built before its source a.cpp last changed; '
     + COMMAND),
    # A source removed: its object is left behind (its .d the ignore list first, as clang's
    # under the sanitizers), and a header it included changes.
    ('removed source, reconfigured', [('remove', OTHER), ('unlist', OTHER), ('touch', OTHER_HEADER)], None),
    ('removed source, not yet reconfigured', [('remove', OTHER)],
     'build/native/t.dir/b.cpp.o (compiled from b.cpp): its source b.cpp is gone; ' + COMMAND),
    # A sub-build's objects lie relative to its own tree.
    ('changed source of a sub-build', [('touch', 'src/sub.cpp')],
     'build/native/sub/s.dir/sub.cpp.o (compiled from sub.cpp): it was built before its source sub.cpp last '
     'changed; ' + COMMAND),
]


def write(path, text='', when=1000):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w') as f:
        f.write(text)
    os.utime(path, (when, when))


def depend_info(folder, rows):
    """A target's DependInfo.cmake, as CMake writes it, listing (source, object) ROWS."""
    listed = ''.join('  "%s" "%s" "gcc" "%s.d"\n' % (source, obj, obj) for source, obj in rows)
    write(os.path.join(folder, 'DependInfo.cmake'),
          '# The set of dependency files which are needed:\nset(CMAKE_DEPENDS_DEPENDENCY_FILES\n%s  )\n' % listed)


def fake_tree(top):
    """Sources at time 1000, objects built at 2000, each .d naming its target, source and headers."""
    p = lambda rel: os.path.join(top, rel)  # noqa: E731
    for rel in (SRC, HEADER, OTHER, OTHER_HEADER, IGNORE, 'src/sub.cpp'):
        write(p(rel))
    tree = p(TREE)
    write(os.path.join(tree, 'CMakeCache.txt'))
    write(os.path.join(tree, 'sub', 'CMakeCache.txt'))
    objects = {'a': ('t.dir/a.cpp.o', [p(SRC), p(HEADER)]), 'b': ('t.dir/b.cpp.o', [p(IGNORE), p(OTHER), p(OTHER_HEADER)]),
               'sub': ('s.dir/sub.cpp.o', [p('src/sub.cpp')])}
    for key, (obj, deps) in objects.items():
        base = os.path.join(tree, 'sub') if key == 'sub' else tree
        write(os.path.join(base, obj), when=2000)
        write(os.path.join(base, obj + '.d'), '%s: %s\n' % (obj, ' \\\n  '.join(deps)), when=2000)
    depend_info(os.path.join(tree, 't.dir'), [(p(SRC), 't.dir/a.cpp.o'), (p(OTHER), 't.dir/b.cpp.o')])
    depend_info(os.path.join(tree, 'sub', 's.dir'), [(p('src/sub.cpp'), 's.dir/sub.cpp.o')])
    return tree


@pytest.mark.parametrize('name,steps,message', CASES, ids=[c[0] for c in CASES])
def test_stale_object(tmp_path, name, steps, message):
    top = str(tmp_path)
    tree = fake_tree(top)
    root = os.path.join(top, 'src')
    for step, rel in steps:
        if step == 'touch':
            os.utime(os.path.join(top, rel), (3000, 3000))
        elif step == 'remove':
            os.remove(os.path.join(top, rel))
        elif step == 'unlist':
            depend_info(os.path.join(tree, 't.dir'), [(os.path.join(top, SRC), 't.dir/a.cpp.o')])
        elif step == 'ignore-first':
            obj = os.path.join(tree, 't.dir', 'a.cpp.o')
            write(obj + '.d', '%s: %s %s %s\n' % (obj, os.path.join(top, IGNORE), os.path.join(top, SRC),
                                                 os.path.join(top, HEADER)), when=2000)
    found = builds.stale_object(tree, root)
    seen = None if found is None else builds.stale_message(os.path.join(root, 'build', 'native'), found, root)
    assert seen == message, name


# The one command a stale object's message names, by the tree it lies in.
REBUILDS = [('build/native', 'cmake --build --preset native')] + \
    [('build/%s' % arch, 'scripts/build') for arch in builds.windows_arches()] + \
    [('build/native/tests/bench', 'cmake --build /co/build/native/tests/bench')]


@pytest.mark.parametrize('tree,command', REBUILDS, ids=[r[0] for r in REBUILDS])
def test_rebuild_command(tree, command):
    assert builds.rebuild_command(os.path.join('/co', tree), '/co') == command
