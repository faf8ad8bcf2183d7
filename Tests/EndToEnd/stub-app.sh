#!/usr/bin/env bash
# The example app as a user gets it: installed with `orvo install-package` into a
# temporary home, opened through its stub (a real process with the real engine) on a
# virtual display. Checked from outside: the page loaded from "orvo-app", the page's
# bridge call was answered, and a screenshot of the screen shows the page.
#   stub-app.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e-common.sh"

if [ "${ORVO_E2E_INSIDE:-}" != 1 ]; then
  e2e_require xvfb-run dbus-run-session import convert
  work=$(mktemp -d "${TMPDIR:-/tmp}/orvo-e2e.XXXXXX")
  trap 'e2e_remove_work "$work"' EXIT
  e2e_home "$work"
  installed=$("$build/orvo" install-package "$source/Examples/hello")
  bundle=$(e2e_bundle "$installed")
  ORVO_E2E_INSIDE=1 ORVO_E2E_WORK="$work" ORVO_E2E_BUNDLE="$bundle" \
    bash "$here/with-display.sh" bash "$0" "$build" "$source"
  exit $?
fi

# --- on the virtual display ---------------------------------------------------------
work=$ORVO_E2E_WORK
journal="$work/journal"
shot="$work/screen.png"
log="$work/app.log"
e2e_start_stub

# The page loads and its bridge call is answered within a minute.
answered() { grep -q " bridge.reply " "$journal" && grep -q " webview.finished orvo-app://" "$journal"; }
e2e_await answered
grep -q " webview.started orvo-app://app/index.html" "$journal" || fail "the start page was not loaded"
grep -q " scheme.served orvo-app://app/index.html 200 " "$journal" || fail "the start page was not served by the app"
grep -q " webview.finished orvo-app://app/index.html" "$journal" || fail "the start page did not finish loading"
grep -q " bridge.message orvo-app://app/index.html badge.set" "$journal" || fail "the page's bridge call did not arrive"
grep -q " bridge.reply " "$journal" || fail "the bridge did not answer"
! grep -q " webview.failed " "$journal" || fail "a load failed"

# Let the answer reach the page, then look at the screen.
sleep 1
import -window root "$shot" || fail "no screenshot"
colours=$(identify -format "%k" "$shot")
# The page's heading is drawn in the app's theme colour.
themed=$(convert "$shot" -fuzz 3% -fill black +opaque "#2f6feb" -fill white -opaque "#2f6feb" -format "%[fx:mean*w*h]" info:)
echo "screenshot: $colours colours, ${themed%.*} pixels of the theme colour"
[ "$colours" -gt 16 ] || fail "the screenshot is blank ($colours colours)"
[ "${themed%.*}" -gt 50 ] || fail "the page's heading is not on the screen"
cp "$shot" "${ORVO_E2E_SCREENSHOT:-/dev/null}" 2>/dev/null || true

if command -v xdotool >/dev/null; then
  # Closing the window (its menu's Ctrl+W) keeps the app running; opening the app again
  # (a second start of the stub hands over to the running one and ends) shows it again.
  xdotool mousemove 200 200 key --clearmodifiers ctrl+w
  for _ in $(seq 100); do grep -q " window.close Hello" "$journal" && break; sleep 0.1; done
  grep -q " window.close Hello" "$journal" || fail "Ctrl+W did not close the window"
  sleep 0.5
  kill -0 "$app" 2>/dev/null || fail "closing the window ended the app"
  ! xdotool search --onlyvisible --name "^Hello$" >/dev/null || fail "the closed window is still on the screen"
  ORVO_GTK_JOURNAL="$journal" timeout 30 "$ORVO_E2E_BUNDLE/Contents/MacOS/stub" >>"$log" 2>&1 ||
    fail "the second start of the stub failed"
  for _ in $(seq 100); do xdotool search --onlyvisible --name "^Hello$" >/dev/null && break; sleep 0.1; done
  grep -q " app.reopen" "$journal" || fail "the running app was not asked to reopen"
  xdotool search --onlyvisible --name "^Hello$" >/dev/null || fail "reopening did not show the window again"
  [ "$(grep -c " platform.start " "$journal")" = 2 ] && [ "$(grep -c " app.willFinishLaunching" "$journal")" = 1 ] ||
    fail "expected one running app and one hand-over"

  # The app's menu answers its key: Ctrl+Q quits the app, which ends with status 0.
  xdotool mousemove 200 200 key --clearmodifiers ctrl+q
  for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app" 2>/dev/null && fail "Ctrl+Q did not quit the app"
  status=0
  wait "$app" || status=$?
  [ "$status" = 0 ] || fail "the app ended with status $status"
  grep -q " menu.choose Quit Hello" "$journal" || fail "the quit came from elsewhere than the menu"

  # A bundle whose record is damaged: the app says it cannot open, and once the alert is
  # dismissed it ends with status 1.
  echo "{" >"$ORVO_E2E_BUNDLE/Contents/Resources/app.json"
  : >"$journal"
  ORVO_GTK_JOURNAL="$journal" "$ORVO_E2E_BUNDLE/Contents/MacOS/stub" >>"$log" 2>&1 &
  app=$!
  for _ in $(seq 300); do grep -q " app.runModalAlert This app can't open" "$journal" && break; sleep 0.1; done
  grep -q " app.runModalAlert This app can't open" "$journal" || fail "no alert for a damaged record"
  # Return presses the alert's button once the alert is on the screen.
  for _ in $(seq 30); do
    sleep 1
    kill -0 "$app" 2>/dev/null || break
    xdotool mousemove 200 200 key --clearmodifiers Return
  done
  status=0
  wait "$app" || status=$?
  [ "$status" = 1 ] || fail "the app ended with status $status after the alert, not 1"
  ! grep -q " window.create" "$journal" || fail "a window was made for a damaged record"
fi
[ -n "${ORVO_E2E_VERBOSE:-}" ] && cat "$journal"
echo "ok: the example app opened through its stub, loaded from orvo-app and its bridge answered"
