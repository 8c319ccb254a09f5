#!/usr/bin/env bash
# Makes a data folder with the build of an earlier commit, for tst_upgrade_data:
#
#   tests/upgrade/make-fixture.sh COMMIT [NAME]
#
# Checks COMMIT out in a throwaway worktree beside this checkout (or uses this checkout when COMMIT
# is its clean HEAD), builds there only quorvant-cli and fixture_writer.cpp (linked against that
# commit's own libraries), lets the writer leave accounts, a PIN, settings and branding in a
# temporary set of standard folders, and copies what the build wrote into tests/upgrade/data/NAME
# with the manifest the test checks it against. Run it for a commit that changes the stored
# layout, and commit the new folder.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
commit=${1:?usage: $0 COMMIT [NAME]}
sha=$(git -C "$here" rev-parse --short=7 "$commit^{commit}")
name=${2:-$sha}
old=${QV_FIXTURE_WORKTREES:-$(dirname "$here")}/old-$sha
out="$here/tests/upgrade/data/$name"

work=$(mktemp -d)
here_commit=""
if [ "$(git -C "$here" rev-parse HEAD)" = "$(git -C "$here" rev-parse "$sha^{commit}")" ] &&
  [ -z "$(git -C "$here" status --porcelain --untracked-files=no)" ]; then
  here_commit=1
  old=$here
fi
cleanup() {
  rm -rf "$work"
  [ -n "$here_commit" ] || [ -n "${QV_FIXTURE_KEEP:-}" ] ||
    git -C "$here" worktree remove --force "$old" 2>/dev/null || true
}
trap cleanup EXIT

[ -d "$old" ] || git -C "$here" worktree add --detach "$old" "$sha" >/dev/null

writer_dir=tests/upgrade
if [ ! -f "$old/tests/upgrade/fixture_writer.cpp" ]; then
  # A commit from before the writer: it is built there from this checkout's copy, told what the
  # commit stores beyond the first layout, as read from its own sources.
  flag() { if grep -rqs -- "$1" "$old/app" "$old/tools"; then echo 1; else echo 0; fi; }
  writer_dir=tests/upgrade-writer
  mkdir -p "$old/$writer_dir"
  cp "$here/tests/upgrade/fixture_writer.cpp" "$old/$writer_dir/"
  {
    echo 'add_executable(fixture-writer fixture_writer.cpp)'
    echo 'target_link_libraries(fixture-writer PRIVATE qv_bloc qv_database qv_storage qv_standin Qt5::Gui)'
    echo "target_compile_definitions(fixture-writer PRIVATE FIXTURE_HAS_AUTO_LOCK=$(flag '"autoLockTimeout"')"
    echo "  FIXTURE_HAS_WINDOW=$(flag '"windowGeometry"') FIXTURE_HAS_ORGANISE=$(flag 'account_order'))"
  } >"$old/$writer_dir/CMakeLists.txt"
  # Early builds add every folder with a CMakeLists.txt themselves; later ones list their modules.
  grep -q -e "$writer_dir" -e qv_add_modules_under "$old/CMakeLists.txt" ||
    echo "add_subdirectory($writer_dir)" >>"$old/CMakeLists.txt"
fi

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_NOHASHDIR=1
fi
# The development build of that commit: its default storage passphrase, overrides for the stand-in.
[ -f "$old/build/build.ninja" ] ||
  cmake -S "$old" -B "$old/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_TESTS=ON \
    -DQV_TEST_OVERRIDES=ON "${launcher[@]}" >/dev/null
cmake --build "$old/build" --target fixture-writer quorvant-cli -j"${QV_FIXTURE_JOBS:-2}"

for d in xdg_cache_home xdg_data_home xdg_config_home xdg_runtime_dir; do
  mkdir -p "$work/$d"
  chmod 700 "$work/$d"
  export "${d^^}=$work/$d"
done
QT_QPA_PLATFORM=offscreen timeout 300 "$old/build/$writer_dir/fixture-writer" >"$work/manifest"
# The build reads back what it wrote: a folder it could not open itself proves nothing.
cli=$(find "$old/build/tools" -name quorvant-cli -type f -perm -u+x | head -n 1)
"$cli" list >/dev/null

rm -rf "$out"
mkdir -p "$out"
for d in xdg_cache_home xdg_data_home xdg_config_home; do
  # The data lock belongs to the run, not to the stored layout.
  (cd "$work" && find "$d" -type f ! -name '*.lock' -print0 | xargs -0 -r cp --parents -t "$out")
done
{
  printf 'commit\t%s\n' "$(git -C "$here" log -1 --format='%h %cd %s' --date=iso-strict "$sha" | cut -c1-120)"
  cat "$work/manifest"
} >"$out/manifest"
echo "$out:"
(cd "$out" && find . -type f | sort | xargs ls -l | awk '{print $5, $9}')
