#!/usr/bin/env bash
# cmake --install of the build into a scratch prefix, then a small program outside the tree
# built against the installed package twice, through find_package(faxpage) and through
# pkg-config's faxpage.pc, and run on a sample file it writes and reads back; and, where the
# faxpage-io library is installed, a program that exports that file's pages as a PDF through
# it, built the same two ways (find_package(faxpage-io), faxpage-io.pc).
# Usage: package_test.sh BUILD_DIR CXX CXX_FLAGS LINKER_FLAGS
set -euo pipefail
build=$1 cxx=$2 cxxflags=$3 ldflags=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/faxpage-package-XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "package_test: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null

expected="page 1: 1728 x 200, Group 4, 204 x 196 dpi
page 2: 1728 x 200, Group 3, 204 x 98 dpi
2 pages"

cmake -S "$here/consumer" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null || fail "find_package(faxpage) failed"
cmake --build "$work/build" >/dev/null || fail "building against faxpage::faxpage failed"
got=$("$work/build/list_pages" "$work/sample.fax" --make) || fail "the program failed"
[[ $got == "$expected" ]] || fail "the CMake-built program printed: $got"

# shellcheck disable=SC2086,SC2046
"$cxx" $cxxflags "$here/consumer/list_pages.cpp" -o "$work/list_pages_pc" $ldflags \
  $(PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" pkg-config --cflags --libs faxpage) ||
  fail "building with pkg-config failed"
got=$("$work/list_pages_pc" "$work/sample.fax") || fail "the pkg-config program failed"
[[ $got == "$expected" ]] || fail "the pkg-config-built program printed: $got"

if [[ -f $work/prefix/lib/pkgconfig/faxpage-io.pc ]]; then
  cmake -S "$here/io_consumer" -B "$work/io-build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null || fail "find_package(faxpage-io) failed"
  cmake --build "$work/io-build" >/dev/null || fail "building against faxpage::io failed"
  got=$("$work/io-build/export_pages" "$work/sample.fax" "$work/sample.pdf") ||
    fail "the faxpage-io program failed"
  [[ $got == "2 pages written" ]] || fail "the faxpage-io program printed: $got"
  [[ $(head -c 5 "$work/sample.pdf") == "%PDF-" ]] || fail "the faxpage-io program wrote no PDF"
  # shellcheck disable=SC2086,SC2046
  "$cxx" $cxxflags "$here/io_consumer/export_pages.cpp" -o "$work/export_pages_pc" $ldflags \
    $(PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" pkg-config --cflags --libs faxpage-io) ||
    fail "building with pkg-config faxpage-io failed"
  got=$("$work/export_pages_pc" "$work/sample.fax" "$work/sample-%d.tif") ||
    fail "the pkg-config faxpage-io program failed"
  [[ $got == "2 pages written" && -f $work/sample-2.tif ]] ||
    fail "the pkg-config faxpage-io program printed: $got"
fi
echo "package_test: ok"
