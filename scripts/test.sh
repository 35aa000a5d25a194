#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test offscreen.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
cd "${QUENVIX_BUILD_DIR:-$root/build}"
ctest --output-on-failure --parallel "$(nproc 2>/dev/null || echo 2)" "$@"
