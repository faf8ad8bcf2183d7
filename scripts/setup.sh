#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the main command need (only
# those missing). Runs as root on a fresh Debian 12 machine.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache clang libclang-rt-dev lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libicu-dev nlohmann-json3-dev libssl-dev libxml2-dev libcurl4-openssl-dev
  libgtk-4-dev libwebkitgtk-6.0-dev
  xvfb xauth x11-apps x11-utils imagemagick dbus dbus-x11 xdotool libx11-dev
  # The tests' web server and desktop-entry checks; symbols in sanitizer and fuzzer reports
  # (the sanitizers find /usr/bin/llvm-symbolizer on the PATH).
  python3 libglib2.0-bin llvm
  # The Debian packages: dpkg-shlibdeps (dpkg-dev) and file, which cpack uses; lintian and
  # man (for the manual page's warnings), which scripts/check-package.sh runs.
  dpkg-dev file lintian man-db
  # The library's binary interface, compared with the released one's record (abidiff).
  abigail-tools
  # The syntax check of the page scripts.
  nodejs
  # The end-to-end tests on Wayland: a headless compositor (weston 10 on Debian 12).
  weston
  # The end-to-end test of the windows' stacking: a window manager on the virtual display.
  openbox
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup: all packages present"
fi
