#!/usr/bin/env bash
# Runs a command with a window manager on the display it is given (inside with-display.sh):
# openbox, started quietly (what it prints goes nowhere) and ended however the command
# ends. The command itself waits until openbox manages the display. Without openbox:
# skipped (status 77), and in CI a failure.
#   with-openbox.sh COMMAND...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e-common.sh"
e2e_require openbox
# The machine's own session manager and autostart are not the test's: a plain openbox.
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true' EXIT
trap 'exit 143' TERM INT HUP
status=0
"$@" || status=$?
exit "$status"
