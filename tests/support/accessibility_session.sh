#!/bin/sh
# Runs a GUI test program as a screen reader's session would see it: on an X display (Xvfb),
# with a session bus and the accessibility bus there, so that Qt turns its accessibility on and
# sends its updates. The offscreen platform has no accessibility at all.
# Usage: accessibility_session.sh PROGRAM [ARGS...]
set -eu
if [ "${KVU_IN_ACCESSIBILITY_SESSION:-}" != 1 ]; then
    export KVU_IN_ACCESSIBILITY_SESSION=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- "$0" "$@"
fi
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "accessibility_session.sh: $launcher is missing (at-spi2-core)" >&2; exit 1; }
"$launcher" &
launcher_pid=$!
trap 'kill "$launcher_pid" 2>/dev/null || true' EXIT
export QT_QPA_PLATFORM=xcb
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
"$@"
