#!/usr/bin/env bash
# The Windows installer as a user meets it, under wine in a prefix of its own:
#
#   windows_installer_test.sh MSI
#
# A silent install puts both programs, their DLLs, plugins and licences into Program Files and
# a shortcut for each into the Start menu; each shortcut's target starts with a plain wine (no
# library path given) and shows its first window on the display; a rebuild of the same version
# replaces the installed one; a silent uninstall removes the program folder and the shortcuts,
# and leaves the user's own files alone.
set -euo pipefail
msi=$(realpath "$1")
[ -n "${DISPLAY:-}" ] || { echo "needs a display (DISPLAY)" >&2; exit 1; }

work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko installs; a crash ends at once rather than in wine's debugger.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
unset WINEPATH QT_PLUGIN_PATH QT_QPA_PLATFORM
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

wine wineboot --init > /dev/null 2>&1
wineserver --wait
drive="$WINEPREFIX/drive_c"
program_dir="$drive/Program Files/Morvishware"
# The all-users Start menu, wherever this Windows (or wine) keeps it.
menu_dir=""

# What the user made before: a vault in a folder of theirs, and a click file in a folder the
# generator once ran in.
mkdir -p "$drive/my vault" "$drive/working folder"
echo '{}' > "$drive/my vault/vault.json"
echo 'not really a sound' > "$drive/working folder/button_click.mp3"

wine msiexec /i "$(winepath -w "$msi")" /qn > "$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "the silent install failed"; }
wineserver --wait
for file in brindlock.exe morvishgen.exe Qt6Core.dll Qt6Widgets.dll libcrypto-3-x64.dll \
    libcurl.dll SDL2.dll SDL2_mixer.dll libstdc++-6.dll platforms/qwindows.dll \
    licenses/Morvishware/LICENSE.txt licenses/qtbase/copyright licenses/openssl/copyright; do
    [ -f "$program_dir/$file" ] || fail "not installed: $file"
done
echo "ok: installed into Program Files"
shortcut=$(find "$drive" -name Brindlock.lnk -path '*Morvishware*' | head -n 1)
[ -n "$shortcut" ] || fail "no Start-menu shortcut for Brindlock"
menu_dir=$(dirname "$shortcut")
echo "ok: Start-menu folder ${menu_dir#"$drive/"}"

# Each shortcut, and the program it is made for, started as the shell would, with its first
# window. (Wine's shortcuts do not show their target as text, so the target is not read here.)
check_program() {
    local shortcut=$1 exe=$2 title=$3
    [ -f "$menu_dir/$shortcut.lnk" ] || fail "no Start-menu shortcut $shortcut"
    # In the shortcut's working folder, the install folder, which the user cannot write.
    (cd "$program_dir" && exec wine "C:\\Program Files\\Morvishware\\$exe" > "$work/$exe.log" 2>&1) &
    local started=$!
    local seen=""
    for _ in $(seq 1 150); do
        if xdotool search --onlyvisible --name "^$title\$" > /dev/null 2>&1; then
            seen=yes
            break
        fi
        kill -0 "$started" 2> /dev/null || break
        sleep 0.2
    done
    kill "$started" 2> /dev/null || true
    wineserver -k 2> /dev/null || true
    wait "$started" 2> /dev/null || true
    [ -n "$seen" ] || { cat "$work/$exe.log"; fail "$exe showed no window titled '$title'"; }
    echo "ok: the $shortcut shortcut's target shows '$title'"
}
check_program Brindlock brindlock.exe "Select Key File"
check_program morvishgen morvishgen.exe "Morvish's Password Generator"
# The generator moved to its per-user folder, where its click can be written, and wrote nothing
# beside itself.
[ -n "$(find "$drive/users" -maxdepth 5 -type d -path '*/AppData/Local/Morvishware')" ] ||
    fail "morvishgen started in its install folder did not move to AppData\\Local\\Morvishware"
[ ! -e "$program_dir/button_click.mp3" ] || fail "morvishgen wrote into its install folder"
echo "ok: morvishgen started in its install folder works in AppData\\Local\\Morvishware"

# A rebuild of the same version (a new product and package code, as each build has) replaces
# the installed build: one entry in Programs and Features, whose uninstall removes everything.
entries() {
    wineserver --wait
    awk '/^\[/ { uninstall = index($0, "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\") == 1 }
         uninstall && /^"DisplayName"="Morvishware"$/ { n++ } END { print n + 0 }' \
        "$WINEPREFIX/system.reg"
}
[ "$(entries)" = 1 ] || fail "$(entries) entries in Programs and Features after one install"
rebuilt="$work/rebuilt.msi"
cp "$msi" "$rebuilt"
msibuild "$rebuilt" -q "UPDATE Property SET Value='{$(tr a-z A-Z < /proc/sys/kernel/random/uuid)}' WHERE Property='ProductCode'"
msibuild "$rebuilt" -s "Installation Database" Morvishware "x64;1033" "{$(tr a-z A-Z < /proc/sys/kernel/random/uuid)}"
wine msiexec /i "$(winepath -w "$rebuilt")" /qn > "$work/reinstall.log" 2>&1 ||
    { cat "$work/reinstall.log"; fail "the same version's rebuild did not install"; }
[ "$(entries)" = 1 ] || fail "$(entries) entries in Programs and Features after a same-version rebuild"
[ -f "$program_dir/brindlock.exe" ] || fail "the rebuild left no brindlock.exe"
echo "ok: a rebuild of the same version replaces the installed one"
msi=$rebuilt

wine msiexec /x "$(winepath -w "$msi")" /qn > "$work/uninstall.log" 2>&1 ||
    { cat "$work/uninstall.log"; fail "the silent uninstall failed"; }
wineserver --wait
[ ! -e "$program_dir" ] || fail "left behind: $(find "$program_dir" | head -5)"
[ "$(entries)" = 0 ] || fail "Programs and Features still lists Morvishware"
[ ! -e "$menu_dir" ] || fail "the Start-menu folder is left behind"
[ "$(cat "$drive/my vault/vault.json")" = '{}' ] || fail "the user's vault was touched"
[ -f "$drive/working folder/button_click.mp3" ] || fail "the click file in the working folder is gone"
echo "ok: uninstalled; the user's files are still there"
