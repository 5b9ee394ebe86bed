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
# A file of small islands of data far apart is read only around them: a
# block read on into each hole would read its zeros, megabytes an island.
if [ -n "${MURVO_WINE:-}" ] || ! command -v strace >/dev/null; then
  echo "SKIP: islands of data: no native strace here"
else
  begin "64 islands of data 16 MiB apart: only they are read"
  rm -f "$dir/users.dat"
  for i in $(seq 0 63); do
    printf '%0300d' "$i" | dd of="$dir/users.dat" bs=1 seek=$((i * 16777216 + i * 37 % 239)) conv=notrunc status=none
  done
  truncate -s $((64 * 16777216)) "$dir/users.dat"
  (cd "$dir" && traced strace -y -o trace -e trace=read "${run[@]}" -q users.dat >page 2>err)
  status=$?
  [ "$status" = 0 ] || fail "status $status: $(cat "$dir/err")"
  bytes=$(awk '/users\.dat>/ { sub(/.*= /, ""); n += $0 } END { print n + 0 }' "$dir/trace")
  echo "  $bytes bytes read"
  [ "$bytes" -gt 0 ] && [ "$bytes" -le $((64 * 8192)) ] || fail "$bytes bytes read, more than 8 KiB an island"
  end
fi
summary largefile
