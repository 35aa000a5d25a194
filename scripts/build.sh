#!/usr/bin/env bash
# Configures and builds into build/ (or $QUENVIX_BUILD_DIR). Release by default:
# well over a hundred test executables each link the whole library, and with
# debug information the tree grows past what a small disk holds
# (QUENVIX_BUILD_TYPE=RelWithDebInfo for a debugging build).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${QUENVIX_BUILD_DIR:-$root/build}"
generator=()
launcher=()
# A compiler cache, where the machine has one, makes a rebuild in a second
# checkout cheap; the build is the same without it.
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if command -v ninja >/dev/null 2>&1 && [ ! -f "$build_dir/Makefile" ]; then
  generator=(-G Ninja)
fi
# One build at a time in a folder: two installations started side by side
# (scripts/run.sh twice) would otherwise configure the same tree at once and
# read each other's half-written files.
mkdir -p "$build_dir"
if command -v flock >/dev/null 2>&1; then
  exec 9>"$build_dir/.build-lock"
  flock 9
fi
cmake -S "$root" -B "$build_dir" "${generator[@]}" "${launcher[@]}" -DCMAKE_BUILD_TYPE="${QUENVIX_BUILD_TYPE:-Release}" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc 2>/dev/null || echo 2)"
