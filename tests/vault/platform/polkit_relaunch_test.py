#!/usr/bin/env python3
"""The vault's elevated start through a real pkexec, polkitd and system bus.

    polkit_relaunch_test.py BRINDLOCK POLICY_TEMPLATE

Everything runs in a private mount namespace: its own system bus and polkitd, a throwaway
user that exists only in the namespace's copy of /etc/passwd, and polkit rules and actions
of the test's own. The vault is started as that user under Xvfb, three times:

- granted, from a copy of the build's program (pkexec's generic action, the display passed
  through env);
- granted through the program's own action (made from POLICY_TEMPLATE for this executable);

each time only the expected action is granted, so a window proves which one the vault asked
for;
- refused;

and where the start cannot work, each time with the generic action: no authentication agent
(polkit asks for the user's own password) and no terminal; no polkitd; a display that admits
only the user, not root.

From a pseudo-terminal with no agent (polkit asks for the user's own password, checked by PAM
against the namespace's shadow entry): the password is asked at the terminal, and the right one
brings the vault up, also from a login session (the first instance in a session's cgroup, as
polkit finds sessions); a wrong one is told at the terminal and ends the start silently, as a
refusal; Ctrl-C at the prompt ends it; with no polkitd the box still comes. The terminal's
agent ends with the first instance.

In a Wayland session with no X display (a headless weston of the user's), the elevated vault
runs on the user's compositor with Qt's wayland platform, and with the session's accessibility
on the registry lists its question's buttons. With weston's Xwayland, which has no cookie and
admits only the user: natively on Wayland when the session's socket is there, the box when it
is not. With an Xwayland that has a cookie of the user's: given only DISPLAY and XAUTHORITY, the
vault opens there through X; a copy of the cookie that is not the user's own file is not taken
(the box).

Through the own action, the session's scale (QT_SCALE_FACTOR=2 doubles the question) and
platform theme (its plugin is mapped) reach the elevated vault, and values that are paths do
not (the question keeps its size, no theme is loaded); every elevated vault has a private
runtime folder (no QStandardPaths warning), and one left by a killed vault is cleared by the
next start.

With the user's session bus and accessibility bus (a real at-spi-bus-launcher and registry)
and accessibility switched on, the registry lists the elevated vault, served by the root
process, with its controls' names, roles and descriptions; a masked password is not read out,
and the Show button pressed through the registry shows it. Switched off, the vault stays off
the bus; an accessibility bus of root's that a caller names is never joined.

The program runs from a copy in the test's own folder, which every user may enter: the build
folder may sit in a folder only its owner enters (a home of mode 0700).

Granted: the elevated vault's first question appears, from a root process that is the first
instance's direct child (pkexec stayed its child), in the folder the user started from; the
first instance shows no window and, once the elevated one ends, exits with status 0.
Refused: no window at all, and the first instance exits with status 0.
Cannot work: the first instance itself shows the box "Cannot Start Brindlock", and its
diagnostic line says what went wrong.

Needs root, unshare, pkexec, polkitd, dbus-daemon, Xvfb, xdotool, xauth, xhost, weston, Xwayland,
Qt's wayland and xdgdesktopportal plugins, at-spi2-core and python3-dbus; exits 77 (skipped) when
it is not root or cannot make a mount namespace.
"""

import glob
import json
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from x_display import start_xvfb, window_pid, windows, x_environment  # noqa: E402

SKIP = 77
USER = "morvishtest"
# The user's password, asked at the terminal.
PASSWORD = "pass word 7"
QUESTION = "^Select Key File$"
POLKITD = "/usr/lib/polkit-1/polkitd"
A11Y_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
SPOKEN_SECRET = "Masked-pw-4711"
ACTIONS = "/usr/share/polkit-1/actions"
RULES = "/etc/polkit-1/rules.d"
OWN_ACTION = "org.morvishware.brindlock.run"

GENERIC_ACTION = "org.freedesktop.policykit.exec"
# A platform theme of the system's Qt (qt6-xdgdesktopportal-platformtheme) and its library.
THEME = "xdgdesktopportal"
THEME_LIBRARY = "libqxdgdesktopportal.so"
# Grants the user one action and refuses every other, so a window proves which one was used.
GRANT_ONLY = ('polkit.addRule(function(a, s) { if (s.user == "%s") return a.id == "%s" ? '
              'polkit.Result.YES : polkit.Result.NO; });')
# The user must give their own password: with no agent to ask for it, pkexec cannot go on.
ASK_SELF = 'polkit.addRule(function(a, s) { if (s.user == "%s") return polkit.Result.AUTH_SELF; });'
REFUSE_ALL = 'polkit.addRule(function(a, s) { if (s.user == "%s") return polkit.Result.NO; });'


def fail(message):
    print("FAILED: " + message, flush=True)
    sys.exit(1)


def wait_for(condition, seconds, step=0.1):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return None


class Namespace:
    """The private world: users, bus, polkitd, display. Torn down by close()."""

    def __init__(self, folder):
        self.folder = folder
        self.processes = []
        self.home = os.path.join(folder, "home")
        self.start_folder = os.path.join(self.home, "my vault folder")
        self.uid = self.gid = self.free_id()
        self.rules = os.path.join(folder, "rules")
        self.actions = os.path.join(folder, "actions")
        self.polkitd = None
        self.display = None

    @staticmethod
    def free_id():
        taken = set()
        for name in ("/etc/passwd", "/etc/group"):
            with open(name) as f:
                taken |= {int(line.split(":")[2]) for line in f if line.count(":") >= 3}
        return next(i for i in range(47000, 60000) if i not in taken)

    def bind(self, source, target):
        subprocess.run(["mount", "--bind", source, target], check=True)

    def make_user(self):
        entries = {
            "passwd": "%s:x:%d:%d:Test user:%s:/bin/sh\n" % (USER, self.uid, self.gid, self.home),
            "group": "%s:x:%d:\n" % (USER, self.gid),
            "shadow": "%s:%s:19000::::::\n" % (USER, subprocess.run(
                ["openssl", "passwd", "-6", "-stdin"], input=PASSWORD, capture_output=True,
                text=True, check=True).stdout.strip()),
        }
        for name, line in entries.items():
            copy = os.path.join(self.folder, name)
            shutil.copyfile("/etc/" + name, copy)
            with open(copy, "a") as f:
                f.write(line)
            os.chmod(copy, 0o644 if name != "shadow" else 0o600)
            self.bind(copy, "/etc/" + name)
        os.makedirs(self.start_folder)
        for path in (self.home, self.start_folder):
            os.chown(path, self.uid, self.gid)

    def start_bus(self):
        if not os.path.isdir("/run/dbus"):
            os.makedirs("/run/dbus")
        subprocess.run(["mount", "-t", "tmpfs", "tmpfs", "/run/dbus"], check=True)
        # The test starts and stops polkitd itself: the bus must not start it on demand.
        subprocess.run(["mount", "-t", "tmpfs", "tmpfs", "/usr/share/dbus-1/system-services"],
                       check=True)
        bus = subprocess.Popen(["dbus-daemon", "--system", "--nofork", "--nopidfile"])
        self.processes.append(bus)
        if not wait_for(lambda: os.path.exists("/run/dbus/system_bus_socket"), 10):
            fail("the system bus did not start")
        os.makedirs(self.rules, 0o755)
        shutil.copytree(ACTIONS, self.actions)
        self.bind(self.rules, RULES)
        self.bind(self.actions, ACTIONS)

    def stop_polkitd(self):
        if self.polkitd:
            self.polkitd.terminate()
            self.polkitd.wait(10)
            self.polkitd = None

    def restart_polkitd(self, rule, own_policy=None):
        """polkitd with exactly `rule`, and the vault's own action file when given."""
        self.stop_polkitd()
        with open(os.path.join(self.rules, "10-morvishtest.rules"), "w") as f:
            f.write(rule + "\n")
        own = os.path.join(self.actions, OWN_ACTION + ".policy")
        if own_policy is None:
            if os.path.exists(own):
                os.remove(own)
        else:
            with open(own, "w") as f:
                f.write(own_policy)
        os.chmod(os.path.join(self.rules, "10-morvishtest.rules"), 0o644)
        self.polkitd = subprocess.Popen([POLKITD, "--no-debug"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.processes.append(self.polkitd)

        def owned():
            return subprocess.run(
                ["dbus-send", "--system", "--print-reply", "--dest=org.freedesktop.DBus",
                 "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                 "string:org.freedesktop.PolicyKit1"],
                capture_output=True, text=True).stdout.rstrip().endswith("true")
        if not wait_for(owned, 15):
            fail("polkitd did not take its name on the bus")

    def start_display(self):
        xvfb, self.display = start_xvfb()
        self.processes.append(xvfb)

    def start_user_only_display(self):
        """A display open to the test user's processes (xhost) and the test (its cookie), not
        to root's."""
        cookie = os.path.join(self.folder, "cookie")
        secret = os.urandom(16).hex()
        # The server reads its cookie at start, before its number is known.
        subprocess.run(["xauth", "-f", cookie, "add", ":999", ".", secret], check=True,
                       capture_output=True)
        xvfb, display = start_xvfb(cookie)
        self.processes.append(xvfb)
        subprocess.run(["xauth", "-f", cookie, "add", display, ".", secret], check=True,
                       capture_output=True)
        os.environ["XAUTHORITY"] = cookie
        subprocess.run(["xhost", "+SI:localuser:" + USER], check=True, capture_output=True,
                       env=x_environment(display))
        return display

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()


def status_field(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return line.split()[1:]
    return None


def parent_of(pid):
    with open("/proc/%d/stat" % pid) as f:
        return int(f.read().rsplit(")", 1)[1].split()[1])


def left_behind(runtime_folder):
    """Whether the vault whose runtime folder this is has gone: /tmp is shared, and the
    folders of vaults that run elsewhere on this machine are theirs."""
    try:
        pid = int(os.path.basename(runtime_folder).split("-")[2])
    except (IndexError, ValueError):
        return False
    return not os.path.exists("/proc/%d" % pid)


def start_vault(world, brindlock, display=None, session=None):
    """The first instance, as the user; `session`'s entries of None are left out."""
    environment = {"PATH": "/usr/bin:/bin", "HOME": world.home,
                   "DISPLAY": display or world.display, "SDL_AUDIODRIVER": "dummy",
                   **(session or {})}
    environment = {name: value for name, value in environment.items() if value is not None}
    for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
        if name in os.environ:
            environment[name] = os.environ[name]
    return subprocess.Popen(
        ["setpriv", "--reuid", str(world.uid), "--regid", str(world.gid), "--clear-groups",
         brindlock],
        cwd=world.start_folder, env=environment, stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT, text=True, stdin=subprocess.DEVNULL, start_new_session=True)


def copy_for_user(world, brindlock):
    """The program, copied where the throwaway user can run it; fails at once when it cannot."""
    folder = os.path.join(world.folder, "bin")
    os.mkdir(folder)
    os.chmod(folder, 0o755)
    copy = shutil.copy(brindlock, os.path.join(folder, "brindlock"))
    os.chmod(copy, 0o755)
    reached = subprocess.run(
        ["setpriv", "--reuid", str(world.uid), "--regid", str(world.gid), "--clear-groups",
         "test", "-x", copy])
    if reached.returncode != 0:
        fail("the test user cannot run %s: is the temporary folder (%s) private?"
             % (copy, tempfile.gettempdir()))
    return copy


def size_of(display, window):
    text = subprocess.run(["xdotool", "getwindowgeometry", window], capture_output=True,
                          text=True, env=x_environment(display)).stdout
    found = re.search(r"Geometry: (\d+)x(\d+)", text)
    return (int(found.group(1)), int(found.group(2))) if found else None


def check_granted(world, brindlock, form, session=None, display=None):
    """The elevated vault's first question comes up as it should; gives what was seen of it:
    the question's size, its environment, the libraries it mapped and what the first instance
    wrote."""
    display = display or world.display
    earlier = set(glob.glob("/tmp/brindlock-runtime-*"))
    first = start_vault(world, brindlock, display, session)
    try:
        found = wait_for(lambda: windows(display, "--onlyvisible", "--name", QUESTION), 60,
                         0.25)
        if not found:
            first.kill()
            fail("%s: no key-file question appeared; the vault wrote:\n%s"
                 % (form, first.communicate()[0]))
        elevated = window_pid(display, found[0])
        if elevated is None:
            fail("%s: the question's window names no process" % form)
        if status_field(elevated, "Uid") != ["0"] * 4:
            fail("%s: the question comes from a process of uid %s, not root"
                 % (form, status_field(elevated, "Uid")))
        if parent_of(elevated) != first.pid:
            fail("%s: the elevated vault's parent is %d, not the first instance %d"
                 % (form, parent_of(elevated), first.pid))
        seen = {"size": size_of(display, found[0]),
                "runtime": [p for p in glob.glob("/tmp/brindlock-runtime-%d-*" % elevated)
                            if os.stat(p).st_uid == 0 and os.stat(p).st_mode & 0o777 == 0o700]}
        with open("/proc/%d/maps" % elevated) as f:
            seen["maps"] = f.read()
        cwd = os.readlink("/proc/%d/cwd" % elevated)
        if cwd != world.start_folder:
            fail("%s: the elevated vault runs in %s, not in %s" % (form, cwd, world.start_folder))
        if first.poll() is not None:
            fail("%s: the first instance ended (%s) while the elevated one runs"
                 % (form, first.returncode))
        if windows(display, "--pid", str(first.pid)):
            fail("%s: the first instance shows a window" % form)
        os.kill(elevated, signal.SIGTERM)
        try:
            output = first.communicate(timeout=20)[0]
        except subprocess.TimeoutExpired:
            first.kill()
            fail("%s: the first instance did not end after the elevated one" % form)
        if first.returncode != 0:
            fail("%s: the first instance ended with %d:\n%s" % (form, first.returncode, output))
        if "QStandardPaths" in output:
            fail("%s: Qt warned about its runtime folder:\n%s" % (form, output))
        # A vault that was killed leaves its folder, which the next start clears.
        stale = [p for p in earlier if os.path.exists(p) and left_behind(p)]
        if stale:
            fail("%s: the folders of vaults that ended were not cleared: %s" % (form, stale))
        if len(seen["runtime"]) != 1:
            fail("%s: the vault made no private runtime folder of its own: %s"
                 % (form, seen["runtime"]))
        print("ok: granted (%s): question from root pid %d, child of %d, in %s"
              % (form, elevated, first.pid, cwd), flush=True)
        seen["output"] = output
        return seen
    finally:
        if first.poll() is None:
            first.kill()
            first.wait()


def check_session_look(world, brindlock, plain):
    """Through the own action (which hands on only the display): the session's scale and
    platform theme reach the elevated vault as checked values, a path does not."""
    scaled = check_granted(world, brindlock, "installed, own action, scale 2, theme",
                           {"QT_SCALE_FACTOR": "2", "QT_QPA_PLATFORMTHEME": THEME})
    if not plain["size"] or not scaled["size"] or not (
            1.8 <= scaled["size"][0] / plain["size"][0] <= 2.2 and
            1.8 <= scaled["size"][1] / plain["size"][1] <= 2.2):
        fail("scale 2: the question is %s, at scale 1 %s" % (scaled["size"], plain["size"]))
    if THEME_LIBRARY not in scaled["maps"]:
        fail("the platform theme %s was not loaded" % THEME)
    planted = check_granted(world, brindlock, "installed, own action, a path for a theme",
                            {"QT_QPA_PLATFORMTHEME": "/tmp/planted/" + THEME,
                             "QT_SCALE_FACTOR": "2;/tmp/planted"})
    if planted["size"] != plain["size"] or THEME_LIBRARY in planted["maps"]:
        fail("values that are no name or number reached the vault: the question is %s (%s at "
             "scale 1), theme loaded: %s" % (planted["size"], plain["size"],
                                             THEME_LIBRARY in planted["maps"]))
    print("ok: scale 2 doubles the question (%s to %s), the theme %s is loaded, paths are not "
          "taken" % (plain["size"], scaled["size"], THEME), flush=True)


def as_user(world):
    return ["setpriv", "--reuid", str(world.uid), "--regid", str(world.gid), "--clear-groups"]


def start_weston(world, socket_name, *options):
    """A headless weston of the user's; gives (process, the user's runtime folder, its log)."""
    runtime = os.path.join(world.folder, "run-user")
    if not os.path.isdir(runtime):
        os.makedirs(runtime, 0o700)
        os.chown(runtime, world.uid, world.gid)
    log = os.path.join(runtime, socket_name + ".log")
    weston = subprocess.Popen(
        as_user(world) + ["weston", "--backend=headless-backend.so", "--socket=" + socket_name,
                          "--width=1280", "--height=1024", "--idle-time=0", "--log=" + log,
                          *options],
        env={"PATH": "/usr/bin:/bin", "HOME": world.home, "XDG_RUNTIME_DIR": runtime},
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    world.processes.append(weston)
    if not wait_for(lambda: os.path.exists(os.path.join(runtime, socket_name)), 20):
        fail("weston made no socket %s" % socket_name)
    return weston, runtime, log


def check_on_wayland(world, brindlock, form, session, accessibility=None):
    """The elevated vault opens its window on the user's compositor, with Qt's wayland
    platform; with `accessibility`, (the session, its accessibility bus) switched on, the
    registry lists its question's buttons."""
    first = start_vault(world, brindlock, session=session)

    def elevated_on_wayland():
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or entry == str(first.pid):
                continue
            try:
                if parent_of(int(entry)) != first.pid or status_field(int(entry), "Uid") != ["0"] * 4:
                    continue
                with open("/proc/%s/maps" % entry) as f:
                    if "libqwayland" in f.read():
                        return int(entry)
            except OSError:
                continue
        return None
    try:
        elevated = wait_for(elevated_on_wayland, 60, 0.25)
        if not elevated:
            first.kill()
            fail("%s: no elevated vault on the wayland platform; it wrote:\n%s"
                 % (form, first.communicate()[0]))
        # Connected: Qt ends a wayland client that cannot reach its compositor at once.
        time.sleep(2)
        if not os.path.exists("/proc/%d" % elevated):
            fail("%s: the elevated vault ended; it wrote:\n%s" % (form, first.communicate()[0]))
        if accessibility:
            def question_listed():
                for application in registry(world, *accessibility):
                    if application["pid"] == elevated:
                        return {(n["name"], n["role"]) for n in flattened(application["tree"])}
                return None
            listed = wait_for(question_listed, 20, 0.5)
            if not listed or not {("Yes", "push button"), ("No", "push button")} <= listed:
                fail("%s: the registry does not list the elevated vault's question: %s"
                     % (form, sorted(listed) if listed else None))
        os.kill(elevated, signal.SIGTERM)
        output = first.communicate(timeout=20)[0]
        if first.returncode != 0 or "could not connect" in output:
            fail("%s: the first instance ended with %d:\n%s" % (form, first.returncode, output))
        print("ok: %s: the elevated vault %d runs on the user's compositor%s"
              % (form, elevated, ", and the registry lists its question's buttons"
                 if accessibility else ""), flush=True)
    finally:
        if first.poll() is None:
            first.kill()
            first.wait()


def check_wayland(world, brindlock):
    """A Wayland session (a headless weston of the user's, no X display at all), with the
    session's accessibility on, as a screen reader user's would be: the elevated vault opens
    its window there, and the registry lists its question."""
    weston, runtime, _ = start_weston(world, "wayland-7")
    # The session's buses go with this check: the later ones share the runtime folder, whose
    # bus the elevated vault would ask.
    started = len(world.processes)
    try:
        session, bus = start_accessibility_session(world, runtime, None)
        switch_accessibility(world, session, True)
        check_on_wayland(world, brindlock, "wayland",
                         {"DISPLAY": None, "WAYLAND_DISPLAY": "wayland-7",
                          "XDG_RUNTIME_DIR": runtime,
                          "DBUS_SESSION_BUS_ADDRESS": session["DBUS_SESSION_BUS_ADDRESS"]},
                         (session, bus))
    finally:
        for process in reversed(world.processes[started:]):
            process.terminate()
            process.wait(10)
        weston.terminate()
        weston.wait(10)


class UsersX:
    """Looks at an X display as the test user: weston's Xwayland admits only its own user."""

    def __init__(self, world):
        self.world = world

    def run(self, display, *command):
        return subprocess.run(as_user(self.world) + ["xdotool", *command], capture_output=True,
                              text=True, env={"PATH": "/usr/bin:/bin", "DISPLAY": display}
                              ).stdout.split()

    def windows(self, display, *query):
        return self.run(display, "search", *query)

    def window_pid(self, display, window):
        found = self.run(display, "getwindowpid", window)
        return int(found[0]) if found else None


def start_rootful_xwayland(world, runtime):
    """An Xwayland of the user's in its own window on the user's weston, that admits only the
    holders of its cookie; gives (process, ":N", the user's X authority file)."""
    cookie = os.path.join(runtime, "Xauthority")
    secret = os.urandom(16).hex()

    def xauth(display):
        subprocess.run(as_user(world) + ["xauth", "-f", cookie, "add", display, ".", secret],
                       check=True, capture_output=True, env={"PATH": "/usr/bin:/bin"})
    # The server reads its cookie at start, before its number is known.
    xauth(":999")
    read, write = os.pipe()
    xwayland = subprocess.Popen(
        as_user(world) + ["Xwayland", "-displayfd", str(write), "-auth", cookie, "-noreset",
                          "-nolisten", "tcp"],
        env={"PATH": "/usr/bin:/bin", "HOME": world.home, "XDG_RUNTIME_DIR": runtime,
             "WAYLAND_DISPLAY": "wayland-8"},
        pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    world.processes.append(xwayland)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        fail("xwayland: the Xwayland with a cookie did not start")
    xauth(":" + number)
    return xwayland, ":" + number, cookie


def check_xwayland(world, brindlock):
    """A Wayland session with Xwayland. weston's own Xwayland has no cookie and admits only
    the user: with the session's Wayland socket the elevated vault goes there natively, and
    without it root cannot open the display, which the first instance's box says. An Xwayland
    with a cookie of the user's: the elevated vault, given only DISPLAY and XAUTHORITY, opens
    there; a cookie file that is not the user's own is not taken (the box)."""
    weston, runtime, log = start_weston(world, "wayland-8", "--xwayland")
    xwayland = None
    earlier_authority = os.environ.get("XAUTHORITY")
    try:
        def plain_display():
            with open(log) as f:
                found = re.search(r"xserver listening on display (:\d+)", f.read())
            return found.group(1) if found else None
        plain = wait_for(plain_display, 20)
        if not plain:
            fail("xwayland: weston started no Xwayland")
        check_on_wayland(world, brindlock, "xwayland without a cookie, wayland socket",
                         {"DISPLAY": plain, "WAYLAND_DISPLAY": "wayland-8",
                          "XDG_RUNTIME_DIR": runtime})
        check_told(world, brindlock, "xwayland without a cookie, no wayland socket",
                   "could not open your display", plain, {"XDG_RUNTIME_DIR": runtime},
                   UsersX(world))
        xwayland, cookied, cookie = start_rootful_xwayland(world, runtime)
        os.environ["XAUTHORITY"] = cookie
        check_granted(world, brindlock, "xwayland with the user's cookie, no wayland socket",
                      {"DISPLAY": cookied, "XAUTHORITY": cookie, "XDG_RUNTIME_DIR": runtime},
                      cookied)
        # The same cookie, in a file the user may read but that is root's.
        foreign = os.path.join(world.folder, "roots-copy-of-the-cookie")
        shutil.copyfile(cookie, foreign)
        os.chmod(foreign, 0o644)
        check_told(world, brindlock, "xwayland, a cookie file not the user's own",
                   "could not open your display", cookied,
                   {"XAUTHORITY": foreign, "XDG_RUNTIME_DIR": runtime})
    finally:
        if earlier_authority is None:
            os.environ.pop("XAUTHORITY", None)
        else:
            os.environ["XAUTHORITY"] = earlier_authority
        for process in (xwayland, weston):
            if process:
                process.terminate()
                process.wait(10)


# Reads the accessibility registry as a screen reader does, over the bus at argv[1]: for each
# application, the process that serves it and its tree of (name, role, description, text).
# With argv[2] and argv[3], first presses the button named argv[3] of process argv[2].
REGISTRY_READER = r"""
import dbus, json, sys
bus = dbus.bus.BusConnection(sys.argv[1])
ACCESSIBLE = "org.a11y.atspi.Accessible"
def tree(name, path, depth):
    node = bus.get_object(name, path, introspect=False)
    properties = dbus.Interface(node, "org.freedesktop.DBus.Properties")
    accessible = dbus.Interface(node, ACCESSIBLE)
    try:
        text = str(dbus.Interface(node, "org.a11y.atspi.Text").GetText(0, -1))
    except dbus.DBusException:
        text = None
    return {"name": str(properties.Get(ACCESSIBLE, "Name")), "text": text, "at": [name, path],
            "description": str(properties.Get(ACCESSIBLE, "Description")),
            "role": str(accessible.GetRoleName()),
            "children": [tree(n, p, depth + 1) for n, p in accessible.GetChildren()]
                        if depth < 12 else []}
registry = dbus.Interface(bus.get_object("org.a11y.atspi.Registry",
                                         "/org/a11y/atspi/accessible/root", introspect=False),
                          ACCESSIBLE)
daemon = dbus.Interface(bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"),
                        "org.freedesktop.DBus")
def read():
    applications = []
    for name, path in registry.GetChildren():
        try:
            applications.append({"pid": int(daemon.GetConnectionUnixProcessID(name)),
                                 "tree": tree(name, path, 0)})
        except dbus.DBusException:
            pass
    return applications
def nodes(node):
    yield node
    for child in node["children"]:
        yield from nodes(child)
if len(sys.argv) > 3:
    for application in read():
        for node in nodes(application["tree"]):
            if application["pid"] == int(sys.argv[2]) and node["name"] == sys.argv[3]:
                dbus.Interface(bus.get_object(*node["at"], introspect=False),
                               "org.a11y.atspi.Action").DoAction(0)
print(json.dumps(read()))
"""


def start_accessibility_session(world, runtime, display):
    """The user's session bus and accessibility bus (at-spi-bus-launcher, which starts the
    registry) in the user's `runtime` folder, as a desktop session on the X `display` (or, with
    None, a Wayland one) would have them; gives the session's environment and the accessibility
    bus's address."""
    session = {"PATH": "/usr/bin:/bin", "HOME": world.home, "XDG_RUNTIME_DIR": runtime,
               "DBUS_SESSION_BUS_ADDRESS": "unix:path=%s/bus" % runtime,
               **({"DISPLAY": display} if display else {})}
    world.processes.append(subprocess.Popen(
        as_user(world) + ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                          "--address=" + session["DBUS_SESSION_BUS_ADDRESS"]],
        env=session, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    if not wait_for(lambda: os.path.exists(os.path.join(runtime, "bus")), 10):
        fail("screen reader: the user's session bus did not start")
    world.processes.append(subprocess.Popen(
        as_user(world) + [A11Y_LAUNCHER, "--launch-immediately"], env=session,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

    def address():
        reply = subprocess.run(
            as_user(world) + ["dbus-send", "--session", "--print-reply=literal",
                              "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
            env=session, capture_output=True, text=True).stdout.strip()
        return reply if reply.startswith("unix:") else None
    bus = wait_for(address, 20, 0.2)
    if not bus:
        fail("screen reader: at-spi-bus-launcher gave no accessibility bus")
    return session, bus


def switch_accessibility(world, session, on):
    """What a desktop does when the user turns a screen reader on or off."""
    subprocess.run(
        as_user(world) + ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                          "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                          "string:org.a11y.Status", "string:IsEnabled",
                          "variant:boolean:" + ("true" if on else "false")],
        env=session, check=True, capture_output=True)


def registry(world, session, bus, press=None):
    """The registry's applications, read by a process of the user's; after pressing the button
    press = (pid, name) through the registry, when given."""
    read = subprocess.run(as_user(world) + [sys.executable, "-c", REGISTRY_READER, bus,
                                            *([str(p) for p in press] if press else [])],
                          env=session, capture_output=True, text=True)
    if read.returncode != 0:
        fail("screen reader: the registry could not be read:\n%s" % read.stderr)
    return json.loads(read.stdout)


def flattened(node):
    yield node
    for child in node["children"]:
        yield from flattened(child)


def elevated_child(world, first):
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if parent_of(int(entry)) == first.pid and status_field(int(entry), "Uid") == ["0"] * 4:
                    return int(entry)
            except OSError:
                continue
    return None


def answer(world, title, typed=None):
    """Answers the vault's dialog `title` from the keyboard: a question with No (Escape), a
    file dialog with the path `typed`."""
    found = wait_for(lambda: windows(world.display, "--onlyvisible", "--name", title), 30, 0.25)
    if not found:
        fail("screen reader: the dialog %s did not appear" % title)
    x = x_environment(world.display)
    subprocess.run(["xdotool", "windowfocus", found[0]], env=x, check=True)
    time.sleep(0.3)
    if typed is None:
        subprocess.run(["xdotool", "key", "Escape"], env=x, check=True)
    else:
        subprocess.run(["xdotool", "type", "--delay", "5", typed], env=x, check=True)
        subprocess.run(["xdotool", "key", "Return"], env=x, check=True)
    if not wait_for(lambda: found[0] not in windows(world.display, "--onlyvisible", "--name",
                                                    title), 10, 0.2):
        fail("screen reader: the dialog %s stayed open" % title)


def check_screen_reader(world, brindlock):
    """With the user's accessibility switched on, the elevated vault joins the user's
    accessibility bus: the registry lists it, served by the root process, with its controls'
    names, roles and descriptions. Switched off, it stays away."""
    runtime = os.path.join(world.folder, "run-a11y")
    os.makedirs(runtime, 0o700)
    os.chown(runtime, world.uid, world.gid)
    session, bus = start_accessibility_session(world, runtime, world.display)
    vault_session = {name: session[name] for name in ("DBUS_SESSION_BUS_ADDRESS",
                                                      "XDG_RUNTIME_DIR")}
    switch_accessibility(world, session, False)
    first = start_vault(world, brindlock, session=vault_session)
    try:
        if not wait_for(lambda: windows(world.display, "--onlyvisible", "--name", QUESTION), 60,
                        0.25):
            first.kill()
            fail("screen reader: no question appeared; the vault wrote:\n%s"
                 % first.communicate()[0])
        elevated = elevated_child(world, first)
        time.sleep(2)
        if any(a["pid"] == elevated for a in registry(world, session, bus)):
            fail("screen reader: accessibility is off, yet the elevated vault joined the bus")
        os.kill(elevated, signal.SIGTERM)
        first.communicate(timeout=20)
    finally:
        if first.poll() is None:
            first.kill()
            first.wait()

    switch_accessibility(world, session, True)
    first = start_vault(world, brindlock, session=vault_session)
    try:
        answer(world, QUESTION)
        answer(world, "^Create New Key File$", os.path.join(world.start_folder, "spoken.key"))
        answer(world, "^Select Password File$")
        answer(world, "^Create New Password File$",
               os.path.join(world.start_folder, "spoken.json"))
        if not wait_for(lambda: windows(world.display, "--onlyvisible", "--name", "^Brindlock$"),
                        30, 0.25):
            first.kill()
            fail("screen reader: the vault window did not appear; it wrote:\n%s"
                 % first.communicate()[0])
        elevated = elevated_child(world, first)
        # Typed as the user would, into the masked field.
        x = x_environment(world.display)
        subprocess.run(["xdotool", "windowfocus", windows(world.display, "--onlyvisible", "--name",
                                                          "^Brindlock$")[0]], env=x, check=True)
        time.sleep(0.3)
        subprocess.run(["xdotool", "type", "--delay", "5", "example.org\t" + SPOKEN_SECRET],
                       env=x, check=True)
        # Qt 6.4 gives a masked field the plain text role.
        wanted = {("Site", "text"), ("Password", "text"), ("Save Password", "push button"),
                  ("Load Password", "push button"), ("Copy to Clipboard", "push button")}

        def listed():
            for application in registry(world, session, bus):
                if application["pid"] == elevated:
                    return application
            return None
        def typed():
            found = listed()
            return found if found and any(
                n["text"] == "example.org" for n in flattened(found["tree"])) else None
        application = wait_for(typed, 20, 0.5)
        if not application:
            fail("screen reader: the registry does not list the elevated vault (pid %s)"
                 % elevated)
        nodes = list(flattened(application["tree"]))
        seen = {(n["name"], n["role"]) for n in nodes}
        if application["tree"]["role"] != "application" or not wanted <= seen:
            fail("screen reader: the elevated vault is listed as %s with %s; missing %s"
                 % ((application["tree"]["name"], application["tree"]["role"]), sorted(seen),
                    sorted(wanted - seen)))
        site = next(n for n in nodes if n["name"] == "Site")
        if site["text"] != "example.org":
            fail("screen reader: the site field reads %r, not what was typed" % site["text"])
        if SPOKEN_SECRET in json.dumps(application):
            fail("screen reader: the masked password can be read over the bus")
        # Shown through the registry, as a screen reader user would: the field held the secret.
        def shown():
            for application in registry(world, session, bus, (elevated, "Show password")):
                for node in flattened(application["tree"]):
                    if application["pid"] == elevated and node["name"] == "Password":
                        return node["text"] == SPOKEN_SECRET
            return False
        if not wait_for(shown, 10, 0.5):
            fail("screen reader: the Show button pressed over the bus did not show the password")
        save = next(n for n in nodes if n["name"] == "Save Password")
        if save["description"] != ("Stores the password for the site and rewrites the "
                                   "password file"):
            fail("screen reader: the Save button is described as %r" % save["description"])
        os.kill(elevated, signal.SIGTERM)
        first.communicate(timeout=20)
        print("ok: screen reader: the registry lists the elevated vault %d (%s) with %s; with "
              "accessibility off it stays away"
              % (elevated, application["tree"]["name"], ", ".join(
                  "%s (%s)" % pair for pair in sorted(wanted))) + "; the masked password is not read "
              "out, the Show button works through the registry", flush=True)
    finally:
        if first.poll() is None:
            first.kill()
            first.wait()


def check_planted_accessibility_bus(world, brindlock):
    """A caller who names an accessibility bus of root's, in its own environment and in the one
    it has pkexec give (with accessibility forced on): the elevated vault comes up and never
    connects to it."""
    import dbus  # python3-dbus: only this check and the registry reader need it
    planted = os.path.join(world.folder, "roots-bus")
    address = "unix:path=" + planted
    world.processes.append(subprocess.Popen(
        ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    if not wait_for(lambda: os.path.exists(planted), 10):
        fail("planted bus: root's bus did not start")
    environment = {"PATH": "/usr/bin:/bin", "HOME": world.home, "DISPLAY": world.display,
                   "AT_SPI_BUS_ADDRESS": address, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                   "SDL_AUDIODRIVER": "dummy"}
    caller = subprocess.Popen(
        as_user(world) + ["pkexec", "--keep-cwd", "/usr/bin/env", "DISPLAY=" + world.display,
                          "AT_SPI_BUS_ADDRESS=" + address, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
                          brindlock],
        cwd=world.start_folder, env=environment, stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT, text=True, stdin=subprocess.DEVNULL, start_new_session=True)
    try:
        found = wait_for(lambda: windows(world.display, "--onlyvisible", "--name", QUESTION), 60,
                         0.25)
        if not found:
            caller.kill()
            fail("planted bus: no question appeared; it wrote:\n%s" % caller.communicate()[0])
        elevated = window_pid(world.display, found[0])
        time.sleep(2)
        bus = dbus.bus.BusConnection(address)
        daemon = dbus.Interface(bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"),
                                "org.freedesktop.DBus")
        clients = [int(daemon.GetConnectionUnixProcessID(n)) for n in daemon.ListNames()
                   if n.startswith(":") and n != bus.get_unique_name()]
        bus.close()
        if elevated in clients:
            fail("planted bus: the elevated vault connected to the bus its caller named")
        os.kill(elevated, signal.SIGTERM)
        caller.communicate(timeout=20)
        print("ok: planted bus: the elevated vault %d did not connect to root's bus the caller "
              "named" % elevated, flush=True)
    finally:
        if caller.poll() is None:
            caller.kill()
            caller.wait()


class Terminal:
    """The first instance, started as the user at a pseudo-terminal of its own."""

    def __init__(self, world, brindlock, session_scope=None):
        environment = {"PATH": "/usr/bin:/bin", "HOME": world.home, "DISPLAY": world.display,
                       "SDL_AUDIODRIVER": "dummy", "TERM": "dumb"}
        for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                environment[name] = os.environ[name]
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            if session_scope:
                with open(os.path.join(session_scope, "cgroup.procs"), "w") as f:
                    f.write(str(os.getpid()))
            os.chdir(world.start_folder)
            os.execve("/usr/bin/setpriv", ["setpriv", "--reuid", str(world.uid), "--regid",
                                           str(world.gid), "--clear-groups", brindlock],
                      environment)
        self.shown = b""
        self.status = None

    def text(self):
        return self.shown.decode(errors="replace")

    def read(self, seconds, until=None):
        """Reads what the terminal shows for `seconds`, or until `until` holds for it."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and not (until and until(self.shown)):
            if select.select([self.fd], [], [], 0.2)[0]:
                try:
                    got = os.read(self.fd, 4096)
                except OSError:
                    got = b""
                if not got:
                    return
                self.shown += got

    def type(self, line):
        os.write(self.fd, line.encode() + b"\n")

    def ended(self):
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.status = os.waitstatus_to_exitcode(status)
                self.read(0.5)
        return self.status is not None

    def wait(self, seconds):
        """The first instance's exit status, once it has ended; None if it is still running."""
        deadline = time.monotonic() + seconds
        while not self.ended() and time.monotonic() < deadline:
            self.read(0.2)
        return self.status

    def close(self):
        if self.status is None:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.fd)


def agents_of(pid):
    """The pkttyagent processes registered for process `pid`."""
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                words = f.read().split(b"\0")
        except OSError:
            continue
        if words[0].endswith(b"pkttyagent") and str(pid).encode() in words:
            found.append(int(entry))
    return found


def prompts(shown):
    return shown.count(b"Password:")


class LoginSession:
    """A login session as logind's library finds one, from a process's cgroup: the first
    instance is put in user.slice/user-UID.slice/session-c37.scope of the unified cgroup
    hierarchy, as pam_systemd would. Only where the test itself runs in that hierarchy's root
    (a container: nothing of systemd's is there to disturb); else `scope` is None."""

    def __init__(self, world):
        self.scope = None
        hierarchy = next((h for h in ("/sys/fs/cgroup/unified", "/sys/fs/cgroup")
                          if os.path.exists(os.path.join(h, "cgroup.procs"))), None)
        with open("/proc/self/cgroup") as f:
            at_root = "0::/\n" in f.read()
        if hierarchy and at_root:
            scope = os.path.join(hierarchy, "user.slice", "user-%d.slice" % world.uid,
                                 "session-c37.scope")
            try:
                os.makedirs(scope)
                self.scope = scope
            except OSError:
                pass

    def close(self):
        folder = self.scope
        for _ in range(3):
            if folder:
                try:
                    os.rmdir(folder)
                except OSError:
                    return
                folder = os.path.dirname(folder)


def check_terminal(world, brindlock, form="terminal", session_scope=None):
    """From a terminal, the right password brings up the elevated vault."""
    terminal = Terminal(world, brindlock, session_scope)
    try:
        terminal.read(60, lambda shown: prompts(shown) >= 1)
        if prompts(terminal.shown) != 1:
            fail(form + ": no password prompt; the terminal showed:\n" + terminal.text())
        if not agents_of(terminal.pid):
            fail(form + ": no terminal agent for the first instance")
        if session_scope:
            with open("/proc/%d/cgroup" % terminal.pid) as f:
                if "/session-c37.scope" not in f.read():
                    fail(form + ": the first instance is not in the login session")
        terminal.type(PASSWORD)
        found = wait_for(lambda: terminal.read(0.2) or windows(
            world.display, "--onlyvisible", "--name", QUESTION), 30, 0)
        if not found:
            fail(form + ": no question after the password; the terminal showed:\n"
                 + terminal.text())
        elevated = window_pid(world.display, found[0])
        if elevated is None or status_field(elevated, "Uid") != ["0"] * 4:
            fail(form + ": the question is not from a root process")
        os.kill(elevated, signal.SIGTERM)
        status = terminal.wait(20)
        if status != 0:
            fail(form + ": the first instance ended with %s; the terminal showed:\n%s"
                 % (status, terminal.text()))
        if agents_of(terminal.pid):
            fail(form + ": the terminal agent outlived the first instance")
        print("ok: %s: the password was asked there and the vault came up" % form, flush=True)
    finally:
        terminal.close()


def check_terminal_refused(world, brindlock):
    """From a terminal, a wrong password is told there, and the start ends without a box."""
    terminal = Terminal(world, brindlock)
    try:
        seen = []
        answered = 0
        deadline = time.monotonic() + 90
        while not terminal.ended() and time.monotonic() < deadline:
            terminal.read(0.5, lambda shown: prompts(shown) > answered)
            if prompts(terminal.shown) > answered:
                answered += 1
                terminal.type("not " + PASSWORD)
            seen.extend(windows(world.display, "--onlyvisible", "--name", "."))
        status = terminal.wait(20)
        if status != 0:
            fail("terminal, wrong password: the first instance ended with %s; it showed:\n%s"
                 % (status, terminal.text()))
        if not answered or "AUTHENTICATION FAILED" not in terminal.text():
            fail("terminal, wrong password: no failure was told; the terminal showed:\n"
                 + terminal.text())
        if seen:
            fail("terminal, wrong password: windows appeared: %s" % sorted(set(seen)))
        print("ok: terminal, wrong password: told at the terminal after %d prompt(s), no box, "
              "status 0" % answered, flush=True)
    finally:
        terminal.close()


def check_terminal_interrupted(world, brindlock):
    """From a terminal, Ctrl-C at the password prompt ends the start: no window, no agent left."""
    terminal = Terminal(world, brindlock)
    try:
        terminal.read(60, lambda shown: prompts(shown) >= 1)
        if prompts(terminal.shown) != 1:
            fail("terminal, Ctrl-C: no password prompt; the terminal showed:\n" + terminal.text())
        agents = agents_of(terminal.pid)
        os.write(terminal.fd, b"\x03")
        status = terminal.wait(20)
        if status is None:
            fail("terminal, Ctrl-C: the first instance did not end; the terminal showed:\n"
                 + terminal.text())
        if wait_for(lambda: not any(os.path.exists("/proc/%d" % a) for a in agents), 10) is None:
            fail("terminal, Ctrl-C: the terminal agent outlived the first instance")
        shown = windows(world.display, "--onlyvisible", "--name", ".")
        if shown:
            fail("terminal, Ctrl-C: windows appeared: %s" % shown)
        print("ok: terminal, Ctrl-C: the start ended (%s), no window, no agent left" % status,
              flush=True)
    finally:
        terminal.close()


def check_terminal_told(world, brindlock, form, expected):
    """From a terminal, a start that cannot work still shows the box."""
    terminal = Terminal(world, brindlock)
    try:
        box = wait_for(lambda: terminal.read(0.2) or windows(
            world.display, "--onlyvisible", "--name", "^Cannot Start Brindlock$"), 60, 0)
        if not box:
            fail("%s: no box appeared; the terminal showed:\n%s" % (form, terminal.text()))
        if window_pid(world.display, box[0]) != terminal.pid:
            fail("%s: the box is not the first instance's" % form)
        line = next((l for l in terminal.text().splitlines()
                     if l.startswith("Failed to elevate privileges: ")), None)
        if line is None or expected not in line:
            fail("%s: the diagnostic line does not say '%s':\n%s"
                 % (form, expected, terminal.text()))
        print("ok: %s: box shown; %s" % (form, line), flush=True)
    finally:
        terminal.close()


def check_refused(world, brindlock):
    first = start_vault(world, brindlock)
    seen = []

    def ended():
        seen.extend(windows(world.display, "--onlyvisible", "--name", "."))
        return first.poll() is not None
    if not wait_for(ended, 60, 0.2):
        first.kill()
        fail("refused: the first instance did not end; it wrote:\n%s" % first.communicate()[0])
    output = first.communicate()[0]
    if first.returncode != 0:
        fail("refused: the first instance ended with %d:\n%s" % (first.returncode, output))
    if seen:
        fail("refused: windows appeared: %s" % sorted(set(seen)))
    print("ok: refused: no window, status 0", flush=True)


class TestsX:
    """Looks at an X display as the test itself."""

    windows = staticmethod(windows)
    window_pid = staticmethod(window_pid)


def check_told(world, brindlock, form, expected, display=None, session=None, x=TestsX):
    """The start fails as `form`: the first instance shows the box, and says `expected`."""
    display = display or world.display
    first = start_vault(world, brindlock, display, session)
    try:
        box = wait_for(lambda: x.windows(display, "--onlyvisible", "--name",
                                       "^Cannot Start Brindlock$"), 60, 0.25)
        if not box:
            # An elevated vault that came up instead holds the output open: its whole group goes.
            os.killpg(first.pid, signal.SIGKILL)
            fail("%s: no box appeared; the vault wrote:\n%s" % (form, first.communicate()[0]))
        if x.window_pid(display, box[0]) != first.pid:
            fail("%s: the box is not the first instance's" % form)
        first.terminate()
        output = first.communicate(timeout=20)[0]
        line = next((l for l in output.splitlines()
                     if l.startswith("Failed to elevate privileges: ")), None)
        if line is None or expected not in line:
            fail("%s: the diagnostic line does not say '%s':\n%s" % (form, expected, output))
        print("ok: %s: box shown; %s" % (form, line), flush=True)
    finally:
        if first.poll() is None:
            first.kill()
            first.wait()


def main():
    built = os.path.realpath(sys.argv[1])
    if os.environ.get("MORVISH_IN_NAMESPACE") != "1":
        if os.geteuid() != 0:
            print("skipped: needs root, to make a user, a system bus and polkitd")
            return SKIP
        tools = ["unshare", "setpriv", "pkexec", "dbus-daemon", "dbus-send", "Xvfb", "xdotool",
                 "xauth", "xhost", "weston", "Xwayland"]
        missing = [t for t in tools if not shutil.which(t)] + (
            ["qt6-wayland"] if not glob.glob("/usr/lib/*/qt6/plugins/platforms/libqwayland*")
            else []) + (
            [POLKITD] if not os.path.exists(POLKITD) else []) + (
            [A11Y_LAUNCHER] if not os.path.exists(A11Y_LAUNCHER) else []) + (
            ["python3-dbus"] if subprocess.run([sys.executable, "-c", "import dbus"],
                                               capture_output=True).returncode else []) + (
            [THEME_LIBRARY] if not glob.glob("/usr/lib/*/qt6/plugins/platformthemes/"
                                             + THEME_LIBRARY) else [])
        if missing:
            fail("missing: %s (tools/install-deps.sh installs them)" % ", ".join(missing))
        if subprocess.run(["unshare", "-m", "true"]).returncode != 0:
            print("skipped: no mount namespace can be made here")
            return SKIP
        return subprocess.run(["unshare", "-m", "--propagation", "private", sys.executable,
                               *sys.argv], env=dict(os.environ, MORVISH_IN_NAMESPACE="1")
                              ).returncode
    # Inside: every mount below vanishes with this process.
    folder = tempfile.mkdtemp(prefix="morvish-polkit.")
    os.chmod(folder, 0o755)
    world = Namespace(folder)
    try:
        world.make_user()
        brindlock = copy_for_user(world, built)
        with open(sys.argv[2]) as f:
            own_policy = f.read().replace("@BRINDLOCK_PATH@", brindlock)
        world.start_bus()
        world.start_display()
        world.restart_polkitd(GRANT_ONLY % (USER, GENERIC_ACTION))
        plain = check_granted(world, brindlock, "from the build, generic action")
        check_planted_accessibility_bus(world, brindlock)
        world.restart_polkitd(GRANT_ONLY % (USER, OWN_ACTION), own_policy)
        check_session_look(world, brindlock, plain)
        check_wayland(world, brindlock)
        check_screen_reader(world, brindlock)
        check_xwayland(world, brindlock)
        world.restart_polkitd(REFUSE_ALL % USER)
        check_refused(world, brindlock)
        world.restart_polkitd(ASK_SELF % USER)
        check_told(world, brindlock, "no agent, no terminal", "no authentication agent")
        check_terminal(world, brindlock)
        session = LoginSession(world)
        try:
            if session.scope:
                check_terminal(world, brindlock, "terminal, in a login session", session.scope)
            else:
                print("not run: terminal in a login session (no cgroup hierarchy of the "
                      "test's own)", flush=True)
        finally:
            session.close()
        check_terminal_refused(world, brindlock)
        check_terminal_interrupted(world, brindlock)
        world.restart_polkitd(GRANT_ONLY % (USER, GENERIC_ACTION))
        check_told(world, brindlock, "display closed to root", "could not open your display",
                   world.start_user_only_display())
        world.stop_polkitd()
        check_told(world, brindlock, "no polkitd", "authorization service could not be asked")
        check_terminal_told(world, brindlock, "terminal, no polkitd",
                            "authorization service could not be asked")
    finally:
        world.close()
        shutil.rmtree(folder, ignore_errors=True)
        for leftover in glob.glob("/tmp/brindlock-runtime-*"):
            if left_behind(leftover):
                shutil.rmtree(leftover, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
