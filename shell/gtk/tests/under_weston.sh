#!/usr/bin/env bash
# Runs a program as a client of weston, which draws into a window of the X
# display $DISPLAY (weston's X11 backend: the X server's pointer and keyboard
# become weston's seat, which clipboard transfers need), with a session bus
# of its own. Exits 77 (skipped) where weston, wl-clipboard or the X display
# is missing.
set -u
for program in weston wl-copy wl-paste dbus-run-session; do
    command -v "$program" >/dev/null || { echo "skipped: needs $program"; exit 77; }
done
[ -n "${DISPLAY:-}" ] || { echo "skipped: needs an X display for weston to draw into"; exit 77; }

runtime=$(mktemp -d "${TMPDIR:-/tmp}/weston-XXXXXX")
chmod 700 "$runtime"
cat >"$runtime/weston.ini" <<'INI'
[core]
idle-time=0

[shell]
panel-position=none
locking=false
INI
XDG_RUNTIME_DIR="$runtime" weston --config="$runtime/weston.ini" --backend=x11-backend.so --socket=wayland-0 \
    --width=1280 --height=900 --use-pixman --idle-time=0 >"$runtime/weston.log" 2>&1 &
weston=$!
stop() {
    kill "$weston" 2>/dev/null
    wait "$weston" 2>/dev/null
    rm -rf "$runtime"
}
trap stop EXIT
for _ in $(seq 100); do [ -S "$runtime/wayland-0" ] && break; sleep 0.1; done
[ -S "$runtime/wayland-0" ] || { echo "weston did not start:"; cat "$runtime/weston.log"; exit 1; }

env -u DISPLAY WAYLAND_DISPLAY="$runtime/wayland-0" GDK_BACKEND=wayland dbus-run-session -- "$@"
