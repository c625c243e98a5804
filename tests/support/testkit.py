"""The test kit: what the Wine, release and flagdump tests and scripts/try share,
one import for all of it, each concern in a file of its own beside this one:
  setup_error.py  a set-up that failed, which is no verdict on the program
  byte_diff.py    where two byte strings differ: the offset, both bytes, both lengths
  builds.py       the Windows builds, and built files older than their sources
  facts.py        the facts the programs are held to (facts.ini)
  processes.py    bounded child processes, savegen, the end of a prefix's processes
  wine_env.py     Wine's environment per locale, and its one retried start failure
  relay.py        the calls of Wine's relay trace and the dialogs it drew
  prefix.py       the template prefix of each locale, made once and copied cheaply
  display.py      an Xvfb of its own, or a person's display
  session.py      a Wine session: a prefix, its display and its wineserver
  probe_server.py the session's one probe, answering the dialogs of case after case
Standard library only. Its commands:

  testkit.py programs [FACTS]    the games' programs of facts.ini (or FACTS), on one line
  testkit.py release-programs    every program of the release (tools/programs.txt), on one line
  testkit.py arches              the Windows builds (CMakePresets.json), on one line
  testkit.py locales             the Wine locales, the Japanese (the default) first, on one line
  testkit.py template-in BUILD   where the native build tree BUILD keeps the Japanese template prefix
  testkit.py end-left DIR         end every Wine process still running in a prefix inside DIR,
                                 naming each prefix; exit 1 when there was one
  testkit.py make-template DIR [LANG]
                                 create (or keep, if current) the template prefix
                                 of that locale (ja_JP.UTF-8 unless given)
"""

import sys

from setup_error import *  # noqa: F401,F403
from byte_diff import *  # noqa: F401,F403
from builds import *  # noqa: F401,F403
from facts import *  # noqa: F401,F403
from processes import *  # noqa: F401,F403
from wine_env import *  # noqa: F401,F403
from relay import *  # noqa: F401,F403
from prefix import *  # noqa: F401,F403
from display import *  # noqa: F401,F403
from probe_server import *  # noqa: F401,F403
from session import *  # noqa: F401,F403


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
    if argv[:1] == ['end-left'] and len(argv) == 2:
        left = prefixes_in_use(argv[1])
        for prefix in left:
            stuck = end_prefix(prefix, wine_env(prefix))
            log('Wine was still running in %s: ended%s' % (prefix, ', but not %s' % stuck if stuck else ''))
        return 1 if left else 0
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
