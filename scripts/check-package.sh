#!/usr/bin/env bash
# Makes the Debian packages of a build (cpack) and checks them without installing them:
# each package's control fields and files, the library's SONAME and its binary interface
# against the released one's record (scripts/abi.sh), stripping and hardening, no private
# headers or debug files, the host folder of 1.0.0 that old apps name, lintian on every
# package (no error, no warning that is not overridden with its reason), and a downstream
# packager's path: the example host (Examples/host) built against the unpacked library
# and development packages, whose dependencies dpkg-shlibdeps finds in the library package.
#   scripts/check-package.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
build=$(cd "${1:-build/release}" && pwd)
source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/orvo-check-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "package: $*"; failed=1; }
quietly() {  # quietly LOG COMMAND...: runs the command, showing its output only when it fails
  local log=$work/$1.log
  shift
  if ! "$@" >"$log" 2>&1; then cat "$log"; return 1; fi
}

rm -rf "$build/deb"
(cd "$build" && quietly cpack cpack -G DEB)
arch=$(dpkg --print-architecture)
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=/usr/lib/$triplet
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
major=${version%%.*}
json=$(sed -n 's/^Requires: nlohmann_json = //p' "$build/package/orvo-runtime.pc.in")
library_package=liborvoruntime$major
packages=("$library_package" liborvoruntime-dev orvo-runtime)
declare -A deb
hardened=()
for package in "${packages[@]}"; do
  found=("$build/deb/${package}_$version-"*"_$arch.deb")
  deb[$package]=${found[0]}
  if [ ! -f "${deb[$package]}" ]; then
    echo "package: cpack made no $package ($(ls "$build/deb"))"
    exit 1
  fi
done
debian_version=$(dpkg-deb -f "${deb[$library_package]}" Version)

# ---------------------------------------------------------------- each package
field() { dpkg-deb -f "${deb[$1]}" "$2"; }
has() {  # has PACKAGE FIELD ENTRY...: the field lists each entry (a pattern)
  local package=$1 name=$2 value
  value=", $(field "$package" "$name" | tr -d '\n'),"
  shift 2
  for entry in "$@"; do
    # shellcheck disable=SC2053  # a pattern
    [[ $value == *", "$entry,* || $value == *", "$entry\ \(* ]] || fail "$package: $name lacks $entry ($value)"
  done
}
for package in "${packages[@]}"; do
  file=${deb[$package]}
  echo "package: ${file##*/} ($(du -k "$file" | cut -f1) KiB)"
  dpkg-deb -f "$file" Package Version Architecture Installed-Size Depends Recommends Suggests Breaks Replaces \
    | sed 's/^/  /'
  [ "$(field "$package" Package)" = "$package" ] || fail "$package: wrong Package field"
  [ "$(field "$package" Version)" = "$debian_version" ] || fail "$package: not the version of the others"
  [ "$(field "$package" Architecture)" = "$arch" ] || fail "$package: wrong architecture"
  [ "$(field "$package" Description | wc -l)" -ge 3 ] || fail "$package: no extended description"
  mkdir -p "$work/$package"
  dpkg-deb -R "$file" "$work/$package"
  # Every file, with its size and, for a link, its target.
  (cd "$work/$package" && find . -mindepth 1 -path ./DEBIAN -prune -o -printf '%y %s /%P %l\n') \
    | sed 's| $||' | sort -k3 > "$work/$package.files"
  # Installed-Size as dpkg-gencontrol counts it: files and links their size in KiB, rounded
  # up, other entries 1, and the package's root 1.
  size=$(awk '{ total += ($1 == "f" || $1 == "l") ? int(($2 + 1023) / 1024) : 1 } END { print total + 1 }' \
    "$work/$package.files")
  [ "$(field "$package" Installed-Size)" = "$size" ] ||
    fail "$package: Installed-Size is $(field "$package" Installed-Size), the files take $size KiB"
  for doc in copyright changelog.Debian.gz; do
    grep -q "^f [0-9]* /usr/share/doc/$package/$doc$" "$work/$package.files" || fail "$package: lacks $doc"
  done
  gzip -cd "$work/$package/usr/share/doc/$package/changelog.Debian.gz" | head -1 | grep -qF "($debian_version)" ||
    fail "$package: the changelog's last entry is not $debian_version"
  if grep '\.debug$' "$work/$package.files"; then fail "$package: carries debug information files"; fi
  if awk '$1 == "l" && $4 ~ /^\//' "$work/$package.files" | grep .; then fail "$package: carries absolute links"; fi
  for script in preinst postinst prerm postrm; do
    if [ -e "$work/$package/DEBIAN/$script" ]; then fail "$package: has a $script script"; fi
  done
  if dpkg-deb -c "$file" | awk '$2 != "root/root"' | grep .; then fail "$package: holds entries not root's"; fi
  if find "$work/$package" -path "$work/$package/DEBIAN" -prune -o -perm /022 ! -type l -print | grep .; then
    fail "$package: holds entries others than root may write"
  fi
  while read -r elf; do
    name=${elf#"$work/$package"}
    if readelf -S "$elf" | grep -q '\.debug_info'; then fail "$package: $name is not stripped"; fi
    # Debian's default hardening (dpkg-buildflags): read-only relocations, a stack
    # protector, fortified functions (their checked forms, __*_chk, imported from libc);
    # and every symbol bound at start-up (-z now), so that all relocations are read-only.
    readelf -lW "$elf" | grep -c GNU_RELRO >/dev/null || fail "$package: $name has no RELRO segment"
    readelf -dW "$elf" | grep -c '(FLAGS).*BIND_NOW' >/dev/null || fail "$package: $name is not bound at start-up"
    imports=$(readelf --dyn-syms -W "$elf" | awk '$7 == "UND" { print $8 }')
    grep -q '^__stack_chk_fail\(@\|$\)' <<<"$imports" || fail "$package: $name has no stack protector"
    checked=$(grep '^__[a-z0-9_]*_chk\(@\|$\)' <<<"$imports" | grep -v '^__stack_chk_fail' || true)
    [ -n "$checked" ] || fail "$package: $name calls no fortified function"
    hardened+=("$name")
  done < <(find "$work/$package" -type f -exec sh -c 'head -c4 "$1" | grep -q "^.ELF"' _ {} \; -print)
done
echo "package: hardened (RELRO, BIND_NOW, stack protector, fortified functions): ${hardened[*]}"

paths() { awk '{ print $3 }' "$work/$1.files"; }
expect_files() {  # expect_files PACKAGE PATH...: the package holds these paths
  local package=$1
  shift
  for path in "$@"; do
    paths "$package" | grep -qxF "$path" || fail "$package: lacks $path"
  done
}
documents() { grep -v "^/usr/share/doc/$1\(/\|$\)\|^/usr/share/lintian\(/\|$\)\|^/usr\(/share\(/doc\)\?\)\?$"; }

# The library: the library alone, what it links and loads, its SONAME, shlibs and trigger.
expect_files "$library_package" "$libdir/libOrvoRuntime.so.$major" "$libdir/libOrvoRuntime.so.${version}"
others=$(paths "$library_package" | documents "$library_package" |
  grep -vxF -e /usr/lib -e "$libdir" -e "$libdir/libOrvoRuntime.so.$major" -e "$libdir/libOrvoRuntime.so.$version" || true)
[ -z "$others" ] || fail "$library_package: holds more than the library: $others"
has "$library_package" Depends libc6 'libstdc++6' 'libicu[0-9]*' libxml2 libssl3
# libcurl only for the runtime's fetches, which run with the apps' package (it depends on it).
has "$library_package" Suggests libcurl4
[ -z "$(field "$library_package" Recommends)" ] || fail "$library_package: recommends $(field "$library_package" Recommends)"
library=$work/$library_package$libdir/libOrvoRuntime.so.$version
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "libOrvoRuntime.so.$major" ] || fail "SONAME is '$soname'"
[ "$(cat "$work/$library_package/DEBIAN/shlibs")" = "libOrvoRuntime $major $library_package (>= $version)" ] ||
  fail "$library_package: shlibs is '$(cat "$work/$library_package/DEBIAN/shlibs")'"
grep -qx 'activate-noawait ldconfig' "$work/$library_package/DEBIAN/triggers" ||
  fail "$library_package: no ldconfig trigger"

# The development files: headers, link, CMake package and pkg-config module, the same
# library and exactly the nlohmann-json the library was built with.
dev=liborvoruntime-dev
expect_files $dev "$libdir/libOrvoRuntime.so" /usr/include/orvo/OrvoCore/AppModel.hpp \
  /usr/include/orvo/Platform/Url.hpp "$libdir/cmake/OrvoRuntime/OrvoRuntimeConfig.cmake" \
  "$libdir/cmake/OrvoRuntime/OrvoRuntimeConfigVersion.cmake" "$libdir/cmake/OrvoRuntime/OrvoRuntimeTargets.cmake" \
  "$libdir/pkgconfig/orvo-runtime.pc"
paths $dev | grep '^/usr/include/orvo/OrvoRuntime/' && fail "$dev: carries the runtime's private headers"
paths $dev | grep -v "^/usr/include\|^$libdir/\(libOrvoRuntime.so\|cmake\|pkgconfig\)\|^$libdir$\|^/usr/lib$" |
  documents $dev && fail "$dev: holds other files"
json_next=${json%.*}.$((${json##*.} + 1))
has $dev Depends "$library_package (= $debian_version)" "nlohmann-json3-dev (>= $json)" \
  "nlohmann-json3-dev (<< $json_next~)"
pc=$work/$dev$libdir/pkgconfig/orvo-runtime.pc
grep -qx "Requires: nlohmann_json = $json" "$pc" || fail "$dev: the .pc does not require nlohmann_json = $json"
grep -qx "prefix=/usr" "$pc" || fail "$dev: the .pc's prefix is not /usr"
[ "$(PKG_CONFIG_PATH=${pc%/*} pkg-config --variable=libdir orvo-runtime)" = "$libdir" ] ||
  fail "$dev: the .pc's libdir is not $libdir"
grep -qx "find_dependency(nlohmann_json $json EXACT)" "$work/$dev$libdir/cmake/OrvoRuntime/OrvoRuntimeConfig.cmake" ||
  fail "$dev: the CMake package does not require nlohmann_json $json exactly"
# What a host installs brings no toolkit: not in the library's or these dependencies.
for package in "$library_package" $dev; do
  field "$package" Depends | grep -Ei 'gtk|webkit|mesa|libgl|libegl|libx11|libxcb|wayland|gstreamer' &&
    fail "$package: a host would get the toolkit"
done
readelf -d "$library" | grep NEEDED | grep -Ei 'gtk|webkit|soup|glib|gio|X11|xcb|wayland' &&
  fail "the library links the toolkit"

# What the apps need: module, host folder, orvo and its manual page; the library of the same
# version; links that resolve among the packages' files.
apps=orvo-runtime
host=$libdir/orvo/Orvo.app/Contents
expect_files $apps "$libdir/orvo-runtime/OrvoDesktop.so" "$host/Info.plist" "$host/Resources/OrvoStub" \
  "$host/MacOS/orvo" "$host/Frameworks/libOrvoRuntime.dylib" "$host/Frameworks/orvo-runtime" /usr/bin/orvo \
  /usr/share/man/man1/orvo.1.gz
has $apps Depends "$library_package (= $debian_version)" 'libgtk-4-1*' 'libwebkitgtk-6.0-4*' libcurl4
mkdir -p "$work/all"
for package in "${packages[@]}"; do cp -a "$work/$package/usr" "$work/all/"; done
while read -r _ _ path target; do
  [ -e "$work/all$path" ] || fail "$apps: the link $path -> $target resolves to nothing"
done < <(grep '^l' "$work/$apps.files")
# The host folder of orvo-runtime 1.0.0, which the apps it installed name: real folders,
# as 1.0.0 made them, of links to the host folder's files, the library and its module.
old_host=/usr/lib/orvo/Orvo.app/Contents
for entry in Info.plist Frameworks/libOrvoRuntime.dylib Frameworks/orvo-runtime Resources/OrvoStub MacOS/orvo; do
  grep -q "^l [0-9]* $old_host/$entry " "$work/$apps.files" || fail "$apps: $old_host/$entry is not a link"
  [ "$(readlink -f "$work/all$old_host/$entry")" = "$(readlink -f "$work/all$host/$entry")" ] ||
    fail "$apps: $old_host/$entry is not the host folder's $entry"
done
for folder in /usr/lib/orvo /usr/lib/orvo/Orvo.app "$old_host" "$old_host/Frameworks" "$old_host/Resources" "$old_host/MacOS"; do
  grep -q "^d [0-9]* $folder$" "$work/$apps.files" || fail "$apps: $folder is not a folder"
done
# An app installed by 1.0.0 opens through it: a bundle whose Info.plist names the old host
# folder, run with the packages' files over /usr in a mount namespace of its own (as root,
# where one can be made), on the headless platform.
if [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
  old_app=$work/old-app
  mkdir -p "$old_app/home"
  cp -a "$source/Examples/hello" "$old_app/hello"
  cat >"$old_app/open.sh" <<'SCRIPT'
set -eu
mount -t overlay overlay -o "lowerdir=$1:/usr" /usr
export HOME=$2/home XDG_DATA_HOME=$2/home/.local/share ORVO_HEADLESS=1 ORVO_HEADLESS_JOURNAL=$2/journal.txt
installed=$(/usr/bin/orvo install-package "$2/hello")
id=$(echo "$installed" | sed -n 1p)
plist=$(echo "$installed" | sed -n 2p)/Contents/Info.plist
# The bundle as 1.0.0 wrote it: its host folder is the old one.
grep -q "<string>$3</string>" "$plist"
sed -i "s|<string>$3</string>|<string>/usr/lib/orvo/Orvo.app</string>|" "$plist"
/usr/bin/orvo open "$id"
SCRIPT
  if ! unshare -m bash "$old_app/open.sh" "$work/all/usr" "$old_app" "$libdir/orvo/Orvo.app" >"$work/old-app.log" 2>&1 ||
    ! grep -q "webview.served orvo-app://app/index.html" "$old_app/journal.txt" 2>/dev/null; then
    cat "$work/old-app.log"
    fail "$apps: an app whose bundle names $old_host does not open"
  else
    echo "package: an app whose bundle names the host folder of 1.0.0 opens"
  fi
else
  echo "package: an app of 1.0.0 is not opened (needs root and a mount namespace)"
fi
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$work/$apps/usr/share/man/man1/orvo.1.gz" 2>&1 >/dev/null |
  grep . && fail "$apps: the manual page has warnings"

# ---------------------------------------------------------------- the binary interface
# The library's (from the build, with its debug information) against the released record.
echo "package: the binary interface"
bash "$source/scripts/abi.sh" check "$build" 2>&1 | sed 's/^/  /'
((PIPESTATUS[0] == 0)) || fail "the library's binary interface changes what the record has"

# ---------------------------------------------------------------- lintian
echo "package: lintian"
lintian_status=0
lintian --fail-on error,warning "${deb[@]}" >"$work/lintian.log" 2>&1 || lintian_status=$?
grep -v "root privileges" "$work/lintian.log" | sed 's/^/  /' || true
((lintian_status == 0)) || fail "lintian finds errors or warnings not overridden"

# ---------------------------------------------------------------- a downstream packager
# The example host built with CMake against the unpacked library and development packages,
# installed as its package would be, and dpkg-shlibdeps run on it with the library
# package's folder (its DEBIAN/shlibs): its Depends must name the library package.
echo "package: the example host against the packages"
mkdir -p "$work/root"
for package in "$library_package" $dev; do dpkg-deb -x "${deb[$package]}" "$work/root"; done
quietly host-configure cmake -S "$source/Examples/host" -B "$work/host" -G Ninja -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_CXX_FLAGS=-O0 -DCMAKE_PREFIX_PATH="$work/root/usr" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
quietly host-build cmake --build "$work/host"
ORVO_HOST_EXPECT_NO_TOOLKIT=1 quietly host-run "$work/host/orvo-example-host"
DESTDIR=$work/host-package quietly host-install cmake --install "$work/host" --prefix /usr
mkdir -p "$work/shlibdeps/debian"
touch "$work/shlibdeps/debian/control"
host_depends=$(cd "$work/shlibdeps" &&
  dpkg-shlibdeps -S"$work/$library_package" -O "$work/host-package/usr/bin/orvo-example-host" 2>"$work/shlibdeps.log" |
  sed -n 's/^shlibs:Depends=//p') || { cat "$work/shlibdeps.log"; host_depends=""; }
echo "  Depends: $host_depends"
[[ ", $host_depends," == *", $library_package (>= $version),"* ]] ||
  fail "dpkg-shlibdeps does not resolve the example host to $library_package (>= $version)"

((failed == 0)) && echo "package: checked"
exit "$failed"
