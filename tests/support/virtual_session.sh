# Sourced by the test wrappers that need a desktop of their own:
#   . tests/support/virtual_session.sh SCREEN   (e.g. 1280x1024x24)
# Makes a scratch folder ($scratch), starts a virtual X server on a free
# display and exports DISPLAY, and gives the session a runtime folder and a
# home of its own inside the scratch folder. The server and the folder go
# when the wrapper exits.
screen_geometry="${1:?usage: . virtual_session.sh SCREEN}"
scratch="$(mktemp -d)"
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number once it takes connections.
mkfifo "$scratch/display"
Xvfb -displayfd 3 -screen 0 "$screen_geometry" -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb_pid=$!
if ! read -r -t 60 display <"$scratch/display"; then
  echo "FAIL: the X server did not start" >&2
  cat "$scratch/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display"
unset WAYLAND_DISPLAY
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export HOME="$scratch/home"
mkdir -p "$HOME"
