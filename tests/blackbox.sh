#!/usr/bin/env bash
# Black-box tests of the whole murvo command: the exact bytes on standard
# output and on the error stream, the exit status, and what became of the
# files it was given.
#
# usage: blackbox.sh MURVO GENUSERS EXEC_NOARGV EXAMPLES_DIR
set -u
M=$(realpath "$1") genusers=$(realpath "$2") NOARGV=$(realpath "$3") EXAMPLES=$(realpath "$4")
golden=$(cd "$(dirname "$0")" && pwd)/golden
top=$(mktemp -d)
trap 'chmod -R u+rwx "$top"; rm -rf "$top"' EXIT
chmod 755 "$top"
io=$top/io
CORPUS=$io/corpus
mkdir -p "$CORPUS" && "$genusers" corpus "$CORPUS" || exit 1
passed=0 failed=0 skipped=0 case_name=

B='MURVO v0.89u - by the murvo authors.\r\n' # the banner
USAGE='[userfile] [bulletinfile]\r\nif [bulletinfile] is not specified, stdout will be used instead\r\n'

# shellcheck source=pagelib.sh
. "$(dirname "$0")/pagelib.sh"

fail() {
  echo "FAIL: $case_name: $*"
  failed=$((failed + 1))
}

# same WHAT GOT WANT: byte for byte, else the first differing lines shown.
same() {
  if ! cmp -s "$2" "$3"; then
    fail "$1 differs from what was expected (- expected, + got)"
    diff <(visible "$3") <(visible "$2") | head -6 | sed 's/^/    /'
    return 1
  fi
}

# same_page WHAT FILE GOLDEN: a page, its timestamp aside, is the golden one.
same_page() {
  fix_stamp "$2" >"$io/page-fixed"
  same "$1" "$io/page-fixed" "$3"
}

# new_case NAME: a fresh folder holding a copy of the example as users.dat.
new_case() {
  case_name=$1
  cd "$top" && rm -rf c kept && mkdir c kept && cd c || exit 1
  chmod 755 .
  cp "$EXAMPLES/users.dat" users.dat
  chmod 644 users.dat
}

# keep_all / check_kept: every regular file of the folder, byte for byte.
keep_all() { find . -maxdepth 1 -type f -exec cp -p {} ../kept/ \; ; }
check_kept() {
  local f
  for f in ../kept/*; do
    [ -e "$f" ] || continue
    cmp -s "$f" "$(basename "$f")" || fail "$(basename "$f") was changed"
  done
}

# files_are NAMES: exactly these files are in the case folder.
files_are() {
  local got
  got=$(ls -A | tr '\n' ' ')
  [ "$got" = "$* " ] || fail "folder holds '$got', expected '$* '"
}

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
# A copy the other user can reach, wherever the build folder is.
M_OTHER=$top/murvo-for-others
cp "$M" "$M_OTHER" && chmod 755 "$M_OTHER"

# ---- every outcome, one row each -------------------------------------------
#
# what | set-up in the folder | command ($M is murvo) | status | error stream
#   (printf %b) | standard output: - for none, else the golden page | the
#   files in the folder afterwards
#
# Every row starts from a folder holding the example as users.dat. Where the
# run fails, every file that was there before is checked unchanged. Where it
# writes a page to standard output, it is run once more with b.txt named,
# and that file must hold the same page while standard output stays empty.
rows() {
  cat <<'ROWS'
example | | $M users.dat | 0 | $B | example | users.dat
empty user file | : >users.dat | $M users.dat | 0 | $B | empty | users.dat
one byte short of a record | head -c 238 "$EXAMPLES/users.dat" >users.dat | $M users.dat | 0 | $B | empty | users.dat
a trailing part-record is ignored | head -c 100 /dev/urandom >>users.dat | $M users.dat | 0 | $B | example | users.dat
three records of all 0x00 | cp "$CORPUS/all-00" users.dat | $M users.dat | 0 | $B | all-00 | users.dat
three records of all 0xFF and a part | cp "$CORPUS/all-ff" users.dat; head -c 5 /dev/zero >>users.dat | $M users.dat | 0 | $B | all-ff | users.dat
names with %s, %n, ESC, LF, 0x1A, high bytes | cp "$CORPUS/odd-names" users.dat | $M users.dat | 0 | $B | odd-names | users.dat
usage: no arguments | | $M | 1 | Usage: $M $USAGE | - | users.dat
usage: three arguments | | $M users.dat b.txt extra | 1 | Usage: $M $USAGE | - | users.dat
usage: four arguments, bulletin file kept | echo old >b.txt | $M a users.dat b.txt d | 1 | Usage: $M $USAGE | - | b.txt users.dat
usage: no argument zero at all | | $NOARGV $M | 1 | Usage: murvo $USAGE | - | users.dat
missing user file | | $M nosuch.dat b.txt | 2 | Couldn't open file nosuch.dat for binary read! | - | users.dat
missing user file, bulletin file kept | echo old >b.txt | $M nosuch.dat b.txt | 2 | Couldn't open file nosuch.dat for binary read! | - | b.txt users.dat
unreadable user file | echo old >b.txt; chmod 000 users.dat | as_other $M_OTHER users.dat b.txt | 2 | Couldn't open file users.dat for binary read! | - | b.txt users.dat
user file is a folder | mkdir d | $M d | 2 | ${B}Couldn't read file d! | - | d users.dat
user file is a folder, bulletin file kept | mkdir d; echo old >b.txt | $M d b.txt | 2 | ${B}Couldn't read file d! | - | b.txt d users.dat
bulletin file in a missing folder | | $M users.dat no/such/b.txt | 2 | ${B}Couldn't open file no/such/b.txt for text write! | - | users.dat
bulletin file is a folder | mkdir d | $M users.dat d | 2 | ${B}Couldn't open file d for text write! | - | d users.dat
read-only bulletin file | echo old >b.txt; chmod 444 b.txt | as_other $M_OTHER users.dat b.txt | 2 | ${B}Couldn't open file b.txt for text write! | - | b.txt users.dat
bulletin file is the user file | | $M users.dat users.dat | 2 | ${B}Won't write the bulletin over the user file users.dat! | - | users.dat
bulletin file is the user file by another path | | $M users.dat ./users.dat | 2 | ${B}Won't write the bulletin over the user file ./users.dat! | - | users.dat
bulletin file is a hard link to the user file | ln users.dat hard.dat | $M users.dat hard.dat | 2 | ${B}Won't write the bulletin over the user file hard.dat! | - | hard.dat users.dat
bulletin file is a symbolic link to the user file | ln -s users.dat sym.dat | $M users.dat sym.dat | 2 | ${B}Won't write the bulletin over the user file sym.dat! | - | sym.dat users.dat
user file named by a link to the bulletin file | ln -s users.dat sym.dat | $M sym.dat users.dat | 2 | ${B}Won't write the bulletin over the user file users.dat! | - | sym.dat users.dat
bulletin file on a full device | | $M users.dat /dev/full | 2 | ${B}Couldn't write file /dev/full! | - | users.dat
standard output on a full device | | $M users.dat >/dev/full | 2 | ${B}Couldn't write to standard output! | - | users.dat
standard output closed | | $M users.dat >&- | 2 | ${B}Couldn't write to standard output! | - | users.dat
standard output closed, bulletin to a file | | $M users.dat b.txt >&- | 0 | $B | - | b.txt users.dat
ROWS
}

trim() { sed -e 's/^ *//' -e 's/ *$//' <<<"$1"; }

while IFS='|' read -r what setup cmd want_status want_err want_out want_files; do
  what=$(trim "$what") setup=$(trim "$setup") cmd=$(trim "$cmd")
  want_status=$(trim "$want_status") want_out=$(trim "$want_out") want_files=$(trim "$want_files")
  want_err=$(trim "$want_err")
  case $cmd in as_other*) if [ "$can_drop" = no ]; then
    echo "SKIP: $what: running as root without setpriv"; skipped=$((skipped + 1)); continue
  fi ;; esac

  new_case "$what"
  eval "$setup"
  keep_all
  before=$failed
  eval "$cmd" >"$io/out" 2>"$io/err"
  status=$?
  [ "$status" = "$want_status" ] || fail "status $status, expected $want_status"
  eval "printf '%b' \"$want_err\"" >"$io/want-err"
  same "error stream" "$io/err" "$io/want-err"
  if [ "$want_out" = - ]; then
    [ -s "$io/out" ] && fail "standard output is not empty"
  else
    same_page "standard output" "$io/out" "$golden/$want_out.bulletin"
  fi
  files_are $want_files
  [ "$status" != 0 ] && check_kept
  [ "$failed" = "$before" ] && passed=$((passed + 1))

  if [ "$want_out" != - ]; then
    case_name="$what, to a bulletin file"
    before=$failed
    eval "$cmd b.txt" >"$io/out" 2>"$io/err"
    status=$?
    [ "$status" = 0 ] || fail "status $status, expected 0"
    same "error stream" "$io/err" "$io/want-err"
    [ -s "$io/out" ] && fail "standard output is not empty"
    same_page "bulletin file" b.txt "$golden/$want_out.bulletin"
    [ "$failed" = "$before" ] && passed=$((passed + 1))
  fi
done < <(rows)

# ---- beyond the table --------------------------------------------------------

new_case "the example file is what the generator makes"
"$genusers" example "$io/made.dat" && same "example" "$io/made.dat" users.dat && passed=$((passed + 1))

new_case "an existing, longer bulletin file is cut and replaced"
head -c 20000 /dev/urandom >b.txt
"$M" users.dat b.txt 2>/dev/null
same_page "bulletin file" b.txt "$golden/example.bulletin" && passed=$((passed + 1))

new_case "standard output closed, bulletin to a file: the page is whole"
"$M" users.dat b.txt >&- 2>/dev/null
same_page "bulletin file" b.txt "$golden/example.bulletin" && passed=$((passed + 1))

new_case "the stamp is the local time of the run, in English"
before=$failed
for tz in UTC Pacific/Kiritimati America/St_Johns; do
  a=$(TZ=$tz LC_ALL=C date +'%a %d.%m.%Y, %H:%M.')
  TZ=$tz LC_ALL=C.UTF-8 LANG=de_DE.UTF-8 "$M" users.dat >"$io/out" 2>/dev/null
  z=$(TZ=$tz LC_ALL=C date +'%a %d.%m.%Y, %H:%M.')
  line=$(sed -n 3p "$io/out" | tr -d '\r')
  if [ "$line" != "     Last updated $a" ] && [ "$line" != "     Last updated $z" ]; then
    fail "TZ=$tz: '$line', expected '     Last updated $a'"
  fi
done
[ "$failed" = "$before" ] && passed=$((passed + 1))

echo "blackbox: $passed passed, $failed failed, $skipped skipped"
[ "$failed" = 0 ]
