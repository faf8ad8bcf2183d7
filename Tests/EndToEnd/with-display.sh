#!/usr/bin/env bash
# Runs a command on a virtual display of its own (Xvfb) with a session bus of its own,
# bounded in time. Exit status 77 (skipped) when the machine has no Xvfb.
set -euo pipefail
if ! command -v xvfb-run >/dev/null || ! command -v dbus-run-session >/dev/null; then
  echo "xvfb-run or dbus-run-session is missing: install xvfb and dbus (scripts/setup.sh)"
  exit 77
fi
# No accessibility bus, software rendering: nothing of the desktop is needed.
export GTK_A11Y=none NO_AT_BRIDGE=1 LIBGL_ALWAYS_SOFTWARE=1
# The toolkit and the engine keep caches for the life of the process; in a sanitizer
# build their leak reports at exit would drown the project's own.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
exec timeout -k 10 "${ORVO_E2E_TIMEOUT:-280}" \
  xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" dbus-run-session -- "$@"
