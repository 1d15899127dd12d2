#!/usr/bin/env bash
# run-test.sh HOME [--secret-service] TEST [ARGS...]
# Gives the test a fresh home folder of its own inside the build tree, so nothing it writes reaches
# the real home folder, and, when asked, a private D-Bus session with an unlocked secret service.
set -euo pipefail
home=$1; shift
secrets=0
if [ "${1:-}" = --secret-service ]; then secrets=1; shift; fi
rm -rf "$home"
mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$home/.runtime"
chmod 700 "$home/.runtime"
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
  XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home/.runtime
unset DBUS_SESSION_BUS_ADDRESS
if [ $secrets = 1 ]; then
  exec dbus-run-session -- bash -c \
    'eval "$(echo -n zelox | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"; exec "$@"' \
    run-test "$@"
fi
exec "$@"
