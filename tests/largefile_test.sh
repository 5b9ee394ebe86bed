#!/usr/bin/env bash
# User files past 2 GiB and past 4 GiB are read whole: on a 32-bit build
# without 64-bit file offsets the open itself fails. The files are sparse,
# so they cost no disk; their records are all zero.
#
# usage: largefile_test.sh MURVO
# With MURVO_WINE set, MURVO is a Windows build run under Wine.
set -u
# shellcheck source=pagelib.sh
. "$(dirname "$0")/pagelib.sh"
murvo=$(realpath "$1")
run=("$murvo")
[ -n "${MURVO_WINE:-}" ] && run=("$MURVO_WINE" "$murvo")
if [ -n "${MURVO_EMULATOR:-}" ]; then
  echo "SKIP: qemu-user opens files through the 64-bit host, which hides what this tests"
  exit 77
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/murvo-large.XXXXXX")
trap 'rm -rf "$dir"' EXIT

for size in 2151000000 4302000000; do
  users=$((size / 239))
  begin "$size bytes: $users users"
  if ! truncate -s "$size" "$dir/users.dat"; then
    echo "SKIP: no sparse file of $size bytes here"
    exit 77
  fi
  (cd "$dir" && "${run[@]}" -q users.dat >page 2>err)
  status=$?
  [ "$status" = 0 ] || fail "status $status: $(cat "$dir/err")"
  line=$(sed -n 5p "$dir/page" | tr -d '\r')
  [ "$line" = "     Total users on system:          $users" ] || fail "'$line'"
  end
done
summary largefile
