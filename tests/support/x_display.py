"""A private X display for tests that look at real windows: Xvfb, and xdotool to find them."""

import os
import subprocess


def start_xvfb(auth=None):
    """Starts Xvfb on a free display; gives (process, ":N"). The caller terminates it.

    Open to every client, or with `auth` (an X authority file) to those with its cookie and
    those xhost admits."""
    read, write = os.pipe()
    # -noreset: the list xhost makes would go with the server's reset at its last client's end.
    access = ["-auth", auth, "-noreset"] if auth else ["-ac"]
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", *access,
                             "-screen", "0", "1024x768x24"], pass_fds=(write,),
                            stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        xvfb.kill()
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + number


def x_environment(display):
    """What an X client of the test needs: the display, and the test's X authority if set."""
    environment = {"DISPLAY": display}
    if "XAUTHORITY" in os.environ:
        environment["XAUTHORITY"] = os.environ["XAUTHORITY"]
    return environment


def windows(display, *query):
    """The ids of the windows `xdotool search QUERY...` finds on `display`."""
    result = subprocess.run(["xdotool", "search", *query], capture_output=True, text=True,
                            env=x_environment(display))
    return result.stdout.split()


def window_pid(display, window):
    """The process that owns `window` (its _NET_WM_PID), or None."""
    result = subprocess.run(["xdotool", "getwindowpid", window], capture_output=True, text=True,
                            env=x_environment(display))
    return int(result.stdout) if result.returncode == 0 and result.stdout.strip() else None
