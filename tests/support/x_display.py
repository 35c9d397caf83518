"""A private X display for tests that look at real windows: Xvfb, and xdotool to find them."""

import os
import subprocess


def start_xvfb():
    """Starts Xvfb on a free display; gives (process, ":N"). The caller terminates it."""
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", "-ac",
                             "-screen", "0", "1024x768x24"], pass_fds=(write,),
                            stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        xvfb.kill()
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + number


def windows(display, *query):
    """The ids of the windows `xdotool search QUERY...` finds on `display`."""
    result = subprocess.run(["xdotool", "search", *query], capture_output=True, text=True,
                            env={"DISPLAY": display})
    return result.stdout.split()


def window_pid(display, window):
    """The process that owns `window` (its _NET_WM_PID), or None."""
    result = subprocess.run(["xdotool", "getwindowpid", window], capture_output=True, text=True,
                            env={"DISPLAY": display})
    return int(result.stdout) if result.returncode == 0 and result.stdout.strip() else None
