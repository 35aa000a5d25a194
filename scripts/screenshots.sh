#!/usr/bin/env bash
# Renders every screen and dialog of both roles into PNG files:
#   scripts/screenshots.sh OUT_DIR
# A fresh demo profile is written first (quenvix-demo-profile), so the
# pictures show a lived-in state; everything runs offscreen and offline.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -ne 1 ]; then
  echo "usage: scripts/screenshots.sh OUT_DIR" >&2
  exit 2
fi
out="$1"
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
build="${QUENVIX_BUILD_DIR:-$root/build}"
profile="$(mktemp -d)"
trap 'rm -rf "$profile"' EXIT
export QT_QPA_PLATFORM=offscreen
"$build/tests/quenvix-demo-profile" "$profile"
mkdir -p "$out"
"$build/tests/quenvix-screenshots" "$profile" "$out"
