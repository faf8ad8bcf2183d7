#!/usr/bin/env bash
# The app's rendering on this machine, choice against choice in one run: the installed
# app started in turn with each setting below (the app's own choice, and the choices a
# user makes with the toolkit's GSK_RENDERER and the engine's own environment settings,
# which always win over the app's), measuring from the start to the page's load event
# and to its first paint, the process tree's PSS a second later (Benchmarks/Pages/index.html),
# and the time between frames while a long page scrolls itself by 24 px a frame
# (Benchmarks/Pages/long.html: median and 95th percentile). Prints each round, then the
# medians of each setting. A measurement, not a test: it never fails for a slow result.
#   scripts/renderer-choice.sh [RUNS] [SETTING...]    (default 5 runs; a SETTING is
#   "label:NAME=value,NAME=value", "label:" for none)
set -euo pipefail
MEASURE_APPS=("" "long.html")
source "$(dirname "$0")/measure-common.sh"
runs=${1:-5}
shift || true
settings=("$@")
if ((${#settings[@]} == 0)); then
  settings=("app's-choice:" "gl:GSK_RENDERER=gl" "cairo:GSK_RENDERER=cairo"
    "gl,no-compositing:GSK_RENDERER=gl,WEBKIT_DISABLE_COMPOSITING_MODE=1"
    "cairo,no-compositing:GSK_RENDERER=cairo,WEBKIT_DISABLE_COMPOSITING_MODE=1")
fi

if [ "${ORVO_MEASURE_INSIDE:-}" != 1 ]; then
  measure_outside "$root/scripts/renderer-choice.sh" "$runs" "${settings[@]}"
  exit 0
fi

page=$(bundle_of "")
long=$(bundle_of "long.html")
environment() { tr ',' '\n' <<<"${1#*:}" | grep . || true; }

declare -A load paint pss frame p95
for setting in "${settings[@]}"; do
  mapfile -t env_of < <(environment "$setting")
  measure_start app "$page" paint "${env_of[@]}" >/dev/null  # warm-up
done
for run in $(seq "$runs"); do
  for setting in "${settings[@]}"; do
    label=${setting%%:*}
    mapfile -t env_of < <(environment "$setting")
    read -r l p s _ _ < <(measure_start app "$page" paint "${env_of[@]}")
    read -r _ _ _ _ q < <(measure_start app "$long" scroll "${env_of[@]}")
    m=$(tr '&' '\n' <<<"$q" | sed -n 's/^median=//p')
    h=$(tr '&' '\n' <<<"$q" | sed -n 's/^p95=//p')
    echo "run $run, $label: load $l ms, paint $p ms, PSS $s KiB, scroll frame ${m:--} ms (95th percentile ${h:--} ms)"
    [ "$l" != - ] && load[$label]+="$l " paint[$label]+="$p " pss[$label]+="$s "
    [ -n "$m" ] && frame[$label]+="$m " p95[$label]+="$h "
  done
done

med() { tr ' ' '\n' <<<"${1:-}" | grep . | median; }
# Frame times have a tenth of a millisecond.
med10() { tr ' ' '\n' <<<"${1:-}" | grep . | awk '{ printf "%d\n", $1 * 10 }' | median | awk '{ if ($1 == "-") print "-"; else printf "%.1f", $1 / 10 }'; }
summary="renderer choice, median of $runs interleaved runs (start to load; to first paint; PSS; scroll frame time, 95th percentile):"
for setting in "${settings[@]}"; do
  label=${setting%%:*}
  summary+=" $label $(med "${load[$label]:-}") ms, $(med "${paint[$label]:-}") ms, $(med "${pss[$label]:-}") KiB, $(med10 "${frame[$label]:-}") ms, $(med10 "${p95[$label]:-}") ms;"
done
echo "$summary load average $(cut -d' ' -f1-3 /proc/loadavg)"
