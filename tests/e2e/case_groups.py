"""The Wine cases in groups of about equal time: each case's seconds as last measured
(case_times.txt, one `CASE SECONDS` a line; a case not yet measured counts as the
median of those that were), each build and program's cases of each locale in as
many groups as their total needs at GROUP_SECONDS a group (a group of one locale
starts one Wine session), each group filled longest case first.
  wine_e2e.py groups ARCH.. -- NAME..   each build and program with its count of groups and their seconds, one a line
  wine_e2e.py record-times DIR..  the times the last runs in DIR.. measured, into case_times.txt"""

import glob
import math
import os
import statistics

TIMES_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'case_times.txt')
RUN_TIMES = 'case-times.txt'  # what one pytest run measured, in its --work folder
GROUP_SECONDS = 16  # of the cases' measured time a group; its session adds a few seconds of set-up
DEFAULT_SECONDS = 1.0  # a case when none was measured at all


def read_times(path=TIMES_FILE):
    """{case: seconds} of a times file; {} where there is none."""
    times = {}
    try:
        with open(path, encoding='utf-8') as f:
            for line in f:
                words = line.split()
                if len(words) == 2 and not line.startswith('#'):
                    times[words[0]] = float(words[1])
    except OSError:
        pass
    return times


def seconds_of(ids, times):
    """Each case's measured seconds, the median of the measured for one not measured."""
    default = statistics.median(times.values()) if times else DEFAULT_SECONDS
    return [times.get(i, default) for i in ids]


def group_count(seconds):
    """How many groups these cases take: their total at GROUP_SECONDS a group, one a case at most."""
    return max(1, min(len(seconds), math.ceil(sum(seconds) / GROUP_SECONDS)))


def groups(seconds, n):
    """N lists of indexes into SECONDS, each in the cases' order, their sums as equal as the
    longest-first fill makes them (the same split on every call)."""
    loads, out = [0.0] * n, [[] for _ in range(n)]
    for i in sorted(range(len(seconds)), key=lambda i: (-seconds[i], i)):
        g = min(range(n), key=lambda g: (loads[g], g))
        loads[g] += seconds[i]
        out[g].append(i)
    return [sorted(g) for g in out]


def locale_groups(seconds, langs, n):
    """N lists of indexes into SECONDS, each group of one locale (LANGS, one a case) where N
    allows it, so that each group starts one Wine session rather than one per locale: a
    locale gets the groups its total needs (group_count) when those add up to N, else a
    share of N after its total; each locale's cases then split as groups() does."""
    order = list(dict.fromkeys(langs))
    if n < len(order):
        return groups(seconds, n)
    of = {lang: [i for i, l in enumerate(langs) if l == lang] for lang in order}
    total = {lang: sum(seconds[i] for i in of[lang]) for lang in order}
    count = {lang: group_count([seconds[i] for i in of[lang]]) for lang in order}
    if sum(count.values()) != n:
        count = dict.fromkeys(order, 1)
        for _ in range(n - len(order)):  # each further group to the locale with the most time a group
            lang = max(order, key=lambda lang: (total[lang] / count[lang], -order.index(lang)))
            count[lang] += 1
    out = []
    for lang in order:
        out += [[of[lang][j] for j in g] for g in groups([seconds[i] for i in of[lang]], count[lang])]
    return out


def locale_group_count(seconds, langs):
    """How many groups locale_groups makes of these cases when their counts are its own."""
    return sum(group_count([s for s, l in zip(seconds, langs) if l == lang]) for lang in dict.fromkeys(langs))


def write_times(found, path=TIMES_FILE):
    """Puts the seconds FOUND ({case: seconds}) into the times file over what it held."""
    times = dict(read_times(path), **found)
    with open(path, 'w', encoding='utf-8') as f:
        f.write('# Seconds each Wine case took, as last measured (tests/e2e/wine_e2e.py record-times);\n'
                '# the groups of ctest are balanced by them.\n')
        for case in sorted(times):
            f.write('%s %.2f\n' % (case, times[case]))


def measured_in(folders):
    """{case: seconds} of the runs whose --work folders are FOLDERS, a case's newest measure
    where several hold it (a folder of an earlier split into groups keeps its old times)."""
    found = {}
    paths = [p for folder in folders for p in glob.glob(os.path.join(folder, RUN_TIMES))]
    for path in sorted(paths, key=os.path.getmtime):
        found.update(read_times(path))
    return found
