#!/usr/bin/env bash
# Makes the Debian package of a build (cpack) and checks it without installing it: its
# control fields (name, version, architecture, the libraries it depends on), the files
# a host and a user need, the library's SONAME, and that it carries no debug information.
#   scripts/check-package.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
build=${1:-build/release}
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/deb/orvo-runtime_*.deb | head -1)
echo "package: $deb ($(du -h "$deb" | cut -f1))"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "package: $*"; failed=1; }

dpkg-deb -f "$deb" > "$work/control"
sed 's/^/  /' "$work/control"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = orvo-runtime ] || fail "package name is not orvo-runtime"
[[ "$(field Version)" =~ ^[0-9]+\.[0-9]+\.[0-9]+ ]] || fail "no version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "wrong architecture"
depends=$(field Depends)
for needed in libc6 'libstdc++6' 'libicu[0-9]*' libxml2 libcurl4 libssl3 nlohmann-json3-dev; do
  # shellcheck disable=SC2053  # a pattern
  [[ ", $depends" == *", "$needed* ]] || fail "Depends lacks $needed"
done

dpkg-deb -c "$deb" | awk '{print $6 ($7 ? " " $7 " " $8 : "")}' | sed 's|^\./|/|' > "$work/files"
for path in /usr/lib/libOrvoRuntime.so /usr/lib/libOrvoRuntime.so.1 /usr/include/orvo/OrvoCore/AppModel.hpp \
  /usr/include/orvo/Platform/Url.hpp /usr/lib/cmake/OrvoRuntime/OrvoRuntimeConfig.cmake \
  /usr/lib/cmake/OrvoRuntime/OrvoRuntimeConfigVersion.cmake /usr/lib/pkgconfig/orvo-runtime.pc \
  /usr/lib/orvo/Orvo.app/Contents/Info.plist /usr/lib/orvo/Orvo.app/Contents/Resources/OrvoStub \
  /usr/lib/orvo/Orvo.app/Contents/MacOS/orvo /usr/lib/orvo/Orvo.app/Contents/Frameworks/libOrvoRuntime.dylib \
  /usr/bin/orvo; do
  grep -q "^$path\( \|$\)" "$work/files" || fail "missing $path"
done
grep -q '\.debug$' "$work/files" && fail "carries debug information files"
grep -q '^/usr/include/orvo/OrvoRuntime/' "$work/files" && fail "carries the runtime's private headers"

dpkg-deb -x "$deb" "$work/root"
library=$(readlink -f "$work/root/usr/lib/libOrvoRuntime.so")
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libOrvoRuntime.so.1 ] || fail "SONAME is '$soname'"
readelf -S "$library" | grep -q '\.debug_info' && fail "the library is not stripped"
((failed == 0)) && echo "package: checked"
exit "$failed"
