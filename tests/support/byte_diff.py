"""Where two byte strings differ, as every comparison of files or buffers says it:
the first differing offset, the byte each holds there, and both lengths."""


def first_difference(want, have):
    """The first offset at which WANT and HAVE differ (the shorter one's length when one
    begins the other); None when they are the same."""
    if want == have:
        return None
    return next((i for i, (a, b) in enumerate(zip(want, have)) if a != b), min(len(want), len(have)))


def difference(want, have, names=('expected', 'seen')):
    """'first difference at byte N: expected 0x.., seen 0x.. (expected X bytes, seen Y)'; '' when the same."""
    at = first_difference(want, have)
    if at is None:
        return ''
    byte = lambda b: '0x%02x' % b[at] if at < len(b) else 'the end'  # noqa: E731
    return 'first difference at byte %d: %s %s, %s %s (%s %d bytes, %s %d)' % (
        at, names[0], byte(want), names[1], byte(have), names[0], len(want), names[1], len(have))
