#!/usr/bin/env bash
# Starts the program; on a machine with no display, under Xvfb, and says so.
set -euo pipefail
exe=$1
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$exe"
fi
shot=${VELLORIA_SCREENSHOT:-$PWD/build/velloria-screenshot.png}
echo "No display found: starting Velloria under Xvfb (virtual display :99)."
echo "A screenshot of the window will be written to $shot after start-up."
Xvfb :99 -screen 0 1400x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY=:99
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
dbus-run-session -- "$exe" &
app=$!
( sleep 4; import -window root "$shot" 2>/dev/null && echo "Screenshot: $shot" ) &
wait $app
