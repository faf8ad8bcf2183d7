#!/usr/bin/env bash
# How smoothly an installed web app moves against its peers, side by side in one run: the
# frames that reach the screen while a page moves, counted on the display (a region of
# the screen read every 2 ms, each change of its pixels a frame: Benchmarks' frame-counter),
# and the processor time of each program's process tree per frame. Two pages: a 100 px
# square turning by CSS (Benchmarks/Pages/spin.html) and a long list scrolling itself by
# 24 px a frame (list.html). The programs: the app's stub, Benchmarks' bare shell (one GTK
# window, one web view, nothing of ours), the bare shell with GTK's header bar, and
# Chromium's app mode where `chromium` is installed. The rounds alternate the programs so
# all see the same machine, every program in the environment a user has. Counting starts
# 2 s after the page has begun to move, so a first start's slower set-up (cold caches, a
# new profile) is not counted and no warm-up start is needed. Prints each
# round, then one line with the medians and the app's ratios to the bare shell and to
# Chromium. A measurement, not a test: it never fails for a slow result.
#   scripts/frame-rate.sh [RUNS] [SECONDS]    (default 3 rounds, 5 s counted each)
set -euo pipefail
MEASURE_APPS=("spin.html" "list.html")
source "$(dirname "$0")/measure-common.sh"
runs=${1:-3}
seconds=${2:-5}

if [ "${ORVO_MEASURE_INSIDE:-}" != 1 ]; then
  measure_outside "$root/scripts/frame-rate.sh" "$runs" "$seconds"
  exit 0
fi

programs=(app bare bare-header)
if [ -n "$(chromium_program)" ]; then
  programs+=(chromium)
else
  echo "chromium is not installed: its app mode is left out"
fi
pages=(spin.html list.html)
target() { if [ "$1" = app ]; then bundle_of "$2"; else echo "$ORVO_MEASURE_BASE$2"; fi; }

declare -A rate per_frame
for run in $(seq "$runs"); do
  for page in "${pages[@]}"; do
    line="run $run, $page:"
    for program in "${programs[@]}"; do
      read -r f r c p < <(measure_frames "$program" "$(target "$program" "$page")" "$seconds")
      line+=" $program $r frames/s (CPU $c ms a frame, $p %);"
      [ "$f" = - ] && continue
      rate[$program/$page]+="$r " per_frame[$program/$page]+="$c "
    done
    echo "${line%;}"
  done
done

med() { tr ' ' '\n' <<<"${1:-}" | median_tenths; }
summary="frames on the screen, median of $runs interleaved runs of $seconds s (frames a second; processor time a frame):"
for page in "${pages[@]}"; do
  summary+=" $page:"
  for program in "${programs[@]}"; do
    summary+=" $program $(med "${rate[$program/$page]:-}")/s $(med "${per_frame[$program/$page]:-}") ms,"
  done
  app=$(med "${rate[app/$page]:-}")
  summary+=" app/bare $(ratio "$app" "$(med "${rate[bare/$page]:-}")")"
  summary+=", app/bare-header $(ratio "$app" "$(med "${rate[bare-header/$page]:-}")")"
  [ -n "${rate[chromium/$page]:-}" ] && summary+=", app/chromium $(ratio "$app" "$(med "${rate[chromium/$page]:-}")")"
  summary+=";"
done
echo "$summary load average $(cut -d' ' -f1-3 /proc/loadavg)"
