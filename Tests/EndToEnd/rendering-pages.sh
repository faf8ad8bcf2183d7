#!/usr/bin/env bash
# Pages drawn as a user sees them: a site of small pages (rendering/ beside this file: 3D
# transforms with perspective and preserve-3d, backface-visibility, backdrop-filter,
# filters, blend modes, fixed and sticky elements, video, canvas, WebGL) installed with
# `orvo install` from a local server and opened through its stub on a virtual display, in
# the environment a user's machine without a GPU gives it: nothing of the drawing is set
# by this test or its wrapper, so the app draws as it chooses there. Each cell of the page
# on the screen is compared, pixel by pixel with room for anti-aliasing, with the same app
# drawing with GTK's GL renderer and the engine's compositing forced; and the title bar
# takes the theme colour the page sets after its load (#e01010), in both.
#   rendering-pages.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e-common.sh"
. "$here/page-pixels.sh"

if [ "${ORVO_E2E_INSIDE:-}" != 1 ]; then
  e2e_require xvfb-run dbus-run-session python3 import convert
  work=$(mktemp -d "${TMPDIR:-/tmp}/orvo-e2e-rendering.XXXXXX")
  server=
  cleanup() {
    if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
    e2e_remove_work "$work"
  }
  trap cleanup EXIT
  e2e_home "$work"
  # A port of its own; every request is noted with its arrival (the page's beacons).
  python3 -u "$source/scripts/page-server.py" "$here/rendering" "$work/server.log" >"$work/server.out" 2>&1 &
  server=$!
  port=$(e2e_server_port "$work/server.out")
  : >>"$work/server.log"
  installed=$("$build/orvo" install "http://127.0.0.1:$port/")
  bundle=$(e2e_bundle "$installed")
  status=0
  ORVO_E2E_INSIDE=1 ORVO_E2E_WORK="$work" ORVO_E2E_BUNDLE="$bundle" \
    bash "$here/with-display.sh" bash "$0" "$build" "$source" || status=$?
  # The screenshots stay for a look when asked for.
  if [ -n "${ORVO_E2E_SCREENSHOTS:-}" ]; then
    mkdir -p "$ORVO_E2E_SCREENSHOTS"
    cp "$work"/*.png "$ORVO_E2E_SCREENSHOTS"/ 2>/dev/null || true
  fi
  exit "$status"
fi

# --- on the virtual display ---------------------------------------------------------
work=$ORVO_E2E_WORK
journal="$work/journal"
log="$work/app.log"

# Opens the app with the environment given (NAME=value...), waits for the page to say it
# has drawn, and keeps the settled screen in $work/LABEL.png; checks the title bar's colour.
#   look LABEL [NAME=value...]
look() {
  local label=$1 colour=
  shift
  local before
  before=$(grep -c " /beacon?drawn" "$work/server.log" || true)
  e2e_start_stub "$@"
  drawn() {
    (($(grep -c " /beacon?drawn" "$work/server.log" || true) > before)) && grep -q " webview.title drawn" "$journal"
  }
  e2e_await drawn
  drawn || fail "$label: the page did not say it had drawn"
  # The clip's frame was decoded and WebGL drew: their cells are not empty alike.
  local beacon
  beacon=$(grep " /beacon?drawn" "$work/server.log" | tail -1)
  [[ $beacon =~ video=[234] ]] || problems+=("$label: the clip was not decoded ($beacon)")
  [[ $beacon == *webgl=1* ]] || problems+=("$label: WebGL did not draw ($beacon)")
  # The theme colour comes after the page has drawn: the window is given it, and the
  # screen settles after that (a page drawn without compositing never reports it, and the
  # title bar's check below says so).
  e2e_await grep -q "window.setBackgroundColor rgb(224,16,16)" "$journal" || true
  for _ in $(seq 6); do
    pixels_settled "$work/$label.png" 15 || fail "$label: the screen did not settle"
    colour=$(pixels_title_colour "$work/$label.png" || true)
    pixels_near "$colour" "224 16 16" && break
    sleep 0.5
  done
  [ -n "$(pixels_page_area "$work/$label.png")" ] || fail "$label: the page is not on the screen whole"
  echo "$label: $(grep -m1 " platform.rendering " "$journal" | cut -d' ' -f2- || echo "platform.rendering (nothing chosen)")"
  pixels_near "$colour" "224 16 16" ||
    problems+=("$label: the title bar is ${colour:-not found}, not the page's theme colour 224 16 16")
  e2e_stop
}
problems=()

# The user's environment: nothing of the drawing is set.
look user
# The reference: the one place a test sets how the app draws. GTK's GL renderer and the
# engine's compositing forced (the drawing of a machine with a GPU, here in software).
look reference GSK_RENDERER=gl WEBKIT_FORCE_COMPOSITING_MODE=1

pixels_compare "$work/user.png" "$work/reference.png" >"$work/compare.txt" ||
  problems+=("the page is drawn otherwise than with compositing (the cells above with more than 40 pixels)")
echo "cells (pixels differing beyond anti-aliasing): $(tr '\n' ' ' <"$work/compare.txt")"
if ((${#problems[@]})); then fail "$(printf '%s; ' "${problems[@]}")"; fi
echo "ok: every cell of the page is drawn as with compositing, and the title bar takes the theme colour set after the load"
