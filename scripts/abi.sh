#!/usr/bin/env bash
# The binary interface of libOrvoRuntime against the released one's record,
# abi/libOrvoRuntime.abi (libabigail's ABI XML: the exported functions and variables and
# the types of the installed headers they use, read from the library's debug information).
#   scripts/abi.sh check [BUILD_DIR]    compares the build's library with the record
#   scripts/abi.sh record [BUILD_DIR]   writes the record from the build's library (at a release)
# BUILD_DIR is a normal build (default build/release): its library has debug information.
#
# check fails when the library drops or changes what the record has (a removed or changed
# function or variable, a changed type of the interface: a member added, a size changed)
# under the record's SONAME. What it only adds (new functions, variables) is reported and
# passes. Under another SONAME every change is allowed and reported: the record is then the
# last release's, to be written anew when the new SONAME is released.
set -euo pipefail
mode=${1:-}
build=$(cd "${2:-build/release}" && pwd)
source=$(cd "$(dirname "$0")/.." && pwd)
record=$source/abi/libOrvoRuntime.abi
suppressions=$source/abi/libOrvoRuntime.suppr
headers=$build/interface/include
library=$(readlink -f "$build/libOrvoRuntime.so")
for tool in abidw abidiff; do
  command -v "$tool" >/dev/null || { echo "abi: $tool is not installed (Debian package abigail-tools)"; exit 1; }
done
readelf -S "$library" | grep -c '\.debug_info' >/dev/null || { echo "abi: $library has no debug information"; exit 1; }

soname_of() { readelf -d "$1" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p'; }
# The library's ABI in FILE: what its exported functions and variables reach, of the types
# the installed headers declare; no paths or lines of this build.
dump() {
  abidw --headers-dir "$headers" --drop-private-types --exported-interfaces-only --suppressions "$suppressions" \
    --no-corpus-path --no-comp-dir-path --no-show-locs --type-id-style hash --out-file "$1" "$library"
}

case $mode in
  record)
    mkdir -p "${record%/*}"
    dump "$record"
    echo "abi: recorded $(soname_of "$library") in ${record#"$source"/} ($(du -k "$record" | cut -f1) KiB)"
    ;;
  check)
    [ -f "$record" ] || { echo "abi: no record at $record (scripts/abi.sh record)"; exit 1; }
    recorded=$(sed -n "s/.*<abi-corpus .*soname='\([^']*\)'.*/\1/p" "$record" | head -1)
    soname=$(soname_of "$library")
    # Both sides as the record is made, so that both leave out the same.
    current=$build/libOrvoRuntime.abi
    dump "$current"
    diff=(abidiff --suppressions "$suppressions" "$record" "$current")
    # Everything, additions included, for the log. abidiff's status is a bit field: 1 an
    # error, 2 a usage error, 4 a change, 8 an incompatible change.
    status=0
    "${diff[@]}" >"$build/abi-report.txt" 2>&1 || status=$?
    if ((status & 3)); then
      cat "$build/abi-report.txt"
      echo "abi: abidiff could not compare the library with the record"
      exit 1
    fi
    if ((status == 0)); then
      echo "abi: $soname as recorded"
      exit 0
    fi
    sed 's/^/  /' "$build/abi-report.txt"
    if [ "$soname" != "$recorded" ]; then
      echo "abi: the SONAME is $soname, the record's $recorded: changes allowed (record the ABI at the release)"
      exit 0
    fi
    # The same without what was added: anything left is a change of what hosts use.
    status=0
    "${diff[@]}" --no-added-syms >"$build/abi-changes.txt" 2>&1 || status=$?
    if ((status & 3)); then
      cat "$build/abi-changes.txt"
      echo "abi: abidiff could not compare the library with the record"
      exit 1
    fi
    if ((status != 0)); then
      echo "abi: $soname changes or drops what the record has, under the same SONAME: make the change"
      echo "     compatible, or raise the SONAME (the project's major version) and its package's name"
      exit 1
    fi
    echo "abi: $soname adds to the record, changes nothing of it"
    ;;
  *)
    echo "usage: scripts/abi.sh check|record [BUILD_DIR]"
    exit 2
    ;;
esac
