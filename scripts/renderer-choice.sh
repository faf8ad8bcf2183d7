#!/usr/bin/env bash
# The app's rendering on this machine, choice against choice in one run: the installed
# app started in turn with each setting below (the app's own choice, and the choices a
# user makes with the toolkit's GSK_RENDERER and GDK_DEBUG and the engine's own
# environment settings, which always win over the app's). For each setting:
#   - right: whether the pages come out as the engine draws them with compositing: the
#     end-to-end test's rendering page (Tests/EndToEnd/rendering: 3D transforms,
#     backface-visibility, backdrop-filter, filters, blend modes, fixed and sticky, video,
#     canvas, WebGL) compared cell by cell with the same app drawing with GTK's GL renderer
#     and compositing forced, and the title bar taking the theme colour the page sets after
#     its load ("right", or "WRONG" with the cells and the title bar's colour);
#   - the start to the page's load event and to its first paint, and the process tree's
#     PSS a second later (Benchmarks/Pages/index.html);
#   - the frames that reach the screen while a 100 px square turns by CSS
#     (Benchmarks/Pages/spin.html) and while a long list scrolls itself by 24 px a frame
#     (list.html), counted on the display (frame-counter, see scripts/frame-rate.sh), with
#     the processor time of the process tree per frame; the bare shell, the bare shell with
#     GTK's header bar and Chromium's app mode (where installed) are measured on the same
#     pages in each round, as the references.
# Prints each round, then the medians of each setting. A measurement, not a test: it
# never fails for a slow or wrong result.
#   scripts/renderer-choice.sh [RUNS] [SETTING...]    (default 5 runs; a SETTING is
#   "label:NAME=value,NAME=value", "label:" for none)
set -euo pipefail
MEASURE_APPS=("" "spin.html" "list.html" "rendering/")
source "$(dirname "$0")/measure-common.sh"
runs=${1:-5}
shift || true
settings=("$@")
if ((${#settings[@]} == 0)); then
  # WEBKIT_SKIA_ENABLE_CPU_RENDERING=0: the engine paints its layers with GL (here Mesa's, in
  # software), its default; =1: on the CPU. GTK sets up its GL in its own order (EGL, else
  # GLX) unless GDK_DEBUG names one: gl-egl (EGL alone, the choice before; no GL at all on
  # a display of 16 bits a pixel), gl-glx (GLX; the engine then sets up EGL of its own).
  settings=("app's-choice:"
    "gl,gpu-raster(defaults):GSK_RENDERER=gl,WEBKIT_SKIA_ENABLE_CPU_RENDERING=0"
    "gl,cpu-raster:GSK_RENDERER=gl,WEBKIT_SKIA_ENABLE_CPU_RENDERING=1"
    "cairo,gpu-raster:GSK_RENDERER=cairo,WEBKIT_SKIA_ENABLE_CPU_RENDERING=0"
    "cairo,cpu-raster,egl(before):GSK_RENDERER=cairo,GDK_DEBUG=gl-egl,WEBKIT_SKIA_ENABLE_CPU_RENDERING=1"
    "cairo,cpu-raster,glx:GSK_RENDERER=cairo,GDK_DEBUG=gl-glx,WEBKIT_SKIA_ENABLE_CPU_RENDERING=1"
    "cairo,no-compositing,no-gl:GSK_RENDERER=cairo,GDK_DEBUG=gl-disable,WEBKIT_DISABLE_COMPOSITING_MODE=1")
fi

if [ "${ORVO_MEASURE_INSIDE:-}" != 1 ]; then
  measure_outside "$root/scripts/renderer-choice.sh" "$runs" "${settings[@]}"
  exit 0
fi

. "$root/Tests/EndToEnd/page-pixels.sh"
page=$(bundle_of "")
spin=$(bundle_of "spin.html")
list=$(bundle_of "list.html")
frame_seconds=${ORVO_FRAME_SECONDS:-5}
rendering=$(bundle_of "rendering/")
environment() { tr ',' '\n' <<<"${1#*:}" | grep . || true; }
shots="$ORVO_MEASURE_WORK/shots"
mkdir -p "$shots"

# Starts the app of BUNDLE with the settings NAME=value... and waits (at most 60 s) for a
# beacon of KIND after those there were; its pid in $launched, true when the beacon came.
#   launch_until BUNDLE KIND [NAME=value...]
launch_until() {
  local bundle=$1 kind=$2 before
  shift 2
  before=$(beacons "$kind")
  launch_program app "$bundle" "$@"
  await_beacon "$kind" "$before"
}

# The rendering page with the settings given, settled on the screen, in FILE (the theme
# colour set after the load given up to 10 seconds to reach the title bar).
#   shoot FILE [NAME=value...]
shoot() {
  local file=$1 colour=
  shift
  if launch_until "$rendering" drawn "$@"; then
    for _ in $(seq 10); do
      pixels_settled "$file" 10 || true
      colour=$(pixels_title_colour "$file" || true)
      pixels_near "$colour" "224 16 16" && break
    done
  else
    rm -f "$file"
  fi
  stop_app "$launched"
}

# The reference: GTK's GL renderer and the engine's compositing forced.
shoot "$shots/reference.png" GSK_RENDERER=gl WEBKIT_FORCE_COMPOSITING_MODE=1
[ -s "$shots/reference.png" ] || echo "the reference drawing did not come: every setting is reported as not checked"

declare -A right
n=0
for setting in "${settings[@]}"; do
  label=${setting%%:*}
  mapfile -t env_of < <(environment "$setting")
  n=$((n + 1))
  # The warm-up start of each setting also draws the rendering page.
  measure_start app "$page" paint "${env_of[@]}" >/dev/null
  shoot "$shots/$n.png" "${env_of[@]}"
  if [ ! -s "$shots/reference.png" ]; then
    right[$label]="not checked"
  elif [ ! -s "$shots/$n.png" ]; then
    right[$label]="WRONG (the page did not draw)"
  else
    problems=()
    wrong=$(pixels_compare "$shots/$n.png" "$shots/reference.png" | awk '$2 > 40 { printf "%s%s", s, $1; s = "," }' || true)
    [ -z "$wrong" ] || problems+=("cells $wrong")
    colour=$(pixels_title_colour "$shots/$n.png" || true)
    pixels_near "$colour" "224 16 16" || problems+=("title bar ${colour:-not found}, not the theme colour")
    right[$label]=right
    ((${#problems[@]} == 0)) || right[$label]="WRONG ($(printf '%s; ' "${problems[@]}" | sed 's/; $//'))"
  fi
  echo "$label: ${right[$label]}"
done

declare -A load paint pss spin_rate spin_cpu list_rate list_cpu
# The frames of a program of KIND on the turning square (SPIN) and the scrolling list
# (LIST), with the settings NAME=value..., kept under LABEL and said in $frames_said.
#   frames_on_pages LABEL KIND SPIN LIST [NAME=value...]
frames_on_pages() {
  local label=$1 kind=$2 spin_target=$3 list_target=$4 sr sc lr lc
  shift 4
  read -r _ sr sc _ < <(measure_frames "$kind" "$spin_target" "$frame_seconds" "$@")
  read -r _ lr lc _ < <(measure_frames "$kind" "$list_target" "$frame_seconds" "$@")
  [ "$sr" = - ] || spin_rate[$label]+="$sr " spin_cpu[$label]+="$sc "
  [ "$lr" = - ] || list_rate[$label]+="$lr " list_cpu[$label]+="$lc "
  frames_said="square $sr frames/s ($sc ms CPU a frame), list $lr frames/s ($lc ms CPU a frame)"
}
references=(bare bare-header)
[ -n "$(chromium_program)" ] && references+=(chromium)
for run in $(seq "$runs"); do
  for setting in "${settings[@]}"; do
    label=${setting%%:*}
    mapfile -t env_of < <(environment "$setting")
    read -r l p s _ _ < <(measure_start app "$page" paint "${env_of[@]}")
    frames_on_pages "$label" app "$spin" "$list" "${env_of[@]}"
    echo "run $run, $label: load $l ms, paint $p ms, PSS $s KiB, $frames_said"
    [ "$l" != - ] && load[$label]+="$l " paint[$label]+="$p " pss[$label]+="$s "
  done
  for program in "${references[@]}"; do
    frames_on_pages "$program" "$program" "${ORVO_MEASURE_BASE}spin.html" "${ORVO_MEASURE_BASE}list.html"
    echo "run $run, $program: $frames_said"
  done
done

med() { tr ' ' '\n' <<<"${1:-}" | grep . | median; }
med10() { tr ' ' '\n' <<<"${1:-}" | median_tenths; }
summary="renderer choice, median of $runs interleaved runs (pages right; start to load; to first paint; PSS; frames a second on the screen and CPU ms a frame, turning square and scrolling list):"
for setting in "${settings[@]}"; do
  label=${setting%%:*}
  summary+=" $label ${right[$label]}, $(med "${load[$label]:-}") ms, $(med "${paint[$label]:-}") ms, $(med "${pss[$label]:-}") KiB, square $(med10 "${spin_rate[$label]:-}")/s $(med10 "${spin_cpu[$label]:-}") ms, list $(med10 "${list_rate[$label]:-}")/s $(med10 "${list_cpu[$label]:-}") ms;"
done
for program in "${references[@]}"; do
  summary+=" $program: square $(med10 "${spin_rate[$program]:-}")/s $(med10 "${spin_cpu[$program]:-}") ms, list $(med10 "${list_rate[$program]:-}")/s $(med10 "${list_cpu[$program]:-}") ms;"
done
echo "$summary load average $(cut -d' ' -f1-3 /proc/loadavg)"
