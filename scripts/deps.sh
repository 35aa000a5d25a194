#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and only those missing.
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-websockets-dev
  qt6-multimedia-dev qt6-svg-dev qt6-image-formats-plugins qcoro-qt6-dev nlohmann-json3-dev
  libssl-dev libsqlite3-dev libbenchmark-dev openssl xvfb xauth fonts-dejavu-core fonts-noto-color-emoji desktop-file-utils
  dbus at-spi2-core python3-gi gir1.2-atspi-2.0 dunst openbox xdotool orca clang-format-14)

# One install at a time from a checkout: two installations started side by
# side (scripts/run.sh twice) would otherwise run apt-get twice at once, and
# the second would fail on dpkg's lock. The second waits here, then finds
# nothing missing.
root="$(cd "$(dirname "$0")/.." && pwd)"
lock_dir="${QUENVIX_BUILD_DIR:-$root/build}"
if command -v flock >/dev/null 2>&1 && mkdir -p "$lock_dir" 2>/dev/null; then
  exec 9>"$lock_dir/.deps-lock"
  flock 9
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO=sudo
  else
    echo "Quenvix needs these Debian packages: ${missing[*]}" >&2
    echo "Run this script as root (or install them with apt-get) and try again." >&2
    exit 1
  fi
else
  SUDO=
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# Another package manager at work on the machine is waited for too.
$SUDO apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
