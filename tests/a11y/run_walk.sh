#!/usr/bin/env bash
# Runs the walk over the accessibility bus as a screen reader meets the
# program: a virtual X server, a session bus of its own (the accessibility
# bus and its registry are started from it on first use), and the client
# tests/a11y/walk.py reading the screens quenvix-a11y-walk shows.
#   run_walk.sh WALK_EXECUTABLE [CLIENT] [--window-manager]
# CLIENT is another client beside this script (focus_road.py, say); with
# --window-manager openbox manages the windows, as a desktop's window manager
# does: it hands the focus back when a dialog closes, and keys typed through
# the X server go where it put the focus.
# Everything it starts ends with it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
walk="${1:?usage: run_walk.sh WALK_EXECUTABLE [CLIENT] [--window-manager]}"
client="$here/${2:-walk.py}"
window_manager="${3:-}"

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
if [ "${QUENVIX_A11Y_ORCA:-}" = 1 ]; then
  command -v orca >/dev/null 2>&1 || missing+=(orca)
fi
if [ "$window_manager" = --window-manager ]; then
  for tool in openbox xdotool; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
  done
fi
if [ ${#missing[@]} -gt 0 ]; then
  # Not a silent skip: the walk cannot run, and says what is missing (scripts/deps.sh installs it).
  echo "FAIL: the accessibility walk needs: ${missing[*]}" >&2
  exit 1
fi

. "$here/../support/virtual_session.sh" 1280x1024x24
wm_pid=
# The window manager goes first, then the server and the scratch folder.
trap 'if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; wait "$wm_pid" 2>/dev/null || true; fi; cleanup' EXIT
export QT_QPA_PLATFORM=xcb
# The bridge to the bus is on whatever the desktop's settings say.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export QT_ACCESSIBILITY=1
export NO_AT_BRIDGE=0
if [ "$window_manager" = --window-manager ]; then
  # Openbox runs its start-up command once it manages the screen.
  mkfifo "$scratch/wm-ready"
  openbox --sm-disable --startup "sh -c 'echo ready >$scratch/wm-ready'" >"$scratch/wm.log" 2>&1 &
  wm_pid=$!
  if ! read -r -t 60 _ <"$scratch/wm-ready"; then
    echo "FAIL: the window manager did not start" >&2
    cat "$scratch/wm.log" >&2
    exit 1
  fi
fi
# The session bus and whatever it started (the accessibility bus, its registry)
# end when the client does.
dbus-run-session -- /usr/bin/python3 "$client" "$walk"
