#!/usr/bin/env python3
"""Task bars know each program's windows: the icon is on the window, and the menu entry names
the window's class.

    window_identity_test.py DESKTOP_FOLDER ICON_FOLDER NAME=PROGRAM...

Each program (NAME: the icon's name) is started under Xvfb; on its first window xprop must
find WM_CLASS, whose class the program's desktop file names in StartupWMClass, and
_NET_WM_ICON with every size the package installs, the 48-pixel one pixel for pixel the
package's PNG (decoded by ImageMagick; colours compared premultiplied, as Qt keeps them). The vault is tried only as root: otherwise it would
ask for rights first.
"""

import glob
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from x_display import start_xvfb, windows, x_environment  # noqa: E402

SIZES = [16, 24, 32, 48, 64, 128, 256]


def fail(message):
    print("FAILED: " + message, flush=True)
    return False


def xprop(display, window, *names):
    return subprocess.run(["xprop", "-id", window, "-notype", *names], capture_output=True,
                          text=True, env=x_environment(display)).stdout


def icons_of(display, window):
    """{size: [ARGB values]} from the window's _NET_WM_ICON."""
    text = xprop(display, window, "32c", "_NET_WM_ICON")
    values = [int(v) for v in re.findall(r"\d+", text.partition("=")[2])]
    icons = {}
    while len(values) >= 2:
        width, height = values[0], values[1]
        icons[(width, height)] = values[2:2 + width * height]
        values = values[2 + width * height:]
    return icons


def png_argb(path):
    raw = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], capture_output=True,
                         check=True).stdout
    return [(raw[i + 3] << 24) | (raw[i] << 16) | (raw[i + 1] << 8) | raw[i + 2]
            for i in range(0, len(raw), 4)]


def same_pixels(window_icon, png):
    """Equal as premultiplied colours, to within Qt's rounding (one step of 255)."""
    def premultiplied(argb):
        alpha = argb >> 24
        return [alpha] + [((argb >> shift) & 0xff) * alpha / 255 for shift in (16, 8, 0)]
    return len(window_icon) == len(png) and all(
        max(abs(x - y) for x, y in zip(premultiplied(a), premultiplied(b))) <= 1
        for a, b in zip(window_icon, png))


def startup_wm_class(desktop_folder, name):
    for path in glob.glob(os.path.join(desktop_folder, "*.desktop")):
        with open(path) as f:
            text = f.read()
        if re.search(r"^Icon=org\.morvishware\.%s$" % name, text, re.M | re.I):
            found = re.search(r"^StartupWMClass=(.*)$", text, re.M)
            return os.path.basename(path), found.group(1) if found else None
    return None, None


def check(display, folder, desktop_folder, icon_folder, name, program):
    environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder,
                   "DISPLAY": display, "SDL_AUDIODRIVER": "dummy"}
    for variable in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
        if variable in os.environ:
            environment[variable] = os.environ[variable]
    process = subprocess.Popen([program], cwd=folder, env=environment, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True)
    try:
        deadline = time.monotonic() + 60
        found = []
        while not found and time.monotonic() < deadline and process.poll() is None:
            found = [w for w in windows(display, "--onlyvisible", "--pid", str(process.pid))
                     if "_NET_WM_ICON" in xprop(display, w, "_NET_WM_ICON")]
            time.sleep(0.2)
        if not found:
            process.kill()
            return fail("%s: no window with an icon; it wrote:\n%s"
                        % (name, process.communicate()[0]))
        window = found[0]
        wm_class = re.findall(r'"([^"]*)"', xprop(display, window, "WM_CLASS"))
        icons = icons_of(display, window)
    finally:
        if process.poll() is None:
            process.kill()
            process.communicate()
    entry, named = startup_wm_class(desktop_folder, name)
    if len(wm_class) != 2 or named != wm_class[1]:
        return fail("%s: WM_CLASS is %s, the menu entry %s names %s"
                    % (name, wm_class, entry, named))
    missing = [s for s in SIZES if (s, s) not in icons]
    if missing:
        return fail("%s: _NET_WM_ICON lacks the sizes %s (has %s)" % (name, missing, list(icons)))
    if not same_pixels(icons[(48, 48)], png_argb(os.path.join(icon_folder, "48x48", name + ".png"))):
        return fail("%s: the 48-pixel icon is not the package's" % name)
    print("ok: %s: WM_CLASS %s named by %s; icons %s" % (name, wm_class, entry, SIZES),
          flush=True)
    return True


def main():
    desktop_folder, icon_folder = sys.argv[1:3]
    xvfb, display = start_xvfb()
    ok = True
    try:
        with tempfile.TemporaryDirectory() as folder:
            for pair in sys.argv[3:]:
                name, program = pair.split("=", 1)
                if name == "brindlock" and os.geteuid() != 0:
                    print("brindlock not tried: not root")
                    continue
                ok = check(display, folder, desktop_folder, icon_folder, name, program) and ok
    finally:
        xvfb.terminate()
        xvfb.wait()
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
