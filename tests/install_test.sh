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

begin "cmake --install puts murvo and its manual page in place"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install"
[ -x "$prefix/bin/murvo" ] || fail "no executable bin/murvo"
same "share/man/man1/murvo.1" "$prefix/share/man/man1/murvo.1" "$src/murvo.1"
end

begin "the installed README's links lead to installed files"
links_hold "$prefix/share/doc/murvo"
end

begin "the installed murvo writes the example's page"
read -r -a emulator <<<"${MURVO_EMULATOR:-}"
"${emulator[@]}" "$prefix/bin/murvo" "$src/examples/users.dat" >"$prefix/out" 2>"$prefix/err"
status=$?
[ "$status" = 0 ] || fail "installed murvo ended with status $status"
same_page "page" "$prefix/out" "$src/tests/golden/example.bulletin"
same "banner" "$prefix/err" <(printf '%b' "$BANNER")
end

summary install
