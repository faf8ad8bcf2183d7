#!/usr/bin/env bash
# Installs this build into a temporary prefix and builds the example host
# (Examples/host) against that prefix only, twice: as a CMake project with
# find_package(OrvoRuntime), and with a plain compiler command and
# `pkg-config orvo-runtime`. Both programs run and check the answers of every
# component of the library's interface; a symbol they use that the library does not
# export fails the link, and so the test. With g++, every inline function of the
# installed headers is also emitted and linked against the library, so inline code that
# calls something the library keeps hidden fails too, whether the host calls it or not.
# Both builds treat warnings as errors, -Wshadow among them, and include the installed
# headers through a plain -I (as pkg-config gives them; the CMake build is told not to make
# them system headers), so the headers' warnings are the host's.
#   run.sh BUILD_DIR SOURCE_DIR CXX "FLAGS" EXPECT_NO_TOOLKIT(0|1)
set -euo pipefail
build=$1 source=$2 cxx=$3 flags=$4 expect_no_toolkit=$5
strict="-Wall -Wextra -Wshadow -Werror"
work=$(mktemp -d "${TMPDIR:-/tmp}/orvo-example-host.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

step() { echo "== $*"; }
quietly() {  # quietly LOG COMMAND...: runs the command, showing its output only when it fails
  local log=$work/$1.log
  shift
  if ! "$@" >"$log" 2>&1; then cat "$log"; return 1; fi
}

step "install into $prefix"
quietly install cmake --install "$build" --prefix "$prefix"

# The build as a CMake project, and as a plain compiler command through pkg-config, at once.
step "build with find_package(OrvoRuntime) and with pkg-config orvo-runtime"
(
  quietly cmake-configure cmake -S "$source/Examples/host" -B "$work/cmake" -G Ninja -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="-O0 $strict $flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_NO_SYSTEM_FROM_IMPORTED=ON &&
  quietly cmake-build cmake --build "$work/cmake"
) > "$work/cmake.out" 2>&1 &
cmake_build=$!
pc_status=0
(
  pc=$(find "$prefix" -name orvo-runtime.pc -print -quit)
  export PKG_CONFIG_PATH=${pc%/*}
  libdir=$(pkg-config --variable=libdir orvo-runtime)
  # shellcheck disable=SC2046,SC2086  # the flags are words
  quietly pkg-config-build "$cxx" -std=c++20 -O0 $strict $flags "$source/Examples/host/main.cpp" \
    "$source/Examples/host/smartcalc.cpp" -o "$work/host-pkg-config" \
    $(pkg-config --cflags --libs orvo-runtime) "-Wl,-rpath,$libdir"
) || pc_status=$?
cmake_status=0
wait "$cmake_build" || cmake_status=$?
cat "$work/cmake.out"
((cmake_status == 0)) || { echo "the CMake build of the example host failed"; exit 1; }
((pc_status == 0)) || { echo "the pkg-config build of the example host failed"; exit 1; }

if "$cxx" --version | grep -q "Free Software Foundation"; then
  step "link every inline function of the installed headers"
  for header in "$prefix"/include/orvo/*/*.hpp; do echo "#include \"${header#"$prefix"/include/orvo/}\""; done \
    > "$work/inline.cpp"
  libdir=$(dirname "$(find "$prefix" -name libOrvoRuntime.so -print -quit)")
  quietly inline-compile "$cxx" -std=c++20 -O0 -fPIC -fkeep-inline-functions -I"$prefix/include/orvo" \
    $(pkg-config --cflags nlohmann_json) -c "$work/inline.cpp" -o "$work/inline.o"
  # The standard library's own inline functions may name its internals; only the
  # library's names count here.
  if ! "$cxx" -shared -o "$work/inline.so" "$work/inline.o" -L"$libdir" -lOrvoRuntime -Wl,--no-undefined \
      2>"$work/inline-link.log"; then
    if grep "undefined reference" "$work/inline-link.log" | grep -E "OrvoCore|Platform"; then
      echo "inline functions of the interface call what the library does not export"
      exit 1
    fi
  fi
fi

export ORVO_HOST_EXPECT_NO_TOOLKIT=$expect_no_toolkit
step "run the host built with CMake"
"$work/cmake/orvo-example-host"
step "run the host built with pkg-config"
"$work/host-pkg-config"
