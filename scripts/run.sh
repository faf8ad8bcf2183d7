#!/usr/bin/env bash
# The main job: sets up and builds the library, the stub and the host stand-in, installs
# the example app with `orvo install-package` into the user's data folder and opens it in
# a real window. On a machine with a display (DISPLAY or WAYLAND_DISPLAY) the app stays
# open until you quit it; without one it runs on a virtual display (Xvfb), a screenshot
# is saved and its path printed, and the app is stopped after a few seconds. What the
# helpers of the virtual display print goes to build/run-helpers.log.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
export LC_ALL=C.UTF-8
build=${ORVO_BUILD_DIR:-$root/build/release}
screenshot="$root/build/screenshots/example-app.png"

if [ "${ORVO_RUN_INSIDE:-}" != 1 ]; then
  bash scripts/setup.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)"
  echo "built: $build/libOrvoRuntime.so, $build/Orvo.app"

  # One copy of the example: an earlier install of it is replaced.
  while IFS=$'\t' read -r id kind name _; do
    if [ "$kind" = packaged ] && [ "$name" = Hello ]; then "$build/orvo" remove "$id" >/dev/null; fi
  done < <("$build/orvo" list)
  installed=$("$build/orvo" install-package Examples/hello)
  id=$(sed -n 1p <<<"$installed")
  bundle=$(sed -n 2p <<<"$installed")
  echo "installed the example app: id $id"
  echo "  bundle: $bundle"

  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "opening it in a window on your display (quit with Ctrl+Q)"
    exec "$build/orvo" open "$id"
  fi
  echo "no display: opening it on a virtual display (Xvfb)"
  # The display and the session bus are helpers: what they print goes to a log file, named
  # only when the run fails.
  . Tests/EndToEnd/e2e-common.sh
  helpers="$root/build/run-helpers.log"
  mkdir -p "$(dirname "$helpers")"
  : >"$helpers"
  export ORVO_RUN_INSIDE=1 ORVO_RUN_BUNDLE="$bundle"
  status=0
  e2e_quiet_display "$helpers" bash "$0" || status=$?
  [ "$status" = 0 ] || echo "the run failed (status $status); the virtual display's helpers logged to $helpers"
  exit "$status"
fi

# --- on the virtual display ---------------------------------------------------------
journal=$(mktemp /tmp/orvo-run-journal.XXXXXX)
log=$(mktemp /tmp/orvo-run-log.XXXXXX)
# A virtual display has no graphics card: the app draws as it chooses on a user's machine
# without a GPU (nothing of the drawing is set here). The private session bus has no
# accessibility bus, which GTK is told (GTK_A11Y=none, as its warning asks).
export GTK_A11Y=none
started=$(date +%s.%N)
ORVO_GTK_JOURNAL="$journal" "$ORVO_RUN_BUNDLE/Contents/MacOS/stub" >"$log" 2>&1 &
app=$!
finish() {
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  rm -f "$journal" "$log"
}
trap finish EXIT

for _ in $(seq 600); do
  grep -q " webview.finished " "$journal" && break
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q " webview.finished " "$journal"; then
  echo "the app did not show its page; its output:"
  tail -20 "$log"
  exit 1
fi
loaded=$(grep -m1 " webview.finished " "$journal" | cut -d' ' -f1)
echo "the page loaded $(awk -v a="$started" -v b="$loaded" 'BEGIN { printf "%d", (b - a) * 1000 }') ms after the stub started"
# Let the page's bridge call come back and the window settle, then look.
sleep 3
mkdir -p "$(dirname "$screenshot")"
import -window root "$screenshot"
if grep -q " bridge.reply " "$journal"; then echo "the page's bridge call was answered"; fi
echo "screenshot: $screenshot"
