#!/usr/bin/env bash
# scripts/setup on a folder it built before, with nothing changed: nothing is configured, compiled
# or linked again (the demo's second start goes straight to the window).
# Usage: setup_again.sh <build-dir>
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
# Only a folder scripts/setup made: the sanitized and package folders have settings of their own.
[ -f "$build/.qv-setup-settings" ] || { echo "not a scripts/setup folder: skipped"; exit 77; }
# A real run (ninja's dry run cannot tell whether the file lists changed, so it always plans a
# configure); with nothing changed it only checks. The test runs alone, so a failing run that
# does relink cannot disturb another test.
plan=$("$here/scripts/setup" "$build")
# The staging step always runs and copies only what changed; anything else is work for nothing.
work=$(printf '%s\n' "$plan" | grep '^\[' | grep -v 'Staging the installed tree\|Re-checking globbed' || true)
if [ -n "$work" ]; then
  echo "scripts/setup would build again with nothing changed:"
  printf '%s\n' "$work"
  exit 1
fi
echo ok
