#!/usr/bin/env bash
# A target's build makes the very bytes of the x86-64 build: its generator
# the same user files, its murvo the same pages (stamp line aside), on the
# example and on files of 0, 1, 10 and 100,000 records, the last with sums
# past 2^32.
#
# usage: cross_test.sh TARGET_BUILD_DIR NATIVE_BUILD_DIR [EMULATOR...]
set -u
# shellcheck source=pagelib.sh
. "$(dirname "$0")/pagelib.sh"
target=$(realpath "$1") native=$(realpath "$2")
shift 2
emu=("$@")
examples=$(cd "$(dirname "$0")/../examples" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

begin "the example file"
"${emu[@]}" "$target/genusers" example "$work/t-example" || fail "genusers failed"
same "example" "$work/t-example" "$examples/users.dat"
end

for n in 0 1 10 100000; do
  begin "$n random records"
  "${emu[@]}" "$target/genusers" random "$n" 7 "$work/t-$n" || fail "genusers failed"
  "$native/genusers" random "$n" 7 "$work/n-$n"
  same "user file" "$work/t-$n" "$work/n-$n"
  end
done

for f in example 0 1 10 100000; do
  begin "the page of $f"
  input=$work/n-$f
  [ "$f" = example ] && input=$examples/users.dat
  "${emu[@]}" "$target/murvo" -q "$input" >"$work/t-page-$f" || fail "status $?"
  "$native/murvo" -q "$input" >"$work/n-page-$f"
  same_page "page" "$work/t-page-$f" "$work/n-page-$f"
  end
done

begin "sums past 2^32 were shown"
line=$(sed -n 6p "$work/n-page-100000")
grep -Eq ':   [0-9]{11,}' <<<"$line" || fail "the read total of 100,000 records is not past 2^32: $line"
end

summary "cross $(basename "$target")"
