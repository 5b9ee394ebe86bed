#!/usr/bin/env bash
# Installs into a temporary prefix and runs the installed murvo on the example.
#
# usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -u
# shellcheck source=pagelib.sh
. "$(dirname "$0")/pagelib.sh"
cmake=$1 build=$2 src=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
[ -x "$prefix/bin/murvo" ] || fail "no executable bin/murvo"
cmp -s "$prefix/share/man/man1/murvo.1" "$src/murvo.1" || fail "share/man/man1/murvo.1 missing or not the source's"

"$prefix/bin/murvo" "$src/examples/users.dat" >"$prefix/out" 2>"$prefix/err"
status=$?
[ "$status" = 0 ] || fail "installed murvo ended with status $status"
fix_stamp "$prefix/out" >"$prefix/fixed"
cmp -s "$prefix/fixed" "$src/tests/golden/example.bulletin" || fail "installed murvo wrote another page"
printf 'MURVO v0.89u - by the murvo authors.\r\n' | cmp -s - "$prefix/err" || fail "banner differs"

if [ "$failed" = 0 ]; then echo "install: 1 passed, 0 failed"; else echo "install: 0 passed, 1 failed"; fi
exit "$failed"
