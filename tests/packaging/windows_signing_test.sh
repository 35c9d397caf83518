#!/usr/bin/env bash
# The optional signing step, with a throwaway certificate made here: the installer is built
# signed, and its MSI and both programs inside it carry a valid SHA-256 Authenticode signature
# by that certificate. An unsigned program and a signed one changed by a byte fail the check.
#
#   windows_signing_test.sh PYTHON MAKE_INSTALLER BUILD DEPS VERSION SOURCE ICON
set -euo pipefail
python=$1 make_installer=$2 build=$3 deps=$4 version=$5 source=$6 icon=$7
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Morvishware throwaway signer" \
    -addext "extendedKeyUsage=codeSigning" -keyout "$work/key.pem" -out "$work/cert.pem" \
    2> /dev/null
"$python" "$make_installer" --build "$build" --deps "$deps" --version "$version" \
    --source "$source" --icon "$icon" --out "$work/signed.msi" \
    --sign-cert "$work/cert.pem" --sign-key "$work/key.pem" > /dev/null

# Valid, and by the throwaway certificate: osslsigncode recomputes the file's digest; OpenSSL
# reads the signer from the signature itself.
signed_by_throwaway() {
    osslsigncode verify -in "$1" -CAfile "$work/cert.pem" > "$work/verify.log" 2>&1 || return 1
    rm -f "$work/signature.der"
    osslsigncode extract-signature -in "$1" -out "$work/signature.der" > /dev/null 2>&1 || return 1
    openssl pkcs7 -inform DER -in "$work/signature.der" -print_certs -noout 2> /dev/null |
        grep -q "CN *= *Morvishware throwaway signer"
}
mkdir "$work/files"
msiextract -C "$work/files" "$work/signed.msi" > /dev/null
for file in "$work/signed.msi" "$(find "$work/files" -name brindlock.exe)" \
    "$(find "$work/files" -name morvishgen.exe)"; do
    signed_by_throwaway "$file" || { cat "$work/verify.log"; fail "$(basename "$file") is not signed"; }
    echo "ok: $(basename "$file") carries a valid signature by the throwaway certificate"
done

! signed_by_throwaway "$build/bin/brindlock.exe" ||
    fail "the build's own, unsigned brindlock.exe passed the check"
changed="$work/changed.exe"
cp "$(find "$work/files" -name morvishgen.exe)" "$changed"
printf 'X' | dd of="$changed" bs=1 seek=4096 conv=notrunc 2> /dev/null
! signed_by_throwaway "$changed" || fail "a signed program changed by a byte passed the check"
echo "ok: an unsigned program and a changed one fail the check"
