#!/usr/bin/env bash
# How fast is murvo next to its two floors and cat, and how much memory
# does it take? The floors read the file and do no work: bench/floor.cpp
# with murvo's own reads (its block size, stdio's buffer off), and
# bench/bareread.cpp with bare 1 MiB read() calls. murvo since an older
# copy (--since) is timed against the bare read loop over both files.
#
#   bench/run.sh [BUILD_DIR]            the full run: 10 MB, 1 GiB and the
#                                       worst-case file
#   bench/run.sh --small [BUILD_DIR]    a quick smoke run on small files
#
# Needs hyperfine, taskset, /usr/bin/time and dd (Debian: hyperfine,
# util-linux, time, coreutils). The user files go to $MURVO_BENCH_DIR (default /tmp/murvo-bench)
# and are kept for the next run. Everything runs on CPU $MURVO_BENCH_CPU
# (default 1); each round runs every command once, in an order that turns
# from round to round, so that what else the machine does falls on all of
# them alike.
set -euo pipefail

small=no
if [ "${1:-}" = --small ]; then small=yes; shift; fi
build=$(realpath "${1:-build}")
murvo=$build/murvo genusers=$build/genusers reference=$build/murvo_reference
floor=$build/murvo_floor bare=$build/murvo_bareread
for tool in "$murvo" "$genusers" "$reference" "$floor" "$bare"; do
  [ -x "$tool" ] || { echo "bench: $tool is missing; build first" >&2; exit 2; }
done
for cmd in hyperfine taskset /usr/bin/time; do
  command -v "$cmd" >/dev/null || { echo "bench: $cmd is missing" >&2; exit 2; }
done
dir=${MURVO_BENCH_DIR:-/tmp/murvo-bench}
cpu=${MURVO_BENCH_CPU:-1}
mkdir -p "$dir"

if [ "$small" = yes ]; then
  sizes="10000 100000" rounds=5 worst=20000
else
  # About 10 MB and 1 GiB of 239-byte records; 655,350 records are as many
  # as can each take a place in every list within 16-bit counts.
  sizes="43873 4492643" rounds=21 worst=655350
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

# refresh FILE: FILE written again in 1 MiB pieces, just before it is
# timed. How a file's pages came into the page cache changes how fast they
# are read back: written in 4 KiB pieces, or kept in the cache a while on
# a busy machine, a file read at about half the speed, and the floors
# would measure that instead of murvo.
refresh() { dd if="$1" of="$1.tmp" bs=1M status=none && mv -f "$1.tmp" "$1"; }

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

# time_rounds WARMUP ROUNDS COMMAND...: each command run once a round,
# after WARMUP rounds that are not counted, the first command first in
# round 0, the second first in round 1, and so on. Sets median[i] to the
# median in seconds of command i; a command failing ends the benchmark.
declare -a median=()
time_rounds() {
  local warmup=$1 rounds=$2; shift 2
  local cmds=("$@") n=$# r k
  : >"$dir/times"
  for ((r = 0; r < warmup + rounds; r++)); do
    local order=()
    for ((k = 0; k < n; k++)); do order+=("${cmds[(k + r) % n]}"); done
    taskset -c "$cpu" hyperfine -N --runs 1 --output=null --export-csv "$dir/round.csv" "${order[@]}" >/dev/null
    [ "$r" -lt "$warmup" ] || tail -n +2 "$dir/round.csv" >>"$dir/times"
  done
  median=()
  for ((k = 0; k < n; k++)); do
    median+=("$(awk -F, -v c="${cmds[k]}" '$1 == c { print $2 }' "$dir/times" | sort -g |
      awk '{ t[NR] = $1 } END { print NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }')")
  done
}
ms() { awk -v s="$1" 'BEGIN { printf "%.2f", s * 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

# compare FILE: murvo (as a sysop runs it, quiet, the page to /dev/null),
# the floors and cat, their medians and murvo over each of them.
compare() {
  time_rounds 3 "$rounds" "$murvo -q $1 /dev/null" "$floor $1" "$bare $1" "cat $1"
  echo "  murvo $(ms "${median[0]}") ms, floor $(ms "${median[1]}") ms," \
    "bare read loop $(ms "${median[2]}") ms, cat $(ms "${median[3]}") ms (medians of $rounds rounds)"
  echo "  murvo over the floor: $(ratio "${median[0]}" "${median[1]}")," \
    "over the bare read loop: $(ratio "${median[0]}" "${median[2]}"), over cat: $(ratio "${median[0]}" "${median[3]}")"
}

peak_kib() { /usr/bin/time -f %M "$murvo" -q "$1" /dev/null 2>&1 | tail -n 1; }
[ -n "$(peak_kib /dev/null)" ] || { echo "bench: /usr/bin/time gives no peak memory" >&2; exit 2; }
# median_peak_kib FILE...: murvo's peak resident memory on each file, the
# median of five runs, the files taken in turn: how many of the program's
# own pages the kernel maps changes from time to time on a busy machine.
declare -a peaks=()
median_peak_kib() {
  local k f
  : >"$dir/peaks"
  for k in 1 2 3 4 5; do
    for f in "$@"; do echo "$f $(peak_kib "$f")"; done >>"$dir/peaks"
  done
  peaks=()
  for f in "$@"; do
    peaks+=("$(awk -v f="$f" '$1 == f { print $2 }' "$dir/peaks" | sort -n | sed -n 3p)")
  done
}

echo "machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), pinned to CPU $cpu"
declare -a files=()
for n in $sizes; do
  file=$(make_file "random-$n" random "$n" 1)
  files+=("$file")
  refresh "$file"
  echo "== $n records ($(stat -c %s "$file") bytes)"
  compare "$file"
  agrees "$file"
done
median_peak_kib "${files[@]}"
echo "== peak resident memory: ${peaks[0]} KiB and ${peaks[1]} KiB"
growth=$(( ${peaks[1]} - ${peaks[0]} ))
# The memory is fixed: a larger file must not take more. A few KiB of
# slack allow for the kernel's own rounding.
if [ "$growth" -gt "${MURVO_BENCH_SLACK_KIB:-16}" ]; then
  echo "  memory GREW with the file, by $growth KiB"; failed=1
fi

# Since an older copy: murvo as a sysop runs it (quiet, the page to
# standard output, which is /dev/null here as in every timed command),
# against the bare read loop over both files; the page against the plain
# reference's, and the memory, which must neither grow with the files nor
# pass 3 MiB.
declare -a since_peaks=()
for k in "${!files[@]}"; do
  file=${files[k]} n=$(($(stat -c %s "${files[k]}") / 239))
  old=$(make_file "older-$n" older "$n" 1)
  refresh "$old"
  refresh "$file"
  echo "== since an older copy: two files of $n records"
  time_rounds 3 "$rounds" "$murvo -q --since $old $file" "$bare $old $file"
  echo "  murvo --since $(ms "${median[0]}") ms, bare read loop over both $(ms "${median[1]}") ms," \
    "ratio $(ratio "${median[0]}" "${median[1]}") (medians of $rounds rounds)"
  if cmp -s <("$murvo" -q --since "$old" "$file" | fix_stamp) <("$reference" "$file" "$old" | fix_stamp); then
    echo "  bulletin since the older copy: same as the plain reference"
  else
    echo "  bulletin since the older copy: DIFFERS from the plain reference"; failed=1
  fi
  since_peaks+=("$(for r in 1 2 3 4 5; do /usr/bin/time -f %M "$murvo" -q --since "$old" "$file" 2>&1 >/dev/null | tail -n 1; done |
    sort -n | sed -n 3p)")
done
echo "== peak resident memory since an older copy: ${since_peaks[0]} KiB and ${since_peaks[1]} KiB"
if [ $(( ${since_peaks[1]} - ${since_peaks[0]} )) -gt "${MURVO_BENCH_SLACK_KIB:-16}" ] || [ "${since_peaks[1]}" -gt 3072 ]; then
  echo "  memory since an older copy GREW with the files or passed 3 MiB"; failed=1
fi

file=$(make_file "worst-$worst" worst "$worst")
refresh "$file"
echo "== the worst case: $worst records, each taking a place in every list ($(stat -c %s "$file") bytes)"
compare "$file"
median_peak_kib "$file"
echo "  peak resident memory: ${peaks[0]} KiB"
agrees "$file"

# A user file of 1 TB that is all hole, as one truncate makes it: its
# records are counted, not read, so it costs what a small file does.
sparse=$dir/sparse-1T.dat
if truncate -s 1T "$sparse" 2>/dev/null; then
  echo "== a sparse file of 1 TB, all hole ($(( $(stat -c %s "$sparse") / 239 )) records)"
  time_rounds 1 "$rounds" "$murvo -q $sparse /dev/null" /bin/true
  echo "  murvo $(ms "${median[0]}") ms, /bin/true $(ms "${median[1]}") ms (medians of $rounds rounds)"
  users=$("$murvo" -q "$sparse" | sed -n 5p | tr -d '\r' | awk '{ print $NF }')
  [ "$users" = $(( $(stat -c %s "$sparse") / 239 )) ] ||
    { echo "  the sparse file's page counts $users users"; failed=1; }
  rm -f "$sparse"
else
  echo "== no sparse file of 1 TB here: its row left out"
fi

file=$(make_file "random-10000" random 10000 1)
refresh "$file"
echo "== 10000 records against a program that does nothing"
time_rounds 20 $((rounds * 10)) "$murvo -q $file /dev/null" /bin/true
echo "  murvo $(ms "${median[0]}") ms, /bin/true $(ms "${median[1]}") ms, ratio $(ratio "${median[0]}" "${median[1]}")"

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
time_rounds 5 "$rounds" "sh -c '$one'" "sh -c '${seven% && }'"
echo "  one run $(ms "${median[0]}") ms, seven runs $(ms "${median[1]}") ms," \
  "ratio $(ratio "${median[0]}" "${median[1]}") (medians of $rounds rounds)"
for f in "${forms[@]}"; do
  cmp -s <(fix_stamp "$out/one.${f%%:*}") <(fix_stamp "$out/seven.${f%%:*}") ||
    { echo "  the ${f%%:*} page of the one run DIFFERS from its own run's"; failed=1; }
done
# shellcheck disable=SC2086 # the command's words
echo "  peak resident memory: one run $(/usr/bin/time -f %M $one 2>&1 >/dev/null | tail -n 1) KiB," \
  "one form $(peak_kib "$file") KiB"

exit "$failed"
