#!/usr/bin/env bash
# Runs the walk over the accessibility bus as a screen reader meets the
# program: a virtual X server, a session bus of its own (the accessibility
# bus and its registry are started from it on first use), and the client
# tests/a11y/walk.py reading the screens quenvix-a11y-walk shows.
#   run_walk.sh WALK_EXECUTABLE
# Everything it starts ends with it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
walk="${1:?usage: run_walk.sh WALK_EXECUTABLE}"

missing=()
for tool in Xvfb dbus-run-session /usr/bin/python3; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if ! /usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0"); from gi.repository import Atspi' 2>/dev/null; then
  missing+=("python3-gi with gir1.2-atspi-2.0")
fi
if [ ! -x /usr/libexec/at-spi-bus-launcher ] && [ ! -x /usr/lib/at-spi2-core/at-spi-bus-launcher ]; then
  missing+=("at-spi2-core")
fi
if [ ${#missing[@]} -gt 0 ]; then
  # Not a silent skip: the walk cannot run, and says what is missing (scripts/deps.sh installs it).
  echo "FAIL: the accessibility walk needs: ${missing[*]}" >&2
  exit 1
fi

. "$here/../support/virtual_session.sh" 1280x1024x24
export QT_QPA_PLATFORM=xcb
# The bridge to the bus is on whatever the desktop's settings say.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export QT_ACCESSIBILITY=1
export NO_AT_BRIDGE=0
# The session bus and whatever it started (the accessibility bus, its registry)
# end when the client does.
dbus-run-session -- /usr/bin/python3 "$here/walk.py" "$walk"
