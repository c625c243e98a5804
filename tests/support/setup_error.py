"""What every part of the test kit reports with: a set-up that failed, which is
not a verdict on the program, and a line of progress."""


class SetupError(Exception):
    """The test could not be set up: not a verdict on the program."""


def log(msg):
    print(msg, flush=True)
