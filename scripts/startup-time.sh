#!/usr/bin/env bash
# Start-up of an installed web app against the engine's floor, side by side in one run:
# from starting the app's stub to the end of the first load of its page, and the same
# for Benchmarks' bare shell (one GTK window, one web view, nothing of ours) on the same
# page served on loopback. The runs alternate so both see the same machine; after each
# load the process tree's proportional set size (PSS) and its private written memory
# are taken too. Prints each run,
# then one line with both medians and their ratios. A measurement, not a test: it never
# fails for a slow result.
#   scripts/startup-time.sh [RUNS]      (default 7; one warm-up run each is not counted)
# Uses the build in build/release (or ORVO_BUILD) and a temporary home.
set -euo pipefail
MEASURE_APPS=("")
source "$(dirname "$0")/measure-common.sh"
runs=${1:-7}

if [ "${ORVO_MEASURE_INSIDE:-}" != 1 ]; then
  measure_outside "$root/scripts/startup-time.sh" "$runs"
  exit 0
fi

work=$ORVO_MEASURE_WORK
bundle=$(bundle_of "")

# One start: prints "MS PSS PRIVATE", or "- - -" when the page did not load in 30 s.
measure() {
  local kind=$1 journal="$work/journal-$RANDOM$RANDOM" started pid loaded pss private
  : >"$journal"
  started=$(date +%s.%N)
  if [ "$kind" = app ]; then
    ORVO_GTK_JOURNAL="$journal" "$bundle/Contents/MacOS/stub" >/dev/null 2>&1 &
  elif [ "$kind" = bare ]; then
    "$build/bare-shell" "$ORVO_MEASURE_BASE" "$journal" >/dev/null 2>&1 &
  else
    "$build/bare-shell" "$ORVO_MEASURE_BASE" "$journal" "void 0;" >/dev/null 2>&1 &
  fi
  pid=$!
  if ! wait_for_line "$journal" " webview.finished" 30; then
    stop_app "$pid"
    echo "- - -"
    return
  fi
  loaded=$(grep -m1 " webview.finished" "$journal" | cut -d' ' -f1)
  # The page has loaded; memory is read once the process tree has settled.
  sleep 1
  pss=$(tree_pss "$pid")
  private=$(tree_private "$pid")
  stop_app "$pid"
  echo "$(awk -v a="$started" -v b="$loaded" 'BEGIN { printf "%d", (b - a) * 1000 }') $pss $private"
}

measure app >/dev/null
measure bare >/dev/null
app_ms=() bare_ms=() app_pss=() bare_pss=() app_private=() bare_private=() script_ms=() script_pss=() script_private=()
for run in $(seq "$runs"); do
  read -r ms pss private < <(measure app)
  read -r bms bpss bprivate < <(measure bare)
  read -r sms spss sprivate < <(measure script)
  echo "run $run: app $ms ms (PSS $pss KiB, private $private KiB), bare shell $bms ms (PSS $bpss KiB, private $bprivate KiB), bare shell + script $sms ms (PSS $spss KiB, private $sprivate KiB)"
  if [ "$ms" != - ]; then app_ms+=("$ms") app_pss+=("$pss") app_private+=("$private"); fi
  if [ "$bms" != - ]; then bare_ms+=("$bms") bare_pss+=("$bpss") bare_private+=("$bprivate"); fi
  if [ "$sms" != - ]; then script_ms+=("$sms") script_pss+=("$spss") script_private+=("$sprivate"); fi
done
a=$(printf '%s\n' "${app_ms[@]}" | median)
b=$(printf '%s\n' "${bare_ms[@]}" | median)
ap=$(printf '%s\n' "${app_pss[@]}" | median)
bp=$(printf '%s\n' "${bare_pss[@]}" | median)
av=$(printf '%s\n' "${app_private[@]}" | median)
bv=$(printf '%s\n' "${bare_private[@]}" | median)
s=$(printf '%s\n' "${script_ms[@]}" | median)
sp=$(printf '%s\n' "${script_pss[@]}" | median)
sv=$(printf '%s\n' "${script_private[@]}" | median)
echo "start-up (stub start to first load finished), median of $runs interleaved runs: app $a ms, bare shell $b ms, ratio $(ratio "$a" "$b"), bare shell + script $s ms, ratio $(ratio "$a" "$s"); PSS after load: app $ap KiB, bare shell $bp KiB, ratio $(ratio "$ap" "$bp"), bare shell + script $sp KiB, ratio $(ratio "$ap" "$sp"); private written memory: app $av KiB, bare shell $bv KiB, ratio $(ratio "$av" "$bv"), bare shell + script $sv KiB, ratio $(ratio "$av" "$sv"); load average $(cut -d' ' -f1-3 /proc/loadavg)"
