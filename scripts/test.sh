#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite twice: a normal g++ build and a clang
# build with address and undefined-behaviour sanitizers, which also builds and runs
# the libFuzzer targets over their seed corpora for a fixed time in all.
#   scripts/test.sh [--two-cores]
# --two-cores (or ORVO_TWO_CORES=1) runs everything on the first two cores with two
# jobs, as a small CI machine would. ORVO_FUZZ_BUDGET is the fuzzing time in seconds
# (default 240), spread over the fuzz targets and the cores there are.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
export LC_ALL=C.UTF-8

if [ "${1:-}" = --two-cores ]; then export ORVO_TWO_CORES=1; fi
if [ "${ORVO_TWO_CORES:-}" = 1 ] && [ "${ORVO_PINNED:-}" != 1 ]; then
  export ORVO_PINNED=1
  exec taskset -c 0,1 bash "$0"
fi
# nproc counts the cores this process may run on, so it is 2 under --two-cores.
jobs=$(nproc)
fuzz_budget=${ORVO_FUZZ_BUDGET:-240}

started=$SECONDS
phase_name=""
phase_start=$SECONDS
timings=()
phase() {
  if [ -n "$phase_name" ]; then
    timings+=("$(printf '%-16s %5d s' "$phase_name" $((SECONDS - phase_start)))")
    echo "== $phase_name took $((SECONDS - phase_start)) s"
  fi
  phase_name=$1
  phase_start=$SECONDS
  [ -z "$phase_name" ] || echo "== $phase_name"
}
summary() {
  phase ""
  echo "== phase times on $jobs cores (load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
  printf '   %s\n' "${timings[@]}"
  echo "   total            $((SECONDS - started)) s"
}

phase "setup"
bash scripts/setup.sh

phase "normal build"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$jobs"

phase "normal tests"
ctest --test-dir build/release -j "$jobs" --output-on-failure
bash scripts/startup-time.sh 5 2>&1 | tail -1 || true  # a measurement: printed, never a failure
bash scripts/frame-rate.sh 1 2 2>&1 | tail -1 || true  # frames on the screen: a measurement too

phase "package"
bash scripts/check-package.sh build/release

phase "sanitizer build"
CC=clang CXX=clang++ cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DORVO_SANITIZE=ON -DORVO_FUZZ=ON -DORVO_BENCHMARKS=OFF >/dev/null
cmake --build build/sanitize -j "$jobs"

phase "sanitizer tests"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/sanitize -j "$jobs" --output-on-failure

shopt -s nullglob
targets=()
for target in build/sanitize/fuzz_*; do
  # The fuzz programs only, not the build's folders of the same prefix.
  [ -f "$target" ] && [ -x "$target" ] && targets+=("$target")
done
# The budget is wall-clock time: each core runs its share of the targets one after another.
fuzz_seconds=1
if ((${#targets[@]})); then
  fuzz_seconds=$((fuzz_budget * jobs / ${#targets[@]}))
  ((fuzz_seconds >= 1)) || fuzz_seconds=1
fi
phase "fuzzing"
echo "${#targets[@]} targets, $fuzz_seconds s each, $jobs at a time"
failed=0
pids=()
names=()
mkdir -p build/fuzz-logs
for target in "${targets[@]}"; do
  name=${target##*/fuzz_}
  corpus="$root/Fuzz/corpus/$name"
  work="build/fuzz-work/$name"
  mkdir -p "$work"
  [ -d "$corpus" ] && cp -r "$corpus/." "$work/" 2>/dev/null || true
  "$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=0 \
    -artifact_prefix="build/fuzz-logs/$name-" "$work" >"build/fuzz-logs/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
  # Keep at most as many fuzzers running as there are cores.
  if ((${#pids[@]} >= jobs)); then
    if ! wait "${pids[0]}"; then echo "fuzz target ${names[0]} failed:"; tail -40 "build/fuzz-logs/${names[0]}.log"; failed=1; fi
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
  fi
done
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then echo "fuzz target ${names[$i]} failed:"; tail -40 "build/fuzz-logs/${names[$i]}.log"; failed=1; fi
done
echo "fuzzing: ${#targets[@]} targets run"
summary
if ((failed)); then
  echo "0 passed, 1 failed: fuzzing found a fault"
  exit 1
fi
