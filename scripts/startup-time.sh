#!/usr/bin/env bash
# Start-up of an installed web app against its peers, side by side in one run: from
# starting the program to the page's load event and to its first paint (the beacon the
# page sends two animation frames after the load, timed by the loopback server as it
# arrives), for the app's stub, Benchmarks' bare shell (one GTK window, one web view,
# nothing of ours; the engine's floor) and Chromium's app mode (`chromium --app`, a warm
# profile of its own; left out with a line when chromium is not installed), all on the
# same page (Benchmarks/Pages/index.html). The rounds alternate the programs so all see
# the same machine; a second after each first paint the process tree's proportional set
# size (PSS) and its private written memory are taken too. Every program runs in the
# environment a user has. Prints each round, then one line with the medians and their
# ratios to the bare shell. A measurement, not a test: it never fails for a slow result.
#   scripts/startup-time.sh [RUNS]      (default 7; one warm-up start each is not counted)
# Uses the build in build/release (or ORVO_BUILD) and a temporary home. With
# ORVO_COMPARE_BUILD=DIR the same app installed by that second build (in a home of its
# own) runs in the rounds too, e.g. to weigh a linker flag.
set -euo pipefail
MEASURE_APPS=("")
source "$(dirname "$0")/measure-common.sh"
runs=${1:-7}

if [ "${ORVO_MEASURE_INSIDE:-}" != 1 ]; then
  measure_outside "$root/scripts/startup-time.sh" "$runs"
  exit 0
fi

bundle=$(bundle_of "")
programs=(app bare)
chromium_note=
if [ -n "$(chromium_program)" ]; then
  programs+=(chromium)
  [ "$(id -u)" = 0 ] && chromium_note=" (as root: --no-sandbox)"
else
  echo "chromium is not installed: its app mode is left out"
fi

target() { if [ "$1" = app ]; then echo "$bundle"; else echo "$ORVO_MEASURE_BASE"; fi; }
start() {  # start PROGRAM: one start of it, measured
  case $1 in
    compare) measure_start app "$compare_bundle" paint "${compare_env[@]}" ;;
    *) measure_start "$1" "$(target "$1")" paint ;;
  esac
}
if [ -n "${ORVO_COMPARE_BUILD:-}" ]; then
  compare_home=$ORVO_MEASURE_WORK/compare-home
  compare_env=("HOME=$compare_home" "XDG_DATA_HOME=$compare_home/.local/share"
    "XDG_CACHE_HOME=$compare_home/.cache" "XDG_CONFIG_HOME=$compare_home/.config")
  mkdir -p "$compare_home"
  compare_bundle=$(env "${compare_env[@]}" "$ORVO_COMPARE_BUILD/orvo" install "$ORVO_MEASURE_BASE" | sed -n 2p)
  programs+=(compare)
fi

# Warm-up: the first start of each fills the caches (and makes Chromium's profile).
for program in "${programs[@]}"; do start "$program" >/dev/null; done

declare -A load paint pss private
for run in $(seq "$runs"); do
  line="run $run:"
  for program in "${programs[@]}"; do
    read -r l p s v _ < <(start "$program")
    line+=" $program load $l ms, paint $p ms (PSS $s KiB, private $v KiB);"
    [ "$l" = - ] && continue
    load[$program]+="$l " paint[$program]+="$p " pss[$program]+="$s " private[$program]+="$v "
  done
  echo "${line%;}"
done

med() { tr ' ' '\n' <<<"${1:-}" | grep . | median; }
b_load=$(med "${load[bare]:-}") b_paint=$(med "${paint[bare]:-}") b_pss=$(med "${pss[bare]:-}")
summary="start-up, median of $runs interleaved runs (start to load; to first paint; PSS and private memory after it):"
for program in "${programs[@]}"; do
  l=$(med "${load[$program]:-}") p=$(med "${paint[$program]:-}") s=$(med "${pss[$program]:-}") v=$(med "${private[$program]:-}")
  name=$program
  [ "$program" = bare ] && name="bare shell"
  [ "$program" = chromium ] && name="chromium --app$chromium_note"
  [ "$program" = compare ] && name="app of $ORVO_COMPARE_BUILD"
  summary+=" $name $l ms, $p ms, $s KiB, $v KiB"
  [ "$program" != bare ] && summary+=" (ratios to the bare shell $(ratio "$l" "$b_load"), $(ratio "$p" "$b_paint"), $(ratio "$s" "$b_pss"))"
  summary+=";"
done
echo "$summary load average $(cut -d' ' -f1-3 /proc/loadavg)"
