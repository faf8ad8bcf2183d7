#!/usr/bin/env bash
# The page bridge under a flood, against the engine's floor, in one run: a page
# (Benchmarks/Pages/flood.html) calls the "orvo" handler CALLS times at once with a method
# that stores nothing and waits for every answer, then does the same with "badge.set".
# It runs in an installed web app and in Benchmarks' bare bridge (a handler that answers
# at once), alternately, and the page's own times are printed with their ratio. A
# measurement, not a test: it never fails for a slow result.
#   scripts/bridge-flood.sh [RUNS] [CALLS]     (default 3 runs of 10000 calls)
set -euo pipefail
runs=${1:-3}
calls=${2:-10000}
MEASURE_APPS=("flood.html?calls=$calls&label=app")
source "$(dirname "$0")/measure-common.sh"

if [ "${ORVO_MEASURE_INSIDE:-}" != 1 ]; then
  measure_outside "$root/scripts/bridge-flood.sh" "$runs" "$calls"
  exit 0
fi

work=$ORVO_MEASURE_WORK
bundle=$(bundle_of "${MEASURE_APPS[0]}")
log="$work/server.log"

# The reports of the page runs labelled LABEL so far.
reports() { grep -o "GET /report?[^ ]*label=$1[&][^ ]*" "$log" || true; }
# A field of the last report for LABEL.
field() { reports "$1" | tail -1 | tr '?&' '\n\n' | sed -n "s/^$2=//p"; }

# One page run: KIND is app (its start address is the page, labelled "app") or bare;
# waits for the page's next report under LABEL, at most 300 s.
flood() {
  local kind=$1 label=$2 pid before
  before=$(reports "$label" | wc -l)
  if [ "$kind" = app ]; then
    "$bundle/Contents/MacOS/stub" >/dev/null 2>&1 &
  else
    "$build/bare-bridge" "${ORVO_MEASURE_BASE}flood.html?calls=$calls&label=$label" "$work/journal-$label" \
      >/dev/null 2>&1 &
  fi
  pid=$!
  for _ in $(seq 15000); do
    (($(reports "$label" | wc -l) > before)) && break
    sleep 0.02
  done
  stop_app "$pid"
}

app_nothing=() bare_nothing=() app_badge=()
for run in $(seq "$runs"); do
  flood app app
  a=$(field app nothing_ms)
  ab=$(field app badge_ms)
  aa=$(field app nothing_answer)
  flood bare "bare$run"
  b=$(field "bare$run" nothing_ms)
  ba=$(field "bare$run" nothing_answer)
  echo "run $run: unknown method x $calls: app ${a:--} ms (answer: ${aa:--}), bare handler ${b:--} ms (answer: ${ba:--}); badge.set x $calls: app ${ab:--} ms"
  if [ -n "$a" ]; then app_nothing+=("$a"); fi
  if [ -n "$ab" ]; then app_badge+=("$ab"); fi
  if [ -n "$b" ]; then bare_nothing+=("$b"); fi
done
a=$(printf '%s\n' "${app_nothing[@]}" | median)
b=$(printf '%s\n' "${bare_nothing[@]}" | median)
ab=$(printf '%s\n' "${app_badge[@]}" | median)
echo "bridge flood ($calls calls), median of $runs alternating runs: unknown method app $a ms, bare handler $b ms, ratio $(ratio "$a" "$b"); badge.set app $ab ms; load average $(cut -d' ' -f1-3 /proc/loadavg)"
