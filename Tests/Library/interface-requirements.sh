#!/usr/bin/env bash
# A program compiled in a way the library cannot serve (before C++20, or with libstdc++'s
# old string ABI) stops at the first header of the interface it includes, whichever that
# is: the first error is the library's sentence, from Platform/Export.hpp, and nothing
# after it is compiled (no error from another line or header follows, only the stop, which
# says that it is no missing header).
#   interface-requirements.sh CXX INTERFACE_INCLUDE_DIR
set -euo pipefail
cxx=$1 include=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/orvo-interface-requirements.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0

# case name, compiler flags, the sentence
cases=(
  "no C++20|-std=c++17|libOrvoRuntime's interface is C++20: compile with -std=c++20"
  "old string ABI|-std=c++20 -D_GLIBCXX_USE_CXX11_ABI=0|libOrvoRuntime is built with libstdc++'s C++11 ABI"
)
headers=$(cd "$include" && find . -name '*.hpp' | sed 's|^\./||' | sort)
[ -n "$headers" ] || { echo "FAIL: no headers in $include"; exit 1; }
for case in "${cases[@]}"; do
  IFS='|' read -r name flags sentence <<<"$case"
  for header in $headers; do
    printf '#include "%s"\nint main() { return 0; }\n' "$header" >"$work/host.cpp"
    # shellcheck disable=SC2086  # the flags are words
    if "$cxx" $flags -fsyntax-only -I"$include" "$work/host.cpp" >"$work/out.log" 2>&1; then
      echo "FAIL: $name: a host including $header compiles"
      failed=1
      continue
    fi
    errors=$(grep -E '^[^ ].*:[0-9]+:[0-9]+: (fatal )?error: ' "$work/out.log" || true)
    first=$(head -1 <<<"$errors")
    # The sentence, from the export header, then only the stop (an include not found).
    if [[ $first != *Platform/Export.hpp:*"$sentence"* ]] ||
      [ "$(sed 1d <<<"$errors" | grep -vc 'Platform/Export.hpp:.*fatal error: .*orvo: compilation stops at the error above, no header is missing')" != 0 ]; then
      echo "FAIL: $name: a host including $header does not stop at the library's sentence:"
      cat "$work/out.log"
      failed=1
    fi
  done
done
((failed == 0)) && echo "every header of $include stops each host with its sentence ($cxx)"
exit "$failed"
