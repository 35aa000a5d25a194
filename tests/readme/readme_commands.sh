#!/usr/bin/env bash
# Runs the README's commands as they stand there, from the top of the source
# tree, and checks what each should give. Commands that start the app run it
# offscreen for a few seconds; the app has to be still running at the end.
# Run by .ci/run after the tests; also by hand: tests/readme/readme_commands.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
export QT_QPA_PLATFORM=offscreen
# Nothing may reach a public host: the app's default relays point where
# nothing listens, except where a README command sets them itself.
export QUENVIX_DEFAULT_RELAY=127.0.0.1:9 QUENVIX_FALLBACK_RELAY=127.0.0.1:9

fail() { echo "FAIL: $*" >&2; exit 1; }
# The command, exactly as the README holds it on a line of its own (a
# comment after it allowed).
documented() {
  local pattern
  pattern="$(printf '%s' "$1" | sed 's/[][\.*^$/]/\\&/g')"
  grep -q -- "^    $pattern\( \+#.*\)\?$" README.md || fail "README.md does not hold the command: $1"
}
run() { documented "$1"; echo "+ $1"; bash -c "$1"; }
# Starts an app command as written for `seconds`; it must still run then.
run_app() {
  local command="$1" seconds="$2"
  documented "$command"
  echo "+ $command   (for ${seconds}s)"
  local status=0
  timeout -s TERM "$seconds" bash -c "exec ${command% &}" || status=$?
  [ "$status" -eq 124 ] || fail "$command ended by itself (status $status)"
}
clean() { rm -rf /tmp/quenvix-director /tmp/quenvix-player /tmp/quenvix-demo /tmp/quenvix-shots /tmp/relay-certs; }
clean
pids=()
trap 'for p in "${pids[@]:-}"; do [ -n "$p" ] && kill "$p" 2>/dev/null; done; clean' EXIT

# The two commands.
documented "scripts/run.sh     # installs what is missing (apt-get), builds, starts the app"
documented "scripts/test.sh    # the same set-up, then runs every test (offscreen)"
run_app "scripts/run.sh" 30

# Profiles: two installations side by side.
documented "scripts/run.sh --profile /tmp/quenvix-director &"
scripts/run.sh --profile /tmp/quenvix-director & pids+=($!)
run_app "scripts/run.sh --profile /tmp/quenvix-player" 20
for profile in /tmp/quenvix-director /tmp/quenvix-player; do
  [ -f "$profile/preferences.sqlite3" ] || fail "no profile written in $profile"
done
kill "${pids[0]}"; wait "${pids[0]}" 2>/dev/null || true; pids=()

# The demo profile and the screenshots.
run "scripts/build.sh"
run "build/tests/quenvix-demo-profile /tmp/quenvix-demo"
run_app "scripts/run.sh --profile /tmp/quenvix-demo" 20
run "scripts/screenshots.sh /tmp/quenvix-shots"
shots=$(ls /tmp/quenvix-shots/*.png | wc -l)
[ "$shots" -gt 100 ] || fail "scripts/screenshots.sh wrote only $shots pictures"

# A local relay: both installations subscribe to it, trusting its certificate
# through the README's variables alone.
rm -rf /tmp/quenvix-director /tmp/quenvix-player
relay_log="$(mktemp)"
run "scripts/build.sh"
documented "build/tests/quenvix-test-relay --port 8443 --cert-dir /tmp/relay-certs &"
build/tests/quenvix-test-relay --port 8443 --cert-dir /tmp/relay-certs >"$relay_log" & pids+=($!)
for _ in $(seq 50); do grep -q "Relay listening" "$relay_log" && break; sleep 0.1; done
grep -q "Relay listening" "$relay_log" || fail "the test relay did not start: $(cat "$relay_log")"
(
  documented "export QUENVIX_DEFAULT_RELAY=127.0.0.1:8443 QUENVIX_FALLBACK_RELAY=127.0.0.1:8443"
  export QUENVIX_DEFAULT_RELAY=127.0.0.1:8443 QUENVIX_FALLBACK_RELAY=127.0.0.1:8443
  documented "export QUENVIX_EXTRA_CA=/tmp/relay-certs/ca.pem"
  export QUENVIX_EXTRA_CA=/tmp/relay-certs/ca.pem
  scripts/run.sh --profile /tmp/quenvix-director & director=$!
  run_app "scripts/run.sh --profile /tmp/quenvix-player" 20
  kill "$director"; wait "$director" 2>/dev/null || true
)
subscriptions=$(grep -c "^subscription " "$relay_log" || true)
[ "$subscriptions" -ge 2 ] || fail "the two installations did not subscribe to the local relay: $(cat "$relay_log")"
rm -f "$relay_log"

# Packaging: the package, installed, starts from the menu's command.
run "scripts/package.sh"
tests/packaging/installed_package.sh --deb "$(ls build-package/quenvix_*.deb)"
documented "sudo apt install ./build-package/quenvix_*.deb"
if [ "$(id -u)" -eq 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ./build-package/quenvix_*.deb >/dev/null
else
  sudo DEBIAN_FRONTEND=noninteractive apt install -y ./build-package/quenvix_*.deb
fi
run_app "quenvix" 15
echo "README commands OK"
