#!/usr/bin/env bash
# scripts/package refuses, before building anything, a storage passphrase whose fingerprint is not
# the recorded one, and takes the passphrase from a file as well as from the environment.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QV_PACKAGE_BUILD_DIR=$work/build-package
unset QV_STORAGE_PASSPHRASE QV_STORAGE_PASSPHRASE_FILE
release=Rel3aseP4ssphraseOf25Char
other=0therPassphraseOf25Chars!
QV_STORAGE_PASSPHRASE=$release "$here/scripts/package" --print-fingerprint >"$work/fingerprint"
export QV_STORAGE_FINGERPRINT_FILE=$work/fingerprint
fail() { echo "FAIL: $*"; exit 1; }

# The fingerprint is a hash of the storage key the app derives (SHA-256 of the MD5 hex), never the
# passphrase or the key themselves.
key=$(printf '%s' "$release" | openssl dgst -md5 -r | cut -c1-32 | tr -d '\n' | openssl dgst -sha256 -r | cut -c1-64)
grep -q -x -E '[0-9a-f]{64}' "$work/fingerprint" || fail "fingerprint is not 64 hex digits"
grep -q -e "$key" -e "$release" "$work/fingerprint" && fail "fingerprint shows the key or the passphrase"

status=0
QV_STORAGE_PASSPHRASE=$other "$here/scripts/package" >"$work/out" 2>&1 || status=$?
[ "$status" = 2 ] || fail "another passphrase: exit $status, not 2"
grep -q "not the release's" "$work/out" || fail "another passphrase: no clear message: $(cat "$work/out")"
[ ! -e "$QV_PACKAGE_BUILD_DIR" ] || fail "another passphrase: something was built"

printf '%s\n' "$release" >"$work/passphrase"
QV_STORAGE_PASSPHRASE_FILE=$work/passphrase "$here/scripts/package" --check-passphrase >/dev/null ||
  fail "the release's passphrase from a file is refused"
status=0
QV_STORAGE_FINGERPRINT_FILE=$work/none QV_STORAGE_PASSPHRASE=$release "$here/scripts/package" \
  --check-passphrase >"$work/out" 2>&1 || status=$?
[ "$status" = 2 ] && grep -q "no fingerprint" "$work/out" || fail "no recorded fingerprint: exit $status"
echo ok
