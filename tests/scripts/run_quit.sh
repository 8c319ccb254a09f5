#!/usr/bin/env bash
# scripts/run without a terminal: "quit" on its input ends the stand-in and the app with it.
# Usage: run_quit.sh <build-dir>
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
work=$(mktemp -d)
run_pid=""
finish() {
  [ -n "$run_pid" ] && kill "$run_pid" 2>/dev/null || true
  exec 5>&- 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
  XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software QV_BUILD_DIR=$build QV_RUN_NO_SETUP=1
unset QV_EXIT_AFTER_FIRST_FRAME

mkfifo "$work/input"
setsid "$here/scripts/run" <"$work/input" >"$work/run.log" 2>&1 &
run_pid=$!
exec 5>"$work/input"

# The stand-in has started (it printed its environment) and the app runs.
children() { ps -o pid= --ppid "$run_pid" 2>/dev/null | tr -d ' '; }
app=""
for _ in $(seq 150); do
  for pid in $(children); do
    if [ "$(readlink "/proc/$pid/exe" 2>/dev/null || true)" != "" ] &&
      grep -q "ru.quorvant.qv\|quorvant-launcher" "/proc/$pid/cmdline" 2>/dev/null; then
      app=$pid
    fi
  done
  [ -n "$app" ] && grep -q QUORVANT_EXTRA_CA "$work/run.log" && break
  sleep 0.1
done
if [ -z "$app" ]; then
  echo "the app did not start"; cat "$work/run.log"; exit 1
fi
sleep 1
kill -0 "$app" || { echo "the app ended on its own"; cat "$work/run.log"; exit 1; }

echo quit >&5
for _ in $(seq 100); do
  kill -0 "$run_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$run_pid" 2>/dev/null; then
  echo "scripts/run still runs 10 s after quit"; cat "$work/run.log"; exit 1
fi
run_pid=""
if kill -0 "$app" 2>/dev/null; then
  echo "the app outlived quit"; kill "$app"; exit 1
fi
echo "quit ended both"
