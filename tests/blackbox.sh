#!/usr/bin/env bash
# Black-box tests of the whole murvo command: the exact bytes on standard
# output and on the error stream, the exit status, and what became of the
# files it was given.
#
# usage: blackbox.sh MURVO GENUSERS EXEC_NOARGV EXAMPLES_DIR
set -u
murvo=$(realpath "$1") genusers=$(realpath "$2") noargv=$(realpath "$3") examples=$(realpath "$4")
golden=$(cd "$(dirname "$0")" && pwd)/golden
top=$(mktemp -d)
trap 'chmod -R u+rwx "$top"; rm -rf "$top"' EXIT
chmod 755 "$top"
io=$top/io
mkdir "$io"
corpus=$io/corpus
mkdir "$corpus" && "$genusers" corpus "$corpus" || exit 1
passed=0 failed=0 case_name=

B='MURVO v0.89u - by the murvo authors.\r\n' # the banner
USAGE='[userfile] [bulletinfile]\r\nif [bulletinfile] is not specified, stdout will be used instead\r\n'

# The page's timestamp line made fixed, so that pages of any minute compare.
fix_stamp() {
  sed -E 's/^(     Last updated )[A-Z][a-z]{2} [0-3][0-9]\.[01][0-9]\.[0-9]{4}, [0-2][0-9]:[0-5][0-9]\.\r$/\1Mon 05.09.1994, 14:07.\r/' "$1"
}
visible() { sed -e 's/\r/\\r/g' -e 's/\x1b/\\033/g' "$1"; }

fail() {
  echo "FAIL: $case_name: $*"
  failed=$((failed + 1))
}

# same WHAT GOT WANT: byte for byte, else the first differing line shown.
same() {
  if ! cmp -s "$2" "$3"; then
    fail "$1 differs from what was expected"
    diff <(visible "$3") <(visible "$2") | head -6 | sed 's/^/    /'
    return 1
  fi
}

# new_case NAME: a fresh folder holding a copy of the example as users.dat.
new_case() {
  case_name=$1
  cd "$top" && rm -rf c && mkdir c && cd c || exit 1
  chmod 755 .
  cp "$examples/users.dat" users.dat
  chmod 644 users.dat
}

# run ARGS...: murvo with output captured beside, not inside, the folder.
run() { "$murvo" "$@" >"$io/out" 2>"$io/err"; status=$?; }

# expect STATUS STDERR [GOLDEN]: STDERR in printf %b form; without GOLDEN,
# standard output must be empty.
expect() {
  local before=$failed
  [ "$status" = "$1" ] || fail "status $status, expected $1"
  printf '%b' "$2" >"$io/want-err"
  same "error stream" "$io/err" "$io/want-err"
  if [ $# -ge 3 ]; then
    fix_stamp "$io/out" >"$io/out-fixed"
    same "standard output" "$io/out-fixed" "$3"
  else
    [ -s "$io/out" ] && fail "standard output is not empty"
  fi
  [ "$failed" = "$before" ] && passed=$((passed + 1))
}

# files_are NAMES: exactly these files are in the case folder.
files_are() {
  local got
  got=$(ls -A | tr '\n' ' ')
  [ "$got" = "$* " ] || fail "folder holds '$got', expected '$* '"
}

# keep FILE / kept FILE: note a file's bytes, later check they are unchanged.
keep() { cp -p "$1" "$io/kept-$1"; }
kept() { cmp -s "$1" "$io/kept-$1" || fail "$1 was changed"; }

# as_other ARGS...: run as an unprivileged user, where permissions bite.
as_other() {
  if [ "$(id -u)" = 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
  else
    "$@"
  fi
}
can_drop=yes
[ "$(id -u)" = 0 ] && ! command -v setpriv >/dev/null && can_drop=no

# ---- the example ----------------------------------------------------------

new_case "example file is what the generator makes"
"$genusers" example made.dat && same "example" made.dat users.dat && passed=$((passed + 1))

new_case "example to standard output"
run users.dat
expect 0 "$B" "$golden/example.bulletin"
files_are users.dat

new_case "example to a new bulletin file"
run users.dat b.txt
expect 0 "$B"
fix_stamp b.txt >"$io/b-fixed"
same "bulletin file" "$io/b-fixed" "$golden/example.bulletin"
files_are b.txt users.dat

new_case "an existing, longer bulletin file is cut and replaced"
head -c 20000 /dev/urandom >b.txt
run users.dat b.txt
expect 0 "$B"
fix_stamp b.txt >"$io/b-fixed"
same "bulletin file" "$io/b-fixed" "$golden/example.bulletin"

new_case "the stamp is the local time of the run"
for tz in UTC Pacific/Kiritimati; do
  a=$(TZ=$tz LC_ALL=C date +'%a %d.%m.%Y, %H:%M.')
  TZ=$tz LC_ALL=C.UTF-8 run users.dat
  z=$(TZ=$tz LC_ALL=C date +'%a %d.%m.%Y, %H:%M.')
  line=$(sed -n 3p "$io/out" | tr -d '\r')
  if [ "$line" != "     Last updated $a" ] && [ "$line" != "     Last updated $z" ]; then
    fail "TZ=$tz: '$line', expected '     Last updated $a'"
  fi
done
[ "$failed" = 0 ] && passed=$((passed + 1))

# ---- wrong usage: nothing opened, nothing created -------------------------

for args in "" "users.dat b.txt extra" "a b c d"; do
  new_case "usage with arguments '$args'"
  # shellcheck disable=SC2086
  run $args
  expect 1 "Usage: $murvo $USAGE"
  files_are users.dat
done

new_case "usage with no argument zero at all"
"$noargv" "$murvo" >"$io/out" 2>"$io/err"
status=$?
expect 1 "Usage: murvo $USAGE"

# ---- user files of every shape --------------------------------------------

rows() {
  # name | how to make users.dat | golden
  cat <<ROWS
empty user file|: >users.dat|empty
one byte short of a record|head -c 238 "$examples/users.dat" >users.dat|empty
a trailing part-record is ignored|head -c 100 /dev/urandom >>users.dat|example
three records of all 0x00|cp "$corpus/all-00" users.dat|all-00
three records of all 0xFF and a part|cp "$corpus/all-ff" users.dat; head -c 5 "$corpus/all-ff" >>users.dat|all-ff
names with %s, %n, ESC, LF, 0x1A and high bytes|cp "$corpus/odd-names" users.dat|odd-names
ROWS
}
while IFS='|' read -r name make want; do
  new_case "$name"
  eval "$make"
  run users.dat
  expect 0 "$B" "$golden/$want.bulletin"
  new_case "$name, to a file"
  eval "$make"
  run users.dat b.txt
  expect 0 "$B"
  fix_stamp b.txt >"$io/b-fixed"
  same "bulletin file" "$io/b-fixed" "$golden/$want.bulletin"
done < <(rows)

# ---- files that can't be opened or read -----------------------------------

new_case "missing user file: the bulletin file is not created"
run nosuch.dat b.txt
expect 2 "Couldn't open file nosuch.dat for binary read!"
files_are users.dat

new_case "missing user file: an existing bulletin file is not emptied"
echo old >b.txt && keep b.txt
run nosuch.dat b.txt
expect 2 "Couldn't open file nosuch.dat for binary read!"
kept b.txt
files_are b.txt users.dat

new_case "bulletin file in a missing folder"
run users.dat no/such/b.txt
expect 2 "${B}Couldn't open file no/such/b.txt for text write!"
files_are users.dat

new_case "bulletin file that is a folder"
mkdir d
run users.dat d
expect 2 "${B}Couldn't open file d for text write!"
files_are d users.dat

new_case "user file that is a folder, to standard output"
mkdir d
run d
expect 2 "${B}Couldn't read file d!"
files_are d users.dat

new_case "user file that is a folder, bulletin file kept"
mkdir d && echo old >b.txt && keep b.txt
run d b.txt
expect 2 "${B}Couldn't read file d!"
kept b.txt

if [ "$can_drop" = yes ]; then
  new_case "unreadable user file"
  chmod 000 users.dat
  as_other "$murvo" users.dat b.txt >"$io/out" 2>"$io/err"
  status=$?
  expect 2 "Couldn't open file users.dat for binary read!"
  files_are users.dat

  new_case "read-only bulletin file"
  echo old >b.txt && chmod 444 b.txt && keep b.txt
  as_other "$murvo" users.dat b.txt >"$io/out" 2>"$io/err"
  status=$?
  expect 2 "${B}Couldn't open file b.txt for text write!"
  kept b.txt
else
  echo "SKIP: permission cases: running as root without setpriv"
fi

# ---- the bulletin never replaces the user file ----------------------------

for how in "same path|users.dat" "another path to it|./users.dat" \
           "hard link|hard.dat|ln users.dat hard.dat" "symbolic link|sym.dat|ln -s users.dat sym.dat"; do
  IFS='|' read -r name target make <<<"$how"
  new_case "bulletin file that is the user file: $name"
  eval "${make:-:}"
  keep users.dat
  run users.dat "$target"
  expect 2 "${B}Won't write the bulletin over the user file $target!"
  kept users.dat
done

# ---- writes that fail ------------------------------------------------------

new_case "bulletin file on a full device"
run users.dat /dev/full
expect 2 "${B}Couldn't write file /dev/full!"
files_are users.dat

new_case "standard output on a full device"
"$murvo" users.dat >/dev/full 2>"$io/err"
status=$?
: >"$io/out"
expect 2 "${B}Couldn't write to standard output!"

new_case "standard output closed"
"$murvo" users.dat >&- 2>"$io/err"
status=$?
: >"$io/out"
expect 2 "${B}Couldn't write to standard output!"
files_are users.dat

new_case "standard output closed, bulletin to a file"
"$murvo" users.dat b.txt >&- 2>"$io/err"
status=$?
: >"$io/out"
expect 0 "$B"
fix_stamp b.txt >"$io/b-fixed"
same "bulletin file" "$io/b-fixed" "$golden/example.bulletin"

echo "blackbox: $passed passed, $failed failed"
[ "$failed" = 0 ]
