#!/usr/bin/env bash
# A program that includes the interface with another nlohmann-json than the library's (its
# version, or a setting that renames nlohmann's namespace) fails to compile with a sentence
# that says so, instead of failing to link; with the library's own it compiles.
#   json-abi-guard.sh CXX INTERFACE_INCLUDE_DIR
set -euo pipefail
cxx=$1 include=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/orvo-json-abi.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo '#include "Platform/Json.hpp"' > "$work/host.cpp"
sentence="libOrvoRuntime was built with nlohmann-json"
failed=0

compile() { "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -Wshadow -Werror "$@" -I"$include" "$work/host.cpp"; }

if ! compile >"$work/same.log" 2>&1; then
  cat "$work/same.log"
  echo "FAIL: the library's own nlohmann-json is refused"
  failed=1
fi

# Another version: a stand-in for its headers that says it is 3.11.99.
mkdir -p "$work/other/nlohmann"
cat > "$work/other/nlohmann/json_fwd.hpp" <<'HEADER'
#pragma once
#define NLOHMANN_JSON_VERSION_MAJOR 3
#define NLOHMANN_JSON_VERSION_MINOR 11
#define NLOHMANN_JSON_VERSION_PATCH 99
#define JSON_DIAGNOSTICS 0
#define JSON_USE_LEGACY_DISCARDED_VALUE_COMPARISON 0
#define NLOHMANN_JSON_NAMESPACE_NO_VERSION 0
namespace nlohmann { class json; }
HEADER

for other in -DJSON_DIAGNOSTICS=1 -DJSON_USE_LEGACY_DISCARDED_VALUE_COMPARISON=1 \
    -DNLOHMANN_JSON_NAMESPACE_NO_VERSION=1 "-I$work/other"; do
  if compile "$other" >"$work/other.log" 2>&1; then
    echo "FAIL: $other compiles"
    failed=1
  elif ! grep -q "$sentence" "$work/other.log"; then
    cat "$work/other.log"
    echo "FAIL: $other fails without saying why"
    failed=1
  fi
done
exit "$failed"
