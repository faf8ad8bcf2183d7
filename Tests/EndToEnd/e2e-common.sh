# What the end-to-end scripts share; they source this file. Outside the display: what a
# script needs and a home of its own. On the display: the stub started with its journal,
# and how a check fails.

# The private session bus of the end-to-end scripts, the measurements and the main
# command: `"${e2e_session_bus[@]}" COMMAND...` runs COMMAND on a bus of its own with the
# project's configuration (session-bus.conf beside this file), which starts none of the
# services the machine has installed (notification daemon, desktop portal, accessibility
# bus): a test that needs one plays it itself.
e2e_session_bus=(dbus-run-session "--config-file=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/session-bus.conf" --)

# Runs COMMAND... on a virtual display (Xvfb) of its own with that session bus, quietly:
# what Xvfb, xvfb-run and the bus daemon print is appended to the file LOG, while the
# command's own output and errors go where this function's go.
#   e2e_quiet_display LOG COMMAND...
e2e_quiet_display() {
  local log=$1
  shift
  { xvfb-run -a -e "$log" -s "-screen 0 1280x800x24 -nolisten tcp" "${e2e_session_bus[@]}"       bash -c 'exec 2>&3 3>&-; exec "$@"' e2e-display "$@"; } 3>&2 2>>"$log"
}

# Ends the script because something it needs is missing ($1 says what): skipped (status
# 77) outside CI; in CI (CI=true), where scripts/setup.sh installs everything, a failure.
e2e_missing() {
  echo "$1: run scripts/setup.sh"
  if [ "${CI:-}" = true ] || [ "${CI:-}" = 1 ]; then
    echo "FAILED: needed in CI"
    exit 1
  fi
  exit 77
}

# Ends the script (as e2e_missing does) when one of the programs is missing.
e2e_require() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || e2e_missing "$tool is missing"
  done
}

# A home of its own below the work folder $1: home, data, configuration, cache, state,
# runtime and temporary folders, so that neither the app nor the engine, the toolkit or
# the graphics library write into the user's home or leave anything in /tmp. The caller
# removes $1.
e2e_home() {
  export HOME="$1/home" XDG_RUNTIME_DIR="$1/runtime" TMPDIR="$1/tmp"
  export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" \
    XDG_STATE_HOME="$HOME/.local/state" ORVO_E2E_HOME="$HOME"
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$TMPDIR"
  mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
}

# Removes the work folder $1. The engine's web and network processes, and the graphics
# library's shader cache in them, may still be closing files there for a moment after the
# test program ended, so the removal is tried again until it goes through (for at most
# ten seconds); what is left after that is reported, never a failure of the test.
e2e_remove_work() {
  for _ in $(seq 100); do
    rm -rf "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "note: could not remove all of $1" >&2
  return 0
}

# The port a local test server says it took, in the file LOG it writes to ("... port N ..."),
# waited for (at most ten seconds); prints it, or says what the server wrote and fails.
#   port=$(e2e_server_port LOG)
e2e_server_port() {
  local port=
  for _ in $(seq 100); do
    port=$(sed -n 's/.*port \([0-9][0-9]*\).*/\1/p' "$1" | head -1)
    [ -n "$port" ] && { echo "$port"; return 0; }
    sleep 0.1
  done
  echo "the test server did not start" >&2
  cat "$1" >&2
  return 1
}

# The bundle that `orvo install…` printed on its second line ($1: all it printed), after
# checking that its stub is there.
e2e_bundle() {
  local bundle
  bundle=$(sed -n 2p <<<"$1")
  [ -x "$bundle/Contents/MacOS/stub" ] || { echo "no stub in $bundle" >&2; exit 1; }
  echo "$bundle"
}

# On the display: starts the stub of $ORVO_E2E_BUNDLE with its journal in $journal and its
# output in $log, its pid in $app; it is stopped when the script ends. Arguments are
# further variables for its environment (NAME=value).
e2e_start_stub() {
  : >"$journal"
  env ORVO_GTK_JOURNAL="$journal" ORVO_DEBUG=1 "$@" "$ORVO_E2E_BUNDLE/Contents/MacOS/stub" >"$log" 2>&1 &
  app=$!
  trap e2e_stop EXIT
}

e2e_stop() { kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; }

# Waits up to a minute for the check (a command and its arguments) to pass, failing when
# the app ends first; after a minute the script's own checks say what is missing.
e2e_await() {
  for _ in $(seq 600); do
    "$@" && return 0
    kill -0 "$app" 2>/dev/null || fail "the app ended early"
    sleep 0.1
  done
}

# Says what failed, with the journal and the app's last output (and what the script's own
# e2e_more_output adds, when it defines it), and ends the script.
fail() {
  echo "FAILED: $*"
  echo "--- journal"; cat "$journal"
  echo "--- app output (last lines)"; tail -20 "$log"
  if declare -F e2e_more_output >/dev/null; then e2e_more_output; fi
  exit 1
}
