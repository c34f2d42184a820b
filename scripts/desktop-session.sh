#!/usr/bin/env bash
# Runs a command inside a private desktop session: a D-Bus session bus, an unlocked Secret
# Service keyring in a throw-away home, and an X server (Xvfb) when there is no display.
set -euo pipefail
export HOME="$(mktemp -d)" XDG_RUNTIME_DIR="$(mktemp -d)" GSETTINGS_BACKEND=memory
chmod 700 "$XDG_RUNTIME_DIR"
inner='echo | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true; exec "$@"'
if [ -n "${DISPLAY:-}" ]; then
  exec dbus-run-session -- sh -c "$inner" sh "$@"
fi
exec dbus-run-session -- sh -c "$inner" sh xvfb-run -a -s "-screen 0 1024x768x24" "$@"
