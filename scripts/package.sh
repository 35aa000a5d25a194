#!/usr/bin/env bash
# Installs what is missing, builds in Release and makes the Debian package:
#   scripts/package.sh            # writes build-package/quenvix_<version>_<arch>.deb
# The folder can be changed with QUENVIX_PACKAGE_DIR.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
build_dir="${QUENVIX_PACKAGE_DIR:-$root/build-package}"
generator=()
if command -v ninja >/dev/null 2>&1 && [ ! -f "$build_dir/Makefile" ]; then
  generator=(-G Ninja)
fi
cmake -S "$root" -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DQUENVIX_BUILD_TESTS=OFF -DQUENVIX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" --parallel "$(nproc 2>/dev/null || echo 2)" --target quenvix
(cd "$build_dir" && cpack -G DEB >/dev/null)
ls "$build_dir"/quenvix_*.deb
