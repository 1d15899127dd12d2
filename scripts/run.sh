#!/usr/bin/env bash
# Installs what is missing, builds, starts the local stand-in server (API server and object
# storage) on a free port and then the app pointed at it; stops the stand-in when the app exits.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/packages.sh
bash scripts/build.sh
build=${ZELOX_BUILD_DIR:-build}

data=${XDG_DATA_HOME:-$HOME/.local/share}/zelox-standin
mkdir -p "$data"
announced=$(mktemp)
app_pid=$(mktemp)
# The stand-in's lines, the SMS codes among them, show in this terminal and go to $announced (also
# while the app quits after a Ctrl+C).
"$build/zelox-standin" --data "$data" --port 0 > >(trap '' INT; exec tee "$announced") 2>&1 &
standin=$!
trap 'kill "$standin" 2>/dev/null || true; wait "$standin" 2>/dev/null || true; rm -f "$announced" "$app_pid"' EXIT

origin=
for _ in $(seq 100); do
  origin=$(grep -o -m1 'http://127\.0\.0\.1:[0-9]*' "$announced" || true)
  [ -n "$origin" ] && break
  kill -0 "$standin" 2>/dev/null || { echo "The stand-in server did not start." >&2; exit 1; }
  sleep 0.1
done
[ -n "$origin" ] || { echo "The stand-in server did not announce its address." >&2; exit 1; }
export ZELOX_API_BASE_URL=$origin ZELOX_OSS_ENDPOINT=$origin
echo "Stand-in server at $origin, data in $data."
echo "Sign in with any mobile number such as 13800138000; the SMS code appears in this terminal."

# Ctrl+C in this terminal sends SIGINT to the processes in its foreground: the app quits on it as
# when its window is closed, and this script goes on once the app has exited.
status=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the app on a virtual X display (xvfb-run)."
  # No desktop session either: a Secret Service started on demand would ask for a new keyring's
  # password on the invisible display and hold the sign-in up. Without a session bus the app keeps
  # its secrets in memory for this run instead.
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/zelox-no-session-bus
  fi
  # The X server would die of a Ctrl+C at once, under an app still quitting, and xvfb-run with it:
  # they run in a session of their own, away from this terminal, and this script hands SIGINT (and
  # SIGTERM, or SIGTERM for a hang-up) to the app alone, whose process id the wrapper notes. The app
  # runs in the background of this script, which would leave SIGINT ignored for it: it gets the
  # signal's default back, unless this script itself started with SIGINT ignored.
  sigint=(env --default-signal=INT)
  if (( (16#$(awk '/^SigIgn:/ { print $2 }' "/proc/$$/status") >> 1) & 1 )); then
    sigint=()
  fi
  setsid --wait xvfb-run -a -s "-screen 0 1600x1000x24" \
    sh -c 'echo "$$" > "$1"; shift; exec "$@"' sh "$app_pid" "${sigint[@]}" "$build/zelox" "$@" &
  xvfb=$!
  to_app() {
    local pid
    pid=$(cat "$app_pid" 2>/dev/null || true)
    if [ -n "$pid" ]; then kill "-$1" "$pid" 2>/dev/null || true; fi
  }
  trap 'to_app INT' INT
  trap 'to_app TERM' TERM HUP
  # A handed-on signal ends the wait early; wait again until the app and xvfb-run are done.
  while :; do
    status=0
    wait "$xvfb" || status=$?
    kill -0 "$xvfb" 2>/dev/null || break
  done
else
  "$build/zelox" "$@" || status=$?
fi
exit "$status"
