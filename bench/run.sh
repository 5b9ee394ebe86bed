#!/usr/bin/env bash
# How fast is murvo next to cat and next to the floor (the same reads with
# no work, bench/floor.cpp), and how much memory does it take?
#
#   bench/run.sh [BUILD_DIR]            the full run: 10 MB and 1 GiB files
#   bench/run.sh --small [BUILD_DIR]    a quick smoke run on small files
#
# Needs hyperfine, taskset and /usr/bin/time (Debian: hyperfine, util-linux,
# time). The user files go to $MURVO_BENCH_DIR (default /tmp/murvo-bench)
# and are kept for the next run; both commands are pinned to CPU
# $MURVO_BENCH_CPU (default 1).
set -euo pipefail

small=no
if [ "${1:-}" = --small ]; then small=yes; shift; fi
build=$(realpath "${1:-build}")
murvo=$build/murvo genusers=$build/genusers reference=$build/murvo_reference floor=$build/murvo_floor
for tool in "$murvo" "$genusers" "$reference" "$floor"; do
  [ -x "$tool" ] || { echo "bench: $tool is missing; build first" >&2; exit 2; }
done
for cmd in hyperfine taskset /usr/bin/time; do
  command -v "$cmd" >/dev/null || { echo "bench: $cmd is missing" >&2; exit 2; }
done
dir=${MURVO_BENCH_DIR:-/tmp/murvo-bench}
cpu=${MURVO_BENCH_CPU:-1}
mkdir -p "$dir"

if [ "$small" = yes ]; then
  sizes="10000 100000" runs=5 rising=2000
else
  # About 10 MB and 1 GiB of 239-byte records; a rising file stays within
  # 16-bit counts so that every record enters every list.
  sizes="43873 4492643" runs=21 rising=65535
fi

# make_file NAME ARGS...: a user file made once by the generator, then
# reused. Its name carries a digest of the generator, so that a changed
# generator makes new files.
gen_id=$(sha256sum "$genusers" | cut -c1-12)
make_file() {
  local name=$1.$gen_id.dat; shift
  if [ ! -s "$dir/$name" ]; then
    "$genusers" "$@" "$dir/$name.tmp" && mv -f "$dir/$name.tmp" "$dir/$name"
  fi
  echo "$dir/$name"
}

# shellcheck source=../tests/pagelib.sh
. "$(dirname "$0")/../tests/pagelib.sh"

failed=0
# agrees FILE: both murvo and the plain reference succeed, and their
# bulletins agree.
agrees() {
  local a=$dir/murvo.out b=$dir/reference.out
  if ! "$murvo" "$1" >"$a" 2>/dev/null; then
    echo "  murvo FAILED on $(basename "$1")"; failed=1
  elif ! "$reference" "$1" >"$b"; then
    echo "  the reference FAILED on $(basename "$1")"; failed=1
  elif cmp -s <(fix_stamp "$a") <(fix_stamp "$b"); then
    echo "  bulletin of $(basename "$1"): same as the plain reference"
  else
    echo "  bulletin of $(basename "$1"): DIFFERS from the plain reference"
    failed=1
  fi
}

# median_ratio CSV [A B]: the median of command A (default 1) over that of
# command B (default 2).
median_ratio() {
  awk -F, -v a="${2:-1}" -v b="${3:-2}" 'NR == a + 1 { x = $4 } NR == b + 1 { y = $4 } END { printf "%.3f", x / y }' "$1"
}
median_ms() { awk -F, -v row="$2" 'NR == row + 1 { printf "%.2f", $4 * 1000 }' "$1"; }

peak_kib() { /usr/bin/time -f %M "$murvo" "$1" 2>&1 >/dev/null | tail -n 1; }
[ -n "$(peak_kib /dev/null)" ] || { echo "bench: /usr/bin/time gives no peak memory" >&2; exit 2; }

echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), pinned to CPU $cpu"
declare -a peaks=()
for n in $sizes; do
  file=$(make_file "random-$n" random "$n" 1)
  bytes=$(stat -c %s "$file")
  cat "$file" >/dev/null # into the page cache
  echo "== $n records ($bytes bytes)"
  hyperfine -N --output=null --warmup 3 --runs "$runs" --export-csv "$dir/result.csv" \
    "taskset -c $cpu $murvo $file" "taskset -c $cpu $floor $file" "taskset -c $cpu cat $file" >/dev/null
  echo "  murvo $(median_ms "$dir/result.csv" 1) ms, floor $(median_ms "$dir/result.csv" 2) ms," \
    "cat $(median_ms "$dir/result.csv" 3) ms (medians of $runs runs)"
  echo "  ratio to the floor: $(median_ratio "$dir/result.csv" 1 2), to cat: $(median_ratio "$dir/result.csv" 1 3)"
  peak=$(peak_kib "$file")
  peaks+=("$peak")
  echo "  peak resident memory: $peak KiB"
  agrees "$file"
done
growth=$(( ${peaks[1]} - ${peaks[0]} ))
echo "  peak memory difference between the sizes: $growth KiB"
# The memory is fixed: a larger file must not take more. A few KiB of
# slack allow for the kernel's own rounding.
if [ "$growth" -gt "${MURVO_BENCH_SLACK_KIB:-16}" ]; then
  echo "  memory GREW with the file"; failed=1
fi

file=$(make_file "rising-$rising" rising "$rising")
cat "$file" >/dev/null
echo "== $rising records with rising counts (every record enters every list)"
hyperfine -N --output=null --warmup 3 --runs "$runs" --export-csv "$dir/result.csv" \
  "taskset -c $cpu $murvo $file" "taskset -c $cpu $floor $file" "taskset -c $cpu cat $file" >/dev/null
echo "  murvo $(median_ms "$dir/result.csv" 1) ms, floor $(median_ms "$dir/result.csv" 2) ms," \
  "cat $(median_ms "$dir/result.csv" 3) ms"
echo "  ratio to the floor: $(median_ratio "$dir/result.csv" 1 2), to cat: $(median_ratio "$dir/result.csv" 1 3)"
agrees "$file"

file=$(make_file "random-10000" random 10000 1)
cat "$file" >/dev/null
echo "== 10000 records against a program that does nothing"
hyperfine -N --output=null --warmup 20 --runs $((runs * 10)) --export-csv "$dir/result.csv" \
  "$murvo $file" "/bin/true" >/dev/null
echo "  murvo $(median_ms "$dir/result.csv" 1) ms, /bin/true $(median_ms "$dir/result.csv" 2) ms, ratio $(median_ratio "$dir/result.csv")"

# Every twin in one run (-o) against a run for each form, on the same
# 10,000 records; both sides start one shell, and the pages must agree.
out=$dir/twins
mkdir -p "$out"
forms=(ansi: plain:--plain utf8:--utf8 utf8-plain:"--utf8 --plain" html:--html html-plain:"--html --plain" json:--json)
one="$murvo -q $file" seven=""
for f in "${forms[@]}"; do
  one+=" -o ${f%%:*}:$out/one.${f%%:*}"
  seven+="$murvo -q ${f#*:} $file $out/seven.${f%%:*} && "
done
echo "== 10000 records: all seven forms in one run against seven runs"
hyperfine -N --output=null --warmup 5 --runs $((runs * 5)) --export-csv "$dir/result.csv" \
  "taskset -c $cpu sh -c '$one'" "taskset -c $cpu sh -c '${seven% && }'" >/dev/null
echo "  one run $(median_ms "$dir/result.csv" 1) ms, seven runs $(median_ms "$dir/result.csv" 2) ms," \
  "ratio $(median_ratio "$dir/result.csv")"
for f in "${forms[@]}"; do
  cmp -s <(fix_stamp "$out/one.${f%%:*}") <(fix_stamp "$out/seven.${f%%:*}") ||
    { echo "  the ${f%%:*} page of the one run DIFFERS from its own run's"; failed=1; }
done
# shellcheck disable=SC2086 # the command's words
echo "  peak resident memory: one run $(/usr/bin/time -f %M $one 2>&1 >/dev/null | tail -n 1) KiB," \
  "one form $(peak_kib "$file") KiB"

exit "$failed"
