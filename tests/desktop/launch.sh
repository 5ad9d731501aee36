#!/usr/bin/env bash
# Runs inside dbus-run-session: starts the accessibility bus for this session,
# then the program with the caller's stdin/stdout, and ends the bus again when
# the program has exited. Usage: launch.sh STATE_FILE PROGRAM
set -u
state=$1
shift
# Its helpers print to standard output, which belongs to the program: send theirs to stderr.
/usr/libexec/at-spi-bus-launcher --launch-immediately >&2 &
bus=$!
# The session bus address lets the accessibility helper reach this session.
printf '%s\n' "$DBUS_SESSION_BUS_ADDRESS" >"$state"
export NO_AT_BRIDGE=0
# Started in the background, so hand it our stdin explicitly (bash would give it /dev/null).
exec 3<&0
"$@" <&3 3<&- &
app=$!
exec 3<&-
printf '%s\n' "$app" >>"$state"
trap 'kill -TERM "$app" 2>/dev/null' TERM INT
wait "$app"
status=$?
# wait returns >128 when interrupted by the trap; wait again for the real status.
while kill -0 "$app" 2>/dev/null; do
  wait "$app"
  status=$?
done
kill -TERM "$bus" 2>/dev/null
wait "$bus" 2>/dev/null
exit "$status"
