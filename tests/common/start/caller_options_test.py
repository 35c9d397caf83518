#!/usr/bin/env python3
"""Both programs take no Qt options from whoever starts them.

    caller_options_test.py MORVISHGEN BRINDLOCK

Each program is started under Xvfb with options that Qt would obey were they handed on
(`-platform offscreen` would show nothing on the display, `-qwindowtitle` would rename the
first window, `-platformpluginpath` would add a folder to load from), and with the plugin-path
variables set. Its first window must appear on the display with its own title. The vault is
tried only as root: otherwise it would ask for rights first.
"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from x_display import start_xvfb, windows  # noqa: E402

CALLER_OPTIONS = ["-platform", "offscreen", "-qwindowtitle", "Hijacked",
                  "-platformpluginpath", "/planted/platforms"]


def check(program, title, display, folder):
    environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder,
                   "DISPLAY": display, "SDL_AUDIODRIVER": "dummy",
                   "QT_PLUGIN_PATH": "/planted/plugins",
                   "QT_QPA_PLATFORM_PLUGIN_PATH": "/planted/platforms"}
    for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
        if name in os.environ:
            environment[name] = os.environ[name]
    process = subprocess.Popen([program, *CALLER_OPTIONS], cwd=folder, env=environment,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        deadline = time.monotonic() + 60
        found = []
        while not found and time.monotonic() < deadline and process.poll() is None:
            found = windows(display, "--onlyvisible", "--name", "^%s$" % title)
            time.sleep(0.2)
        hijacked = windows(display, "--name", "Hijacked")
    finally:
        process.kill()
        output = process.communicate()[0]
    if not found:
        print("FAILED: %s showed no window titled %r on the display; it wrote:\n%s"
              % (os.path.basename(program), title, output))
        return False
    if hijacked:
        print("FAILED: %s took the caller's -qwindowtitle" % os.path.basename(program))
        return False
    print("ok: %s ignored the caller's Qt options" % os.path.basename(program))
    return True


def main():
    morvishgen, brindlock = sys.argv[1:3]
    xvfb, display = start_xvfb()
    try:
        with tempfile.TemporaryDirectory() as folder:
            ok = check(morvishgen, "Morvish's Password Generator", display, folder)
            if os.geteuid() == 0:
                ok = check(brindlock, "Select Key File", display, folder) and ok
            else:
                print("brindlock not tried: not root")
    finally:
        xvfb.terminate()
        xvfb.wait()
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
