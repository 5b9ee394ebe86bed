#!/usr/bin/env bash
# The helpers the shell tests share, tried on small scripts of cases made
# here: the case filter MURVO_CASE, and a failing set-up.
#
# usage: pagelib_test.sh
set -u
here=$(cd "$(dirname "$0")" && pwd)
filter=${MURVO_CASE:-}
unset MURVO_CASE # the filter is this script's to set, for the scripts it makes
# shellcheck source=pagelib.sh
. "$here/pagelib.sh"
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT

# cases.sh: four cases, each saying it ran; the second's loops have tests
# that would hold true for ever if passed over as they are; the third fails.
cat >"$top/cases.sh" <<EOF
. "$here/pagelib.sh"
begin "one"; echo "ran one"; end
begin "two, with loops"
n=0
while [ "\$n" -lt 3 ]; do n=\$((n + 1)); done
while read -r line; do echo "read \$line"; done <<ROWS
a
b
ROWS
echo "ran two \$n"
end
begin "three fails"; { echo "ran three"; } >made.txt; cat made.txt; fail "on purpose"; end
begin "four goes on from one" "four"; echo "ran four"; end
summary cases
EOF
# ran FILTER WANT: the lines "ran ..." and the summary of cases.sh under
# MURVO_CASE=FILTER, within 10 s, then the files it left in the folder it
# was started in, are WANT.
ran() {
  local got
  rm -rf "$top/run" && mkdir "$top/run" || exit 1
  got=$(cd "$top/run" && MURVO_CASE=$1 timeout 10 bash "$top/cases.sh" 2>&1 | grep -E '^ran |^read |^cases: '; ls)
  [ "$got" = "$2" ] || fail "MURVO_CASE='$1': got '$got', expected '$2'"
}

begin "the case filter runs the cases it matches, and only those, loops and all"
ran "" "$(printf 'ran one\nread a\nread b\nran two 3\nran three\nran four\ncases: 3 passed, 1 failed, 0 skipped\nmade.txt')"
ran "loops" "$(printf 'read a\nread b\nran two 3\ncases: 1 passed, 0 failed, 0 skipped; MURVO_CASE=loops matched 1 of the cases')"
ran "^one" "$(printf 'ran one\ncases: 1 passed, 0 failed, 0 skipped; MURVO_CASE=^one matched 1 of the cases')"
ran "^four$" "$(printf 'ran four\ncases: 1 passed, 0 failed, 0 skipped; MURVO_CASE=^four$ matched 1 of the cases')"
ran "nothing" "cases: 0 passed, 0 failed, 0 skipped; MURVO_CASE=nothing matched no case"
end

begin "a set-up that fails fails its case, and says so"
got=$(set_up 'true && false'; echo "status $?, $((failed - case_failed)) failed")
[ "$got" = "$(printf 'FAIL: %s: the set-up failed (status 1): true && false\nstatus 1, 1 failed' "$case_name")" ] ||
  fail "set_up of a failing set-up: '$got'"
set_up 'x=1 && true' || fail "a set-up that holds failed"
[ "${x:-}" = 1 ] || fail "the set-up did not run here"
end

[ -z "$filter" ] || echo "NOTE: MURVO_CASE=$filter is not taken here: the cases above are of the filter itself"
summary pagelib
