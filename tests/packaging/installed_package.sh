#!/usr/bin/env bash
# Installs a Quenvix Debian package into a scratch root and starts it there:
#   installed_package.sh BUILD_DIR      makes the package from BUILD_DIR with cpack first
#   installed_package.sh --deb FILE     uses a package made already (scripts/package.sh)
# Checks that the files are where the desktop entry says, that the package
# declares its runtime libraries, and that the installed binary reaches its
# first frame offscreen on an empty profile.
set -euo pipefail

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

if [ "${1:-}" = "--deb" ]; then
  deb="$2"
else
  (cd "$1" && cpack -G DEB -B "$scratch/package" >/dev/null)
  deb="$(ls "$scratch"/package/quenvix_*.deb)"
fi

fail() { echo "FAIL: $*" >&2; exit 1; }

root="$scratch/root"
dpkg -x "$deb" "$root"

depends="$(dpkg-deb -f "$deb" Depends)"
for library in libqt6core6 libqt6widgets6 libqt6svg6 libqt6websockets6 libqt6dbus6 libqt6multimedia6 qt6-image-formats-plugins libssl3 libsqlite3-0; do
  case "$depends" in *"$library"*) ;; *) fail "the package does not depend on $library: $depends" ;; esac
done

entry="$root/usr/share/applications/quenvix.desktop"
[ -f "$entry" ] || fail "no desktop entry at /usr/share/applications/quenvix.desktop"
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$entry" || fail "the desktop entry does not validate"
fi
exec_name="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")"
icon_name="$(sed -n 's/^Icon=//p' "$entry")"
grep -q '^Type=Application$' "$entry" || fail "the desktop entry is not an application"
grep -q '^Categories=.*;' "$entry" || fail "the desktop entry has no categories"

binary="$root/usr/bin/$exec_name"
[ -x "$binary" ] || fail "Exec=$exec_name is not an executable in /usr/bin"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon_name.svg" ] || fail "no scalable icon $icon_name.svg"
for size in 16 32 48 64 128 256; do
  [ -f "$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon_name.png" ] || fail "no ${size}x${size} icon $icon_name.png"
done

# The media module the binary loads for sound, where it looks for it, with
# every library it needs present.
module="$root/usr/lib/quenvix/quenvix_media.so"
[ -f "$module" ] || fail "no media module at /usr/lib/quenvix/quenvix_media.so"
if ldd "$module" | grep -q "not found"; then
  fail "the media module misses libraries: $(ldd "$module" | grep "not found")"
fi

# Started away from the source and build trees, with an empty profile and
# a relay address where nothing listens, so nothing leaves this machine.
profile="$scratch/profile"
output="$(cd / && QT_QPA_PLATFORM=offscreen QUENVIX_DEFAULT_RELAY=127.0.0.1:9 QUENVIX_FALLBACK_RELAY=127.0.0.1:9 \
  timeout 60 "$binary" --profile "$profile" --quit-after-first-frame 2>&1)" || fail "the installed binary did not start: $output"
case "$output" in *first-frame*) ;; *) fail "the installed binary showed no frame: $output" ;; esac
[ -f "$profile/preferences.sqlite3" ] || fail "the installed binary wrote no profile"
echo "installed package OK: $(basename "$deb")"
