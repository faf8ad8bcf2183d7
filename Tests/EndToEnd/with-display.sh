#!/usr/bin/env bash
# Runs a command on a virtual display of its own (Xvfb) with a session bus of its own and
# a home of its own (removed afterwards), bounded in time. Without Xvfb or the session
# bus: skipped (status 77), and in CI a failure.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e-common.sh"
if ! command -v xvfb-run >/dev/null || ! command -v dbus-run-session >/dev/null; then
  e2e_missing "xvfb-run or dbus-run-session is missing (packages xvfb and dbus)"
fi
# A home of its own, unless the script that runs this one made it (to install an app first).
if [ -z "${ORVO_E2E_HOME:-}" ] || [ "$ORVO_E2E_HOME" != "${HOME:-}" ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/orvo-e2e.XXXXXX")
  trap 'e2e_remove_work "$work"' EXIT
  trap 'exit 143' TERM INT HUP
  e2e_home "$work"
fi
# The private session bus has no accessibility bus: GTK is told so (GTK_A11Y=none, as its
# warning asks; the tests fail on a toolkit warning). Nothing else is set, nothing of the
# drawing above all: the apps draw as on a user's machine without a GPU.
export GTK_A11Y=none
# The toolkit and the engine keep caches for the life of the process; in a sanitizer
# build their leak reports at exit would drown the project's own.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
unset DISPLAY WAYLAND_DISPLAY XDG_SESSION_TYPE DBUS_SESSION_BUS_ADDRESS
# ORVO_E2E_DEPTH: the display's colour depth (24 unless asked; 16 as on many remote
# desktops, 30 for ten bits a channel).
depth=${ORVO_E2E_DEPTH:-24}
status=0
timeout -k 10 "${ORVO_E2E_TIMEOUT:-280}" \
  xvfb-run -a -s "-screen 0 1280x800x$depth -nolisten tcp" "${e2e_session_bus[@]}" "$@" || status=$?
exit "$status"
