#!/usr/bin/env bash
# Runs the desktop toast test as the Linux desktop meets the program: a
# virtual X server for the notification service to draw on, and a session bus
# of its own that starts nothing by itself, so the test decides when a
# notification service runs on it (tests/notifications/desktop_toasts_main.cpp).
#   run_with_notification_service.sh TEST_EXECUTABLE
# Everything it starts ends with it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
test_executable="${1:?usage: run_with_notification_service.sh TEST_EXECUTABLE}"

missing=()
for tool in Xvfb dbus-run-session dunst; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  # Not a silent skip: the test cannot run, and says what is missing (scripts/deps.sh installs it).
  echo "FAIL: the desktop toast test needs: ${missing[*]}" >&2
  exit 1
fi

. "$here/../support/virtual_session.sh" 1024x768x24

# A session bus without service files: a name nobody holds is answered at
# once as unknown, never started on demand.
cat >"$scratch/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$scratch</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-run-session --config-file="$scratch/bus.conf" -- "$test_executable"
