"""The readmes as a player opens them: both of the zip in Wine's Notepad, on
the Japanese and the Western Windows, as pictures."""

import os
import subprocess
import time

import testkit as kit
from case_run import T_DIALOG


# The readmes as a player opens them: in Wine's Notepad, on the Japanese and the
# Western Windows (the latter with the tests' font link), from the release zip.
NOTEPAD_SHOTS = {'README.TXT': 'readme', 'README-EN.TXT': 'readme-en'}


def notepad_shots(zip_path, template, probe, out, work):
    import zipfile
    made = []
    for lang in kit.CODE_PAGES:
        session = kit.WineSession(os.path.join(work, 'notepad-%d' % kit.CODE_PAGES[lang]), template, probe, lang)
        try:
            session.start()
            with zipfile.ZipFile(zip_path) as z:
                for entry in z.infolist():
                    name = entry.filename.split('/')[-1]
                    if name not in NOTEPAD_SHOTS:
                        continue
                    with open(os.path.join(session.prefix, 'drive_c', name), 'wb') as f:
                        f.write(z.read(entry))
                    notepad = subprocess.Popen(['wine', 'notepad', 'C:\\' + name], env=session.env,
                                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL)
                    try:
                        deadline, window = time.monotonic() + T_DIALOG, None
                        while window is None and time.monotonic() < deadline:
                            window = session.visible_window(name)
                            time.sleep(0.2)
                        if window is None:
                            raise kit.SetupError('Notepad showed no window for %s' % name)
                        time.sleep(1)  # let it paint
                        shot = os.path.join(out, '%s-%s.png' % (NOTEPAD_SHOTS[name],
                                                                'ja' if lang == kit.JAPANESE else 'c'))
                        if not session.shot(shot, window):
                            raise kit.SetupError('no screenshot of %s' % name)
                        made.append(shot)
                    finally:
                        kit.end_process(notepad)
        finally:
            session.stop()
    return made
