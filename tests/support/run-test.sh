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
  # The daemon claims its name on the bus after it has answered; on a busy machine the test could
  # ask before that, so wait (30 s at most) until the secret service is there.
  exec dbus-run-session -- bash -c '
    eval "$(echo -n zelox | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
    for _ in $(seq 300); do
      dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null \
        | grep -q "boolean true" && break
      sleep 0.1
    done
    exec "$@"' run-test "$@"
fi
exec "$@"
