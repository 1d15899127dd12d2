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
# The stand-in's lines, the SMS codes among them, show in this terminal and go to $announced.
"$build/zelox-standin" --data "$data" --port 0 > >(tee "$announced") 2>&1 &
standin=$!
trap 'kill "$standin" 2>/dev/null || true; wait "$standin" 2>/dev/null || true; rm -f "$announced"' EXIT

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

status=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the app on a virtual X display (xvfb-run)."
  # No desktop session either: a Secret Service started on demand would ask for a new keyring's
  # password on the invisible display and hold the sign-in up. Without a session bus the app keeps
  # its secrets in memory for this run instead.
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/zelox-no-session-bus
  fi
  xvfb-run -a -s "-screen 0 1600x1000x24" "$build/zelox" "$@" || status=$?
else
  "$build/zelox" "$@" || status=$?
fi
exit "$status"
