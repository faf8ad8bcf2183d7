#!/usr/bin/env bash
# A web site on 127.0.0.1 installed with `orvo install`, then changed: the app, opened
# through its stub in a real window on a virtual display, picks up the changed definition
# in the background (the registry's record changes and the debug log says so), and writes
# the page summary that ORVO_DEBUG_DUMP asks for.
#   refresh-app.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e-common.sh"

if [ "${ORVO_E2E_INSIDE:-}" != 1 ]; then
  e2e_require xvfb-run dbus-run-session python3
  work=$(mktemp -d "${TMPDIR:-/tmp}/orvo-e2e-refresh.XXXXXX")
  server=
  cleanup() { [ -n "$server" ] && kill "$server" 2>/dev/null; e2e_remove_work "$work"; }
  trap cleanup EXIT
  e2e_home "$work"
  mkdir -p "$work/site"
  cat >"$work/site/index.html" <<'HTML'
<!doctype html>
<html><head><title>Loop</title><link rel="manifest" href="/manifest.json"></head>
<body><h1>Loop site</h1><p>Served   from
the loopback address.</p></body></html>
HTML
  echo '{"name":"Loop","theme_color":"#112233","orvo":{"capabilities":["notifications"]}}' >"$work/site/manifest.json"

  # A port of its own: the server says which one it took.
  python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/site" >"$work/server.log" 2>&1 &
  server=$!
  port=$(e2e_server_port "$work/server.log")
  address="http://127.0.0.1:$port/"

  installed=$("$build/orvo" install "$address")
  id=$(sed -n 1p <<<"$installed")
  bundle=$(e2e_bundle "$installed")
  grep -q '"#112233"' "$XDG_DATA_HOME/Orvo/apps/$id.json" || { echo "the install did not keep the theme colour"; exit 1; }

  # The site changes after the install.
  echo '{"name":"Loop Two","theme_color":"#445566","orvo":{"capabilities":["notifications"],"window":{"titleBar":"hidden"}}}' \
    >"$work/site/manifest.json"

  # What the install asked for; the app's requests follow.
  installRequests=$(grep -c '"GET ' "$work/server.log" || true)
  ORVO_E2E_INSIDE=1 ORVO_E2E_WORK="$work" ORVO_E2E_BUNDLE="$bundle" ORVO_E2E_RECORD="$XDG_DATA_HOME/Orvo/apps/$id.json" \
    ORVO_E2E_ADDRESS="$address" ORVO_E2E_INSTALL_REQUESTS="$installRequests" bash "$here/with-display.sh" bash "$0" "$build"
  exit $?
fi

# --- on the virtual display ---------------------------------------------------------
work=$ORVO_E2E_WORK
journal="$work/journal"
log="$work/app.log"
dump="$work/summary.txt"
e2e_start_stub ORVO_DEBUG_DUMP="$dump"
e2e_more_output() { echo "--- record"; cat "$ORVO_E2E_RECORD"; }

# The refresh lands within a minute, and the summary six seconds after the page loaded.
refreshed() { grep -q '"#445566"' "$ORVO_E2E_RECORD" && [ -s "$dump" ]; }
e2e_await refreshed
grep -q "webview.finished $ORVO_E2E_ADDRESS" "$journal" || fail "the site's page did not load"
grep -q '"#445566"' "$ORVO_E2E_RECORD" || fail "the changed theme colour did not reach the record"
grep -q '"titleBar": "hidden"' "$ORVO_E2E_RECORD" || fail "the changed window did not reach the record"
grep -q '"name": "Loop"' "$ORVO_E2E_RECORD" || fail "the installed name was not kept"
grep -q "orvo: definition refreshed from 127.0.0.1" "$log" || fail "no log line for the refresh"
# The page's own request goes first: the refresh waits for the page's first load.
first=$(grep '"GET ' "$work/server.log" | sed -n "$((ORVO_E2E_INSTALL_REQUESTS + 1))p")
[[ $first == *'"GET / HTTP'* ]] || fail "the app's first request was not the page's: $first"

expected=$(printf 'Loop\n%s\nLoop site Served from the loopback address.' "$ORVO_E2E_ADDRESS")
[ "$(cat "$dump")" = "$expected" ] || fail "the page summary is $(cat "$dump")"
echo "ok: the installed site's changed definition reached the running app, and the page summary was written"
