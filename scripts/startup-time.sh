#!/usr/bin/env bash
# Measures the start-up time of a packaged web app: from starting its stub to the end of
# the first load of its page, over several runs on a virtual display (Xvfb), and prints
# each run and the median. Uses the build of scripts/run.sh (build/release) and a
# temporary home, so the user's own apps are not touched. The virtual display has no
# graphics card, so the toolkit draws in software (GSK_RENDERER=cairo unless set).
#   scripts/startup-time.sh [RUNS]      (default 7)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${1:-7}
build=${ORVO_BUILD:-$root/build/release}

if [ "${ORVO_MEASURE_INSIDE:-}" != 1 ]; then
  [ -x "$build/orvo" ] || { echo "build first: bash scripts/run.sh (or set ORVO_BUILD)"; exit 1; }
  work=$(mktemp -d /tmp/orvo-startup.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache"
  mkdir -p "$HOME"
  bundle=$("$build/orvo" install-package Examples/hello | sed -n 2p)
  ORVO_MEASURE_INSIDE=1 ORVO_MEASURE_BUNDLE="$bundle" ORVO_MEASURE_WORK="$work" \
    GTK_A11Y=none NO_AT_BRIDGE=1 LIBGL_ALWAYS_SOFTWARE=1 GSK_RENDERER="${GSK_RENDERER:-cairo}" \
    xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" dbus-run-session -- bash "$0" "$runs"
  exit $?
fi

times=()
for run in $(seq "$runs"); do
  journal="$ORVO_MEASURE_WORK/journal-$run"
  : >"$journal"
  started=$(date +%s.%N)
  ORVO_GTK_JOURNAL="$journal" "$ORVO_MEASURE_BUNDLE/Contents/MacOS/stub" >/dev/null 2>&1 &
  app=$!
  for _ in $(seq 600); do
    grep -q " webview.finished " "$journal" && break
    sleep 0.02
  done
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  loaded=$(grep -m1 " webview.finished " "$journal" | cut -d' ' -f1)
  [ -n "$loaded" ] || { echo "run $run: the page did not load"; exit 1; }
  ms=$(awk -v a="$started" -v b="$loaded" 'BEGIN { printf "%d", (b - a) * 1000 }')
  echo "run $run: $ms ms"
  times+=("$ms")
  sleep 0.5
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }')
echo "start-up (stub start to the first page load finished), median of $runs runs: $median ms"
