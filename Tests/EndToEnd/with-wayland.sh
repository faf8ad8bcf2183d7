#!/usr/bin/env bash
# Runs a command on a Wayland display of its own (weston, headless, no X server) with a
# session bus of its own and a home of its own (removed afterwards), bounded in time. The
# toolkit picks Wayland by itself: DISPLAY is unset. Weston's own output goes to a log
# file, shown only when the command fails. Without weston or the session bus: skipped
# (status 77), and in CI a failure.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e-common.sh"
if ! command -v weston >/dev/null || ! command -v dbus-run-session >/dev/null; then
  e2e_missing "weston or dbus-run-session is missing (packages weston and dbus)"
fi
work= compositor=
cleanup() {
  if [ -n "$compositor" ]; then kill "$compositor" 2>/dev/null || true; wait "$compositor" 2>/dev/null || true; fi
  if [ -n "$work" ]; then e2e_remove_work "$work"; fi
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP
# A home of its own, unless the script that runs this one made it (to install an app first).
if [ -z "${ORVO_E2E_HOME:-}" ] || [ "$ORVO_E2E_HOME" != "${HOME:-}" ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/orvo-e2e.XXXXXX")
  e2e_home "$work"
fi
wdir=$(mktemp -d "${TMPDIR:-/tmp}/weston.XXXXXX")
# The private session bus has no accessibility bus: GTK is told so (GTK_A11Y=none, as its
# warning asks; the tests fail on a toolkit warning). Nothing else is set, nothing of the
# drawing above all: the apps draw as on a user's machine without a GPU.
export GTK_A11Y=none
# The toolkit and the engine keep caches for the life of the process; in a sanitizer
# build their leak reports at exit would drown the project's own.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

# The compositor, on a socket of its own in the private runtime folder; it never blanks
# the output (idle time 0) and reads no configuration of the machine's.
socket="orvo-wayland-$$"
weston --backend=headless-backend.so --socket="$socket" --width=1280 --height=800 --idle-time=0 \
  --no-config --log="$wdir/weston.log" >"$wdir/weston.out" 2>&1 &
compositor=$!
show_compositor() { echo "--- weston's log"; cat "$wdir/weston.log" "$wdir/weston.out" 2>/dev/null || true; }

# Ready once its socket is there (for at most 30 seconds).
for _ in $(seq 300); do
  [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
  kill -0 "$compositor" 2>/dev/null || break
  sleep 0.1
done
if [ ! -S "$XDG_RUNTIME_DIR/$socket" ]; then
  echo "FAILED: weston did not start"
  show_compositor
  exit 1
fi
export WAYLAND_DISPLAY="$socket"

status=0
timeout -k 10 "${ORVO_E2E_TIMEOUT:-280}" \
  "${e2e_session_bus[@]}" "$@" || status=$?
if [ "$status" != 0 ] && [ "$status" != 77 ]; then show_compositor; fi
exit "$status"
