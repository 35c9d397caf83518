#!/usr/bin/env python3
"""An installed copy, as `cmake --install` lays it out in an empty prefix: the file list, the
menu entries' programs and icons, the installed asset host serving the installed logo over
verified HTTPS, and the uninstall command of the README.

    installed_tree_test.py CMAKE BUILD_DIR
"""

import configparser
import os
import re
import shutil
import ssl
import subprocess
import sys
import tempfile
import unittest
import urllib.error
import urllib.request
from pathlib import Path

CMAKE = BUILD_DIR = None
APPS = {"org.morvishware.Brindlock": "brindlock", "org.morvishware.Morvishgen": "morvishgen"}
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
LOGO = "Pernwick/Morvishware-Logo/main/MorvishwareLogo.png"
CLICK = "Pernwick/Morvishware-Logo/main/button_click.mp3"


def expected_files():
    files = {"bin/brindlock", "bin/morvishgen", "bin/morvishware-asset-host"}
    for app in APPS:
        files |= {f"share/applications/{app}.desktop", f"share/metainfo/{app}.metainfo.xml",
                  f"share/icons/hicolor/scalable/apps/{app}.svg"}
        files |= {f"share/icons/hicolor/{n}x{n}/apps/{app}.png" for n in ICON_SIZES}
    share = "share/morvishware"
    files |= {f"{share}/assets/{LOGO}", f"{share}/assets/{CLICK}",
              f"{share}/assets/screenshots/brindlock.png",
              f"{share}/assets/screenshots/morvishgen.png",
              f"{share}/asset-host/asset-host.py", f"{share}/asset-host/local_ca.py",
              f"{share}/asset-host/tls_http_server.py"}
    files |= {f"share/man/man1/{page}.1.gz"
              for page in ("brindlock", "morvishgen", "morvishware-asset-host")}
    files |= {"share/doc/morvishware/copyright", "share/doc/morvishware/changelog.gz",
              "lib/systemd/system/morvishware-asset-host.socket",
              "lib/systemd/system/morvishware-asset-host.service",
              "share/polkit-1/actions/org.morvishware.brindlock.run.policy"}
    return files


class InstalledHost:
    """The installed morvishware-asset-host, started on a free port; stopped on exit."""

    def __init__(self, prefix, env, *args):
        self.process = subprocess.Popen(
            [str(prefix / "bin" / "morvishware-asset-host"), "--port", "0", *args],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)

    def __enter__(self):
        ca = self.process.stdout.readline()
        serving = self.process.stdout.readline()
        match_ca = re.match(r"CA file: (.+)$", ca.strip())
        match_url = re.search(r" at (https://127\.0\.0\.1:\d+)$", serving.strip())
        if not (match_ca and match_url):
            self.process.kill()
            raise AssertionError(f"the host did not start: {ca!r} {serving!r} "
                                 f"{self.process.stdout.read()!r}")
        self.ca_file, self.url = Path(match_ca.group(1)), match_url.group(1)
        return self

    def get(self, path):
        context = ssl.create_default_context(cafile=str(self.ca_file))
        with urllib.request.urlopen(f"{self.url}/{path}", context=context, timeout=10) as reply:
            return reply.read()

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()


def install(prefix, manifest_copy):
    """Runs `cmake --install` into prefix and copies the manifest it writes to manifest_copy.

    The build folder's own manifest is put back afterwards: it lists the user's real install,
    which the README's uninstall command reads.
    """
    manifest = BUILD_DIR / "install_manifest.txt"
    saved = manifest_copy.with_suffix(".saved")
    had_manifest = manifest.exists()
    if had_manifest:
        shutil.copy2(manifest, saved)
    try:
        subprocess.run([CMAKE, "--install", str(BUILD_DIR), "--prefix", str(prefix)],
                       check=True, capture_output=True, text=True)
        shutil.copy2(manifest, manifest_copy)
    finally:
        if had_manifest:
            shutil.copy2(saved, manifest)
        else:
            manifest.unlink(missing_ok=True)


class InstalledTreeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory(prefix="morvish-install-")
        cls.prefix = Path(cls.temp.name) / "prefix"
        install(cls.prefix, Path(cls.temp.name) / "manifest.txt")
        cls.env = dict(os.environ, HOME=str(Path(cls.temp.name) / "home"),
                       XDG_STATE_HOME=str(Path(cls.temp.name) / "state"))

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def installed(self):
        return {str(p.relative_to(self.prefix)) for p in self.prefix.rglob("*")
                if p.is_file() or p.is_symlink()}

    def test_installs_exactly_the_expected_files(self):
        self.assertEqual(self.installed(), expected_files())
        for program in ("brindlock", "morvishgen", "morvishware-asset-host"):
            self.assertTrue(os.access(self.prefix / "bin" / program, os.X_OK), program)

    def test_polkit_action_names_the_installed_vault(self):
        policy = (self.prefix / "share/polkit-1/actions/org.morvishware.brindlock.run.policy")
        self.assertIn('<annotate key="org.freedesktop.policykit.exec.path">%s</annotate>'
                      % (self.prefix / "bin" / "brindlock"), policy.read_text())

    def test_menu_entries_start_installed_programs_with_installed_icons(self):
        for app, program in APPS.items():
            entry = configparser.ConfigParser(interpolation=None)
            entry.optionxform = str
            entry.read(self.prefix / f"share/applications/{app}.desktop")
            section = entry["Desktop Entry"]
            self.assertEqual(section["Exec"], program)
            self.assertEqual(section["Icon"], app)
            self.assertEqual(section["Terminal"], "false")
            self.assertEqual(section["Categories"], "Utility;Security;")
            metainfo = (self.prefix / f"share/metainfo/{app}.metainfo.xml").read_text()
            self.assertIn(f'<launchable type="desktop-id">{app}.desktop</launchable>', metainfo)
            self.assertIn(f"<binary>{program}</binary>", metainfo)

    def test_each_program_has_an_icon_of_its_own(self):
        for size in (*(f"{n}x{n}" for n in ICON_SIZES), "scalable"):
            folder = self.prefix / f"share/icons/hicolor/{size}/apps"
            icons = [p.read_bytes() for p in sorted(folder.iterdir())]
            self.assertEqual(len(icons), 2, size)
            self.assertNotEqual(icons[0], icons[1], size)

    def test_installed_host_serves_the_installed_assets_over_verified_https(self):
        assets = self.prefix / "share/morvishware/assets"
        with InstalledHost(self.prefix, self.env) as host:
            # Without --state-dir the CA is kept in the user's state folder.
            self.assertEqual(host.ca_file,
                             Path(self.env["XDG_STATE_HOME"]) / "morvishware/asset-host/ca.pem")
            for path in (LOGO, CLICK, "screenshots/brindlock.png"):
                self.assertEqual(host.get(path), (assets / path).read_bytes(), path)
            with self.assertRaises(urllib.error.HTTPError) as missing:
                host.get("Pernwick/../../asset-host/local_ca.py")
            self.assertEqual(missing.exception.code, 404)
            # The same host is refused by a client that trusts another CA.
            other = ssl.create_default_context()
            with self.assertRaises(urllib.error.URLError):
                urllib.request.urlopen(f"{host.url}/{LOGO}", context=other, timeout=10)

    def test_state_dir_option_replaces_the_default(self):
        state = Path(self.temp.name) / "chosen-state"
        with InstalledHost(self.prefix, self.env, "--state-dir", str(state)) as host:
            self.assertEqual(host.ca_file, state / "ca.pem")
            self.assertEqual(host.get(LOGO)[:8], b"\x89PNG\r\n\x1a\n")

    def test_uninstall_command_removes_every_installed_file(self):
        prefix = Path(self.temp.name) / "uninstall-prefix"
        manifest = Path(self.temp.name) / "uninstall-manifest.txt"
        install(prefix, manifest)
        subprocess.run(f"xargs rm < '{manifest}'", shell=True, check=True)
        self.assertEqual([p for p in prefix.rglob("*") if not p.is_dir()], [])


if __name__ == "__main__":
    CMAKE, BUILD_DIR = sys.argv[1], Path(sys.argv[2]).resolve()
    unittest.main(argv=sys.argv[:1], verbosity=2)
