#!/usr/bin/env bash
# Makes the release archives with CPack: murvo linked statically for x86-64
# Linux (this machine), i686, arm64 and armhf Linux, and for 64-bit
# Windows, each with its manual page, README, license and examples; and
# SHA256SUMS over them. The five are built at once, each logging to its
# own file.
#
# usage: tools/release.sh OUT_DIR    (from the project's top)
# Wants groff, the cross compilers and MinGW-w64 (see HACKING.md).
set -euo pipefail
out=$(realpath -m "$1")
mkdir -p "$out"
declare -A toolchain=(
  [x86_64]= [i686]=cmake/i686-linux-gnu.cmake [arm64]=cmake/aarch64-linux-gnu.cmake
  [armhf]=cmake/arm-linux-gnueabihf.cmake [windows]=cmake/mingw-w64.cmake
)
targets="x86_64 i686 arm64 armhf windows"

build() {
  local dir=build-release/$1 file=${toolchain[$1]}
  rm -rf "$dir"
  cmake -S . -B "$dir" -DBUILD_TESTING=OFF -DMURVO_WERROR=ON ${file:+-DCMAKE_TOOLCHAIN_FILE="$file"} &&
    cmake --build "$dir" &&
    cmake --build "$dir" --target package
}

mkdir -p build-release
declare -A job=()
for t in $targets; do
  build "$t" >"build-release/$t.log" 2>&1 &
  job[$t]=$!
done
failed=0
for t in $targets; do
  if ! wait "${job[$t]}"; then
    echo "release: the $t archive FAILED; the end of build-release/$t.log:"
    tail -n 20 "build-release/$t.log"
    failed=1
  fi
done
[ "$failed" = 0 ] || exit 1

rm -f "$out"/murvo-* "$out/SHA256SUMS"
cp build-release/*/murvo-*.tar.gz build-release/*/murvo-*.zip "$out"/
(cd "$out" && sha256sum murvo-* >SHA256SUMS)
ls "$out"
