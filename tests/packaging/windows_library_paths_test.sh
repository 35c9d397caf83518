#!/usr/bin/env bash
# The folders the Windows OpenSSL reads configuration, engines and modules from are Windows
# folders only administrators can write, and neither OpenSSL nor curl names this build's cache
# (Qt's own built-in folders are not used: the programs set their plugin folders): Windows would
# read such a Linux path on the current drive, in a folder any account may create.
#
#   windows_library_paths_test.sh DEPS
set -euo pipefail
deps=$1
fail=0
crypto=("$deps"/bin/libcrypto-*.dll)
for name in OPENSSLDIR ENGINESDIR MODULESDIR; do
    value=$(strings -a "${crypto[0]}" | sed -n "s/^$name: \"\\(.*\\)\"$/\\1/p")
    case "$value" in
        "C:/Program Files/"*) echo "ok: $name is $value" ;;
        *) echo "FAILED: $name is '$value'"; fail=1 ;;
    esac
done
for dll in "$deps"/bin/libcrypto-*.dll "$deps"/bin/libssl-*.dll "$deps"/bin/libcurl*.dll; do
    if strings -a "$dll" | grep -qF "$deps"; then
        echo "FAILED: $(basename "$dll") names $deps"
        fail=1
    fi
done
exit $fail
