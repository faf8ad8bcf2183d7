# Shared by scripts/startup-time.sh, scripts/renderer-choice.sh and scripts/bridge-flood.sh:
# the build, a temporary home, the pages of Benchmarks/Pages served on loopback with the
# end-to-end test's rendering pages under rendering/ (every request noted with its arrival
# time, scripts/page-server.py), apps installed from there
# with `orvo install`, and a virtual display with a private session bus. Programs run in
# the environment a user has: nothing chooses their renderer or turns accessibility off.
# Measurements print; they never decide pass or fail (machines are noisy).
#   measure_outside SCRIPT ARGS...   (sets up, then runs SCRIPT again on the display)
# On the display: ORVO_MEASURE_WORK, ORVO_MEASURE_BASE (the server's root address) and the
# helpers below.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${ORVO_BUILD:-$root/build/release}
export LC_ALL=C.UTF-8

# Starts the page server and installs ADDRESSES (paths under the server); writes
# "path<TAB>bundle" lines to $work/apps.
measure_outside() {
  local script=$1
  shift
  for need in "$build/orvo" "$build/bare-shell" "$build/bare-bridge" "$build/frame-counter"; do
    [ -x "$need" ] || { echo "measurement skipped: $need is not built (configure with ORVO_BENCHMARKS=ON)"; exit 0; }
  done
  . "$root/Tests/EndToEnd/e2e-common.sh"
  for tool in python3 xvfb-run dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "measurement skipped: $tool is not installed"; exit 0; }
  done
  work=$(mktemp -d /tmp/orvo-measure.XXXXXX)
  server=
  # Chromium's processes may still write to its profile a moment after it was ended.
  trap 'if [ -n "$server" ]; then kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; fi; e2e_remove_work "$work"' EXIT
  export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache" \
    XDG_CONFIG_HOME="$work/home/.config"
  mkdir -p "$HOME"
  : >"$work/server.log"
  mkdir -p "$work/pages"
  cp -r "$root/Benchmarks/Pages/." "$work/pages/"
  cp -r "$root/Tests/EndToEnd/rendering" "$work/pages/rendering"
  python3 -u "$root/scripts/page-server.py" "$work/pages" "$work/server.log" \
    >"$work/server.out" 2>"$work/server.err" &
  server=$!
  local port
  port=$(e2e_server_port "$work/server.out" 2>/dev/null) || { echo "measurement skipped: the page server did not start"; exit 0; }
  base="http://127.0.0.1:$port/"
  : >"$work/apps"
  local path installed
  for path in "${MEASURE_APPS[@]}"; do
    installed=$("$build/orvo" install "$base$path") || { echo "measurement skipped: installing $base$path failed"; exit 0; }
    printf '%s\t%s\n' "$path" "$(sed -n 2p <<<"$installed")" >>"$work/apps"
  done
  # A virtual display has no graphics card: the graphics library falls back to software,
  # as on a machine without one. What the display and the bus print goes to
  # build/measure-helpers.log.
  : >"$build/measure-helpers.log"
  ORVO_MEASURE_INSIDE=1 ORVO_MEASURE_WORK="$work" ORVO_MEASURE_BASE="$base" \
    e2e_quiet_display "$build/measure-helpers.log" bash "$script" "$@"
}

# The bundle installed from PATH.
bundle_of() { awk -F'\t' -v p="$1" '$1 == p { print $2 }' "$ORVO_MEASURE_WORK/apps"; }

# Waits until FILE has a line matching PATTERN, at most SECONDS; true when it came.
wait_for_line() {
  local file=$1 pattern=$2 seconds=$3
  local tries=$((seconds * 50))
  for _ in $(seq "$tries"); do
    grep -q -- "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.02
  done
  return 1
}

# PID and all its descendants.
tree_pids() {
  local pids=("$1") pid children
  while ((${#pids[@]})); do
    pid=${pids[0]}
    pids=("${pids[@]:1}")
    echo "$pid"
    children=$(cat /proc/"$pid"/task/*/children 2>/dev/null || true)
    for child in $children; do pids+=("$child"); done
  done
}

# FIELD of smaps_rollup summed over PID and all its descendants, in KiB.
tree_memory() {
  local field=$1 total=0 kb pid
  for pid in $(tree_pids "$2"); do
    kb=$(awk -v f="$field:" '$1 == f { print $2 }' /proc/"$pid"/smaps_rollup 2>/dev/null || true)
    total=$((total + ${kb:-0}))
  done
  echo "$total"
}

# Proportional set size of PID and all its descendants, in KiB. Pages of the libraries
# count shared with every process that maps them, so it moves with what else runs.
tree_pss() { tree_memory Pss "$1"; }

# Memory the process tree of PID wrote and has to itself (heaps, engine data), in KiB:
# steady whatever else runs.
tree_private() { tree_memory Private_Dirty "$1"; }

# Processor time of PID and all its descendants so far, in clock ticks (user and system).
tree_cpu() {
  local total=0 pid ticks
  for pid in $(tree_pids "$1"); do
    # The fields after the command's name (which may hold spaces): utime is the 12th, stime the 13th.
    ticks=$(sed 's/^.*) //' /proc/"$pid"/stat 2>/dev/null | awk '{ print $12 + $13 }' || true)
    total=$((total + ${ticks:-0}))
  done
  echo "$total"
}

# Ends the process PID (its engine processes follow it).
stop_app() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# The median of the figures given (one a line) that have a tenth, such as frame rates and
# frame times; "-" when there are none.
median_tenths() { grep . | awk '{ printf "%d\n", $1 * 10 }' | median | awk '{ if ($1 == "-") print "-"; else printf "%.1f", $1 / 10 }'; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0 && a ~ /^[0-9]+(\.[0-9]+)?$/) printf "%.2f", a / b; else print "-" }'; }

# The page's beacons (scripts/page-server.py) whose path starts with /beacon?KIND so far.
beacons() { grep -c " /beacon?$1" "$ORVO_MEASURE_WORK/server.log" || true; }

# The chromium found on this machine, or nothing; as root it runs without its sandbox.
chromium_program() { command -v chromium || true; }
chromium_flags() {
  local flags=(--user-data-dir="$ORVO_MEASURE_WORK/chromium" --no-first-run --no-default-browser-check
    --password-store=basic)
  [ "$(id -u)" = 0 ] && flags+=(--no-sandbox)
  printf '%s\n' "${flags[@]}"
}

# Starts a program of KIND on TARGET (see measure_start; "bare-header" is the bare shell
# with GTK's header bar) with the settings NAME=value... in its environment; its pid in
# $launched.
#   launch_program KIND BUNDLE|ADDRESS [NAME=value...]
launch_program() {
  local kind=$1 target=$2
  shift 2
  case $kind in
    app) env "$@" "$target/Contents/MacOS/stub" >/dev/null 2>&1 & ;;
    bare) env "$@" "$build/bare-shell" "$target" >/dev/null 2>&1 & ;;
    bare-header) env "$@" "$build/bare-shell" --header-bar "$target" >/dev/null 2>&1 & ;;
    chromium)
      local flags
      mapfile -t flags < <(chromium_flags)
      # Its temporary folders (one a start) go with the work folder.
      mkdir -p "$ORVO_MEASURE_WORK/tmp"
      env TMPDIR="$ORVO_MEASURE_WORK/tmp" "$@" "$(chromium_program)" "${flags[@]}" --app="$target" >/dev/null 2>&1 &
      ;;
  esac
  launched=$!
}

# Waits (at most 60 s) until more beacons of KIND than BEFORE have come; false when they
# did not.
await_beacon() {
  local kind=$1 before=$2
  for _ in $(seq 3000); do
    (($(beacons "$kind") > before)) && return 0
    sleep 0.02
  done
  return 1
}

# The frames a program puts on the screen while its page moves: the program of KIND
# (see measure_start) is started on TARGET, a page that sends the beacon "moving" once it
# has started to move (Benchmarks/Pages/spin.html, list.html) and keeps moving; from 2 s
# after that beacon, for SECONDS, the changes of a 400 x 400 region near the top left of
# the screen, where the page moves, are counted on the display (frame-counter), and the
# processor time of the program's process tree over the same time is taken. Prints
# "FRAMES PER_SECOND CPU_MS_PER_FRAME CPU_PERCENT", or "- - - -" when the page did not
# start to move or the screen could not be read.
#   measure_frames KIND BUNDLE|ADDRESS SECONDS [NAME=value...]
measure_frames() {
  local kind=$1 target=$2 seconds=$3 before counted cpu_before cpu_after
  shift 3
  before=$(beacons moving)
  launch_program "$kind" "$target" "$@"
  if ! await_beacon moving "$before"; then
    stop_app "$launched"
    echo "- - - -"
    return
  fi
  sleep 2
  cpu_before=$(tree_cpu "$launched")
  counted=$("$build/frame-counter" 0 100 400 400 "$seconds" 2>/dev/null || true)
  cpu_after=$(tree_cpu "$launched")
  stop_app "$launched"
  [ -n "$counted" ] || { echo "- - - -"; return; }
  awk -v c="$counted" -v a="$cpu_before" -v b="$cpu_after" -v t="$(getconf CLK_TCK)" 'BEGIN {
    split(c, f, " "); frames = f[1]; span = (f[2] > 0) ? f[2] : 1; cpu = (b - a) * 1000 / t
    per = (frames > 0) ? sprintf("%.1f", cpu / frames) : "-"
    printf "%d %.1f %s %d\n", frames, frames / span, per, cpu / span / 10 + 0.5 }'
}

# One start of a program on the page at ADDRESS: KIND is "app" (the installed app whose
# bundle is BUNDLE, its start address the page), "bare" (the bare shell) or "chromium"
# (its app mode). Further arguments are NAME=value settings for its environment. Waits
# for the page's beacon of KIND_OF_BEACON (at most 60 s) and prints
# "START_TO_LOAD START_TO_BEACON PSS PRIVATE QUERY": milliseconds from the start to the
# page's load event and to the beacon's arrival, KiB of the process tree a second after
# it, and the beacon's query; "- - - - -" when no beacon came.
#   measure_start KIND BUNDLE|ADDRESS BEACON [NAME=value...]
measure_start() {
  local kind=$1 target=$2 beacon=$3 before started pid line arrived query since pss private
  shift 3
  before=$(beacons "$beacon")
  started=$(date +%s.%N)
  launch_program "$kind" "$target" "$@"
  pid=$launched
  if ! await_beacon "$beacon" "$before"; then
    stop_app "$pid"
    echo "- - - - -"
    return
  fi
  line=$(grep " /beacon?$beacon" "$ORVO_MEASURE_WORK/server.log" | sed -n "$((before + 1))p")
  arrived=${line%% *}
  query=${line##*\?}
  since=$(tr '&' '\n' <<<"$query" | sed -n 's/^sinceLoad=//p')
  # The tree has settled a second after the page showed.
  sleep 1
  pss=$(tree_pss "$pid")
  private=$(tree_private "$pid")
  stop_app "$pid"
  awk -v a="$started" -v b="$arrived" -v s="${since:-0}" -v p="$pss" -v v="$private" -v q="$query" \
    'BEGIN { printf "%d %d %s %s %s\n", (b - a) * 1000 - s, (b - a) * 1000, p, v, q }'
}
