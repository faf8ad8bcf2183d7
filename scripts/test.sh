#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite twice: a normal g++ build and a clang
# build with address and undefined-behaviour sanitizers, which also builds and runs
# the libFuzzer targets briefly over their seed corpora.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
export LC_ALL=C.UTF-8
jobs=$(nproc)
fuzz_seconds=${ORVO_FUZZ_SECONDS:-20}

phase_start=$SECONDS
phase() {
  echo "== $1 (previous phase took $((SECONDS - phase_start)) s)"
  phase_start=$SECONDS
}

phase "setup"
bash scripts/setup.sh

phase "normal build"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$jobs"

phase "normal tests"
ctest --test-dir build/release -j "$jobs" --output-on-failure
bash scripts/startup-time.sh 5 2>&1 | tail -1 || true  # a measurement: printed, never a failure

phase "sanitizer build"
CC=clang CXX=clang++ cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DORVO_SANITIZE=ON -DORVO_FUZZ=ON -DORVO_BENCHMARKS=OFF >/dev/null
cmake --build build/sanitize -j "$jobs"

phase "sanitizer tests"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/sanitize -j "$jobs" --output-on-failure

phase "fuzzing (${fuzz_seconds} s per target)"
shopt -s nullglob
targets=(build/sanitize/fuzz_*)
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
phase "done"
if ((failed)); then
  echo "0 passed, 1 failed: fuzzing found a fault"
  exit 1
fi
