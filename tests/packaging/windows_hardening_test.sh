#!/usr/bin/env bash
# Each Windows program is built as hardened as the Linux build: it calls the stack protector's
# check (GCC's libssp, which also serves the fortified calls), and its PE header asks for ASLR,
# high-entropy ASLR and DEP.
#
#   windows_hardening_test.sh OBJDUMP EXE...
set -euo pipefail
objdump=$1
shift
fail=0
for exe in "$@"; do
    name=$(basename "$exe")
    headers=$("$objdump" -p "$exe")
    # The import table lists each DLL followed by the functions taken from it.
    from_ssp=$(awk '/DLL Name:/ { dll = $3; next } dll == "libssp-0.dll" { print $3 }' \
        <<< "$headers")
    # The stack protector's check, and a fortified call (__memcpy_chk and the like).
    stack_check=$(grep -x '__stack_chk_fail' <<< "$from_ssp" || true)
    fortified=$(grep -E '^__[a-z]+_chk$' <<< "$from_ssp" | grep -v '^__stack_chk' | head -1 || true)
    for found in "stack protector:$stack_check" "FORTIFY:$fortified"; do
        if [ -n "${found#*:}" ]; then
            echo "ok: $name takes ${found#*:} from libssp-0.dll (${found%%:*})"
        else
            echo "FAILED: $name has no ${found%%:*} call from libssp-0.dll"
            fail=1
        fi
    done
    for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
        # objdump lists the header's flags one a line below DllCharacteristics.
        if grep -qE "^[[:space:]]+$flag\$" <<< "$headers"; then
            echo "ok: $name has $flag"
        else
            echo "FAILED: $name lacks $flag"
            fail=1
        fi
    done
done
exit $fail
