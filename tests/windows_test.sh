#!/usr/bin/env bash
# Runs the Windows build under Wine and checks that it writes the very bytes
# the Linux build writes: the page, the messages and the statuses.
#
# usage: windows_test.sh MURVO_EXE LINUX_MURVO GENUSERS EXAMPLES_DIR
# Wine's prefix is $WINEPREFIX, by default ~/.cache/murvo-wine; its first
# start makes it and takes a while.
set -u
# shellcheck source=pagelib.sh
. "$(dirname "$0")/pagelib.sh"
exe=$(realpath "$1") linux=$(realpath "$2") genusers=$(realpath "$3") examples=$(realpath "$4")
wine=${MURVO_WINE:-/usr/lib/wine/wine64}
unset TZ # the Windows runtime reads TZ in a form of its own; use the system's zone
export WINEPREFIX=${WINEPREFIX:-$HOME/.cache/murvo-wine} WINEDEBUG=-all
# No .NET or HTML engine wanted: the first start then asks nothing.
export WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
passed=0 failed=0 case_name=

fail() { echo "FAIL: $case_name: $*"; failed=$((failed + 1)); }
same() {
  if ! cmp -s "$2" "$3"; then
    fail "$1 differs (- Linux, + Windows)"
    diff <(visible "$3") <(visible "$2") | head -6 | sed 's/^/    /'
  fi
}
STAMP=$'^     Last updated (Sun|Mon|Tue|Wed|Thu|Fri|Sat) [0-3][0-9]\\.[01][0-9]\\.[0-9]{4}, [0-2][0-9]:[0-5][0-9]\\.\r$'

# win ARGS...: the Windows build, its output in win.out and win.err.
win() { "$wine" "$exe" "$@" >win.out 2>win.err; status=$?; }
begin() { case_name=$1; before=$failed; }
end() { [ "$failed" = "$before" ] && passed=$((passed + 1)); }

mkdir -p "$WINEPREFIX"
"$wine" "$exe" >/dev/null 2>&1 # the first start makes the prefix

mkdir corpus && "$genusers" corpus corpus
cp "$examples/users.dat" users.dat
"$linux" users.dat >linux.out 2>linux.err
printf 'MURVO v0.89u - by the murvo authors.\r\n' >banner

begin "example to standard output, stamped with the local time"
a=$(LC_ALL=C date +'%a %d.%m.%Y, %H:%M.')
win users.dat
z=$(LC_ALL=C date +'%a %d.%m.%Y, %H:%M.')
line=$(sed -n 3p win.out | tr -d '\r')
[ "$line" = "     Last updated $a" ] || [ "$line" = "     Last updated $z" ] ||
  fail "'$line', expected '     Last updated $a'"
[ "$status" = 0 ] || fail "status $status"
same "error stream" win.err linux.err
same "page" <(fix_stamp win.out) <(fix_stamp linux.out)
grep -Eq "$STAMP" win.out || fail "no timestamp line of the right form: $(sed -n 3p win.out | visible /dev/stdin)"
end

begin "example to a bulletin file"
win users.dat b.txt
[ "$status" = 0 ] || fail "status $status"
[ -s win.out ] && fail "standard output is not empty"
same "error stream" win.err banner
same "bulletin file" <(fix_stamp b.txt) <(fix_stamp linux.out)
end

begin "an existing, longer bulletin file is cut and replaced"
head -c 20000 /dev/urandom >b.txt
win users.dat b.txt
[ "$status" = 0 ] || fail "status $status"
same "bulletin file" <(fix_stamp b.txt) <(fix_stamp linux.out)
end

begin "names with LF, ESC and high bytes"
"$linux" corpus/odd-names >odd.out 2>/dev/null
win corpus/odd-names
[ "$status" = 0 ] || fail "status $status"
same "page" <(fix_stamp win.out) <(fix_stamp odd.out)
end

begin "usage"
win
[ "$status" = 1 ] || fail "status $status, expected 1"
printf 'Usage: %s [userfile] [bulletinfile]\r\nif [bulletinfile] is not specified, stdout will be used instead\r\n' \
  "$(head -c 200 win.err | sed -n 's/^Usage: \(.*\) \[userfile\] \[bulletinfile\]\r$/\1/p')" >want.err
grep -q '^Usage: .' win.err || fail "no usage line"
same "error stream" win.err want.err
end

begin "missing user file"
win nosuch.dat b2.txt
[ "$status" = 2 ] || fail "status $status, expected 2"
printf "Couldn't open file nosuch.dat for binary read!" >want.err
same "error stream" win.err want.err
[ -e b2.txt ] && fail "the bulletin file was created"
end

echo "windows: $passed passed, $failed failed"
[ "$failed" = 0 ]
