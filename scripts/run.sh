#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quenvix. Further arguments go to the app,
# for example: scripts/run.sh --profile /tmp/quenvix-director
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
exec "${QUENVIX_BUILD_DIR:-$root/build}/src/quenvix" "$@"
