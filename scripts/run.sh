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

# The app runs in a session of its own, away from this terminal's signals: Ctrl+C (SIGINT), SIGTERM
# and a hang-up (SIGHUP, the terminal closed) come to this script, which hands each on to the app.
# On the virtual display this also keeps the X server alive under an app that is still quitting: a
# Ctrl+C would otherwise end it (and xvfb-run) at once. A signal that comes before the app can take
# it (its process id not noted yet, or its own handling not set up yet) is kept and handed on as
# soon as it can; one that comes before the app is started means it is not started. The app runs
# in the background of this script, which would leave SIGINT ignored for it: it gets the signal's
# default back, unless this script itself started with SIGINT ignored (and so cannot take it).
pending=()
app=
on_signal() {
  if [ -n "$app" ]; then
    kill -s "$1" "$app" 2>/dev/null || true
  else
    pending+=("$1")
  fi
}
trap 'on_signal INT' INT
trap 'on_signal TERM' TERM
trap 'on_signal HUP' HUP

zelox=$(readlink -f "$build/zelox")
# The app is running and takes the signals itself: its process catches SIGTERM, and SIGINT and
# SIGHUP are each caught or ignored (as it was started with them).
takes_signals() {
  local pid=$1 caught ignored
  [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$zelox" ] || return 1
  caught=$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) || return 1
  ignored=$(awk '/^SigIgn:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) || return 1
  [ -n "$caught" ] && [ -n "$ignored" ] || return 1
  local term=$(( 1 << 14 )) int=$(( 1 << 1 )) hup=$(( 1 << 0 ))
  (( (16#$caught & term) && ((16#$caught | 16#$ignored) & (int | hup)) == (int | hup) ))
}

if [ ${#pending[@]} -gt 0 ]; then
  exit $(( 128 + $(kill -l "${pending[0]}") ))
fi

sigint=(env --default-signal=INT)
if (( (16#$(awk '/^SigIgn:/ { print $2 }' "/proc/$$/status") >> 1) & 1 )); then
  sigint=()
fi
# The shell that starts the app notes its process id, then becomes the app.
note_and_run=(sh -c 'echo "$$" > "$1"; shift; exec "$@"' sh "$app_pid" "${sigint[@]}" "$build/zelox" "$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the app on a virtual X display (xvfb-run)."
  # No desktop session either: a Secret Service started on demand would ask for a new keyring's
  # password on the invisible display and hold the sign-in up. Without a session bus the app keeps
  # its secrets in memory for this run instead.
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/zelox-no-session-bus
  fi
  setsid --wait xvfb-run -a -s "-screen 0 1600x1000x24" "${note_and_run[@]}" &
else
  setsid --wait "${note_and_run[@]}" &
fi
started=$!

# A handed-on signal ends a wait early: wait again until the app (and xvfb-run) are done.
while kill -0 "$started" 2>/dev/null; do
  if [ -n "$app" ]; then
    wait "$started" || true
    continue
  fi
  pid=$(cat "$app_pid" 2>/dev/null || true)
  if [ -n "$pid" ] && takes_signals "$pid"; then
    app=$pid
    for signal in "${pending[@]}"; do kill -s "$signal" "$app" 2>/dev/null || true; done
    pending=()
    continue
  fi
  sleep 0.05 &
  wait $! || true
done
status=0
wait "$started" || status=$?
exit "$status"
