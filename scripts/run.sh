#!/usr/bin/env bash
# Sets up and builds the library, the stub and the host stand-in.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C.UTF-8
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)"
echo "built: $(ls build/release/libOrvoRuntime.so)"
