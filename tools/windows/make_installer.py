#!/usr/bin/env python3
"""Builds the Windows installer of both programs: one MSI made with wixl.

    make_installer.py --build BUILD --deps DEPS --version VERSION --source SOURCE --out MSI
                      [--sign-cert CERT --sign-key KEY [--sign-timestamp URL]]

The installed folder holds the two programs, every DLL they load (found by following the
imports from the programs, the Qt plugins they use and the DLLs they load at run time,
in the Windows libraries and the compiler's run-time folders; what is found in neither is the
system's), the Qt plugins, the
project's licence and the licence texts of every library shipped. The Start menu gets a
Morvishware folder with a shortcut to each program. Windows Installer keeps the list of what it
installed and removes exactly that again.
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import uuid
from xml.sax.saxutils import quoteattr

OBJDUMP = "x86_64-w64-mingw32-objdump"
# Fixed for the life of the product: Windows Installer tells upgrades of it by this.
UPGRADE_CODE = "6F1C3E2A-8B4D-4E57-9A0C-5D2E7B1F4A93"
PLUGINS = ["platforms/qwindows.dll", "styles/qwindowsvistastyle.dll"]
PROGRAMS = [("brindlock.exe", "Brindlock", "Password vault"),
            ("morvishgen.exe", "morvishgen", "Password generator")]
# DLLs the programs load at run time, with LoadLibraryW, which no import names: libcurl for the
# first fetch, SDL2 and SDL2_mixer once the generator has a click to play. Their own imports
# are followed.
LOADED_AT_RUN_TIME = ["libcurl.dll", "SDL2.dll", "SDL2_mixer.dll"]
# Which library's licences go with which shipped DLL (by name prefix).
LICENCE_OF = [("libcrypto", "openssl"), ("libssl", "openssl"), ("libcurl", "curl"),
              ("SDL2_mixer", "SDL2_mixer"), ("SDL2", "SDL2"), ("Qt6", "qtbase"),
              ("qwindows", "qtbase"), ("qwindowsvistastyle", "qtbase")]
RUNTIME_LICENCES = {
    "libstdc++-6.dll": "gcc-mingw-w64-base", "libgcc_s_seh-1.dll": "gcc-mingw-w64-base",
    # The stack protector's and the fortified calls' run time.
    "libssp-0.dll": "gcc-mingw-w64-base",
    "libwinpthread-1.dll": "mingw-w64-common",
}


def imports(path):
    out = subprocess.run([OBJDUMP, "-p", path], capture_output=True, text=True, check=True).stdout
    return [line.split("DLL Name:")[1].strip() for line in out.splitlines() if "DLL Name:" in line]


def find_dll(name, folders):
    for folder in folders:
        for candidate in os.listdir(folder):
            if candidate.lower() == name.lower():
                return os.path.join(folder, candidate)
    return None


def stage_files(args, stage):
    search = [os.path.join(args.deps, "bin"), "/usr/x86_64-w64-mingw32/lib"]
    search += sorted(glob.glob("/usr/lib/gcc/x86_64-w64-mingw32/*-posix"))
    search = [f for f in search if os.path.isdir(f)]
    pending = []
    for program, _, _ in PROGRAMS:
        shutil.copy2(os.path.join(args.build, "bin", program), stage)
        pending.append(os.path.join(stage, program))
    for plugin in PLUGINS:
        source = os.path.join(args.deps, "plugins", plugin)
        if not os.path.exists(source):
            sys.exit("missing Qt plugin: " + source)
        os.makedirs(os.path.join(stage, os.path.dirname(plugin)), exist_ok=True)
        shutil.copy2(source, os.path.join(stage, plugin))
        pending.append(os.path.join(stage, plugin))
    shipped = set()
    for name in LOADED_AT_RUN_TIME:
        found = find_dll(name, search)
        if not found:
            sys.exit("missing DLL loaded at run time: " + name)
        shipped.add(name.lower())
        shutil.copy2(found, os.path.join(stage, os.path.basename(found)))
        pending.append(os.path.join(stage, os.path.basename(found)))
    while pending:
        for name in imports(pending.pop()):
            if name.lower() in shipped:
                continue
            found = find_dll(name, search)
            if found:  # else a DLL of the system's
                shipped.add(name.lower())
                shutil.copy2(found, os.path.join(stage, os.path.basename(found)))
                pending.append(os.path.join(stage, os.path.basename(found)))
    return sorted(shipped)


def stage_licences(args, stage, shipped):
    folder = os.path.join(stage, "licenses")
    os.makedirs(os.path.join(folder, "Morvishware"))
    shutil.copy2(os.path.join(args.source, "LICENSE"),
                 os.path.join(folder, "Morvishware", "LICENSE.txt"))
    libraries = set()
    for dll in shipped + [p.split("/")[1] for p in PLUGINS]:
        for prefix, library in LICENCE_OF:
            if dll.lower().startswith(prefix.lower()):
                libraries.add(library)
                break
    # The JSON library is compiled into the vault: no DLL, but its licence travels too.
    libraries.add("nlohmann-json")
    for library in sorted(libraries):
        source = os.path.join(args.deps, "licenses", library)
        if not os.path.isdir(source):
            sys.exit("no licence texts for %s in %s" % (library, source))
        shutil.copytree(source, os.path.join(folder, library))
    for dll, package in RUNTIME_LICENCES.items():
        if dll in shipped:
            target = os.path.join(folder, package)
            os.makedirs(target, exist_ok=True)
            shutil.copy2("/usr/share/doc/%s/copyright" % package,
                         os.path.join(target, "copyright"))
    unlicensed = [d for d in shipped if d not in RUNTIME_LICENCES
                  and not any(d.startswith(p.lower()) for p, _ in LICENCE_OF)]
    if unlicensed:
        sys.exit("shipped without a known licence: " + ", ".join(unlicensed))


def identifier(kind, relative):
    return kind + uuid.uuid5(uuid.NAMESPACE_URL, relative.lower()).hex


def directory_xml(stage, relative, indent):
    """The Directory and Component elements for everything below stage/relative."""
    lines = []
    here = os.path.join(stage, relative)
    for name in sorted(os.listdir(here)):
        path = os.path.join(here, name)
        rel = os.path.join(relative, name) if relative else name
        if os.path.isdir(path):
            lines.append('%s<Directory Id="%s" Name=%s>' % (indent, identifier("dir", rel),
                                                             quoteattr(name)))
            lines += directory_xml(stage, rel, indent + "  ")
            lines.append(indent + "</Directory>")
        else:
            file_id = identifier("fil", rel)
            lines.append('%s<Component Id="%s" Guid="*" Win64="yes">' % (indent,
                                                                         identifier("cmp", rel)))
            # wixl takes sources relative to the .wxs, which sits beside the staged folder.
            source = os.path.relpath(path, os.path.dirname(stage))
            lines.append('%s  <File Id="%s" Source=%s KeyPath="yes"/>' % (indent, file_id,
                                                                          quoteattr(source)))
            lines.append(indent + "</Component>")
    return lines


def components(lines):
    return [line.split('Id="')[1].split('"')[0] for line in lines if "<Component " in line]


def wxs(args, stage, icon):
    files = directory_xml(stage, "", "          ")
    shortcuts = []
    for program, name, description in PROGRAMS:
        shortcuts.append(
            '<Shortcut Id="shortcut_%s" Name="%s" Description="%s" '
            'Target="[INSTALLDIR]%s" WorkingDirectory="INSTALLDIR"/>'
            % (program.split(".")[0], name, description, program))
    refs = "\n".join('      <ComponentRef Id="%s"/>' % c for c in components(files))
    return """<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Morvishware" Version="{version}" Manufacturer="Morvishware"
           Language="1033" UpgradeCode="{upgrade}">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine"
             Description="Brindlock, the password vault, and morvishgen, the password generator"/>
    <Media Id="1" Cabinet="morvishware.cab" EmbedCab="yes"/>
    <MajorUpgrade DowngradeErrorMessage="A newer version of Morvishware is already installed."/>
    <Icon Id="morvishware.ico" SourceFile={icon}/>
    <Property Id="ARPPRODUCTICON" Value="morvishware.ico"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="INSTALLDIR" Name="Morvishware">
{files}
        </Directory>
      </Directory>
      <Directory Id="ProgramMenuFolder">
        <Directory Id="ProgramMenuDir" Name="Morvishware">
          <Component Id="StartMenuShortcuts" Guid="{shortcuts_guid}" Win64="yes">
            {shortcuts}
            <RemoveFolder Id="RemoveProgramMenuDir" On="uninstall"/>
            <RegistryValue Root="HKLM" Key="Software\\Morvishware" Name="StartMenuShortcuts"
                           Type="integer" Value="1" KeyPath="yes"/>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Complete" Level="1">
{refs}
      <ComponentRef Id="StartMenuShortcuts"/>
    </Feature>
  </Product>
</Wix>
""".format(version=args.version, upgrade=UPGRADE_CODE, icon=quoteattr(icon), files="\n".join(files),
           shortcuts_guid=str(uuid.uuid5(uuid.NAMESPACE_URL, "morvishware-start-menu")).upper(),
           shortcuts="\n            ".join(shortcuts), refs=refs)


# msidbUpgradeAttributesVersionMaxInclusive.
VERSION_MAX_INCLUSIVE = 0x200


def replace_same_version(msi, work):
    """Lets a build replace an installed build of the same version.

    Each build has a new ProductCode, but MajorUpgrade's Upgrade row stops short of its own
    version (wixl ignores AllowSameVersionUpgrades): a rebuild of one version would be
    installed beside the other, a second entry in Programs and Features. The row that finds
    older installs is made to include its maximum, as AllowSameVersionUpgrades does; the
    downgrade row's minimum stays exclusive, so the same version is no downgrade.
    """
    table = subprocess.run(["msiinfo", "export", msi, "Upgrade"], capture_output=True,
                           text=True, check=True).stdout.split("\n")
    patched = 0
    for number, line in enumerate(table):
        fields = line.split("\t")
        if len(fields) == 7 and fields[6] == "WIX_UPGRADE_DETECTED":
            fields[4] = str(int(fields[4]) | VERSION_MAX_INCLUSIVE)
            table[number] = "\t".join(fields)
            patched += 1
    if patched != 1:
        sys.exit("the installer has %d upgrade rows to patch, not one" % patched)
    with open(os.path.join(work, "Upgrade.idt"), "w") as f:
        f.write("\n".join(table))
    subprocess.run(["msibuild", msi, "-i", "Upgrade.idt"], check=True, cwd=work)


def sign(args, path, description):
    """Signs the PE file or MSI at path in place with osslsigncode (SHA-256), when the build
    was given a certificate and its key."""
    if not args.sign_cert:
        return
    command = ["osslsigncode", "sign", "-certs", args.sign_cert, "-key", args.sign_key,
               "-h", "sha256", "-n", description,
               "-in", path, "-out", path + ".signed"]
    if args.sign_timestamp:
        command[2:2] = ["-ts", args.sign_timestamp]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    os.replace(path + ".signed", path)


def main():
    parser = argparse.ArgumentParser()
    for option in ("--build", "--deps", "--version", "--source", "--out", "--icon"):
        parser.add_argument(option, required=True)
    # Signing: a certificate (PEM or DER) and its private key, by path; a time stamp server's
    # URL, if the signatures are to outlast the certificate.
    parser.add_argument("--sign-cert", default="")
    parser.add_argument("--sign-key", default="")
    parser.add_argument("--sign-timestamp", default="")
    args = parser.parse_args()
    if bool(args.sign_cert) != bool(args.sign_key):
        sys.exit("signing needs both --sign-cert and --sign-key")
    work = os.path.join(os.path.dirname(os.path.abspath(args.out)), "installer")
    stage = os.path.join(work, "Morvishware")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(stage)
    shipped = stage_files(args, stage)
    # The programs are signed before they are packed; the built tree's copies stay as built.
    for program, name, description in PROGRAMS:
        sign(args, os.path.join(stage, program), "%s, %s" % (name, description.lower()))
    stage_licences(args, stage, shipped)
    shutil.copy2(args.icon, os.path.join(work, "morvishware.ico"))
    source = os.path.join(work, "morvishware.wxs")
    with open(source, "w") as f:
        f.write(wxs(args, stage, "morvishware.ico"))
    subprocess.run(["wixl", "-a", "x64", "-o", os.path.abspath(args.out), "morvishware.wxs"],
                   check=True, cwd=work)
    replace_same_version(os.path.abspath(args.out), work)
    # Last: any change to the MSI after this would break its signature.
    sign(args, os.path.abspath(args.out), "Morvishware installer")
    print("installer: %s (%d DLLs shipped)" % (args.out, len(shipped)))


if __name__ == "__main__":
    main()
