#!/usr/bin/env bash
# Black-box tests of the whole murvo command: the exact bytes on standard
# output and on the error stream, the exit status, and what became of the
# files it was given.
#
# usage: blackbox.sh MURVO GENUSERS EXEC_NOARGV EXAMPLES_DIR
#
# The same table runs murvo where it runs:
#   MURVO_EMULATOR="qemu-aarch64"   a prefix for murvo and genusers (qemu-user)
#   MURVO_WINE=/usr/lib/wine/wine64 murvo is a Windows build, run under Wine
set -u
M=$(realpath "$1") genusers=$(realpath "$2") NOARGV=$(realpath "$3") EXAMPLES=$(realpath "$4")
golden=$(cd "$(dirname "$0")" && pwd)/golden
# shellcheck source=pagelib.sh
. "$(dirname "$0")/pagelib.sh"

read -r -a EMU <<<"${MURVO_EMULATOR:-}"
WINE=${MURVO_WINE:-}
if [ -n "$WINE" ]; then
  RUN=("$WINE") where=windows
  PROG="Z:${M//\//\\}" # argument zero as Windows shows the path
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset TZ # the Windows runtime reads TZ in a form of its own
else
  RUN=("${EMU[@]}") where=${MURVO_EMULATOR:+emulated}
  where=${where:-native}
  PROG=$M
fi
gen() { "${EMU[@]}" "$genusers" "$@"; }

top=$(mktemp -d)
trap 'chmod -R u+rwx "$top"; rm -rf "$top"' EXIT
chmod 755 "$top"
io=$top/io
CORPUS=$io/corpus
mkdir -p "$CORPUS" && gen corpus "$CORPUS" || exit 1

B=$BANNER
USAGE=' [userfile] [bulletinfile]\r\nif [bulletinfile] is not specified, stdout will be used instead\r\n'

# murvo ARGS...: the murvo under test, however it is run.
murvo() { "${RUN[@]}" "$M" "$@"; }
# noargv: murvo started with no argument zero at all.
noargv() { "$NOARGV" "$M"; }
# as_other ARGS...: murvo as an unprivileged user, where permissions bite.
M_OTHER=$top/murvo-for-others # a copy that user can reach, wherever the build is
cp "$M" "$M_OTHER" && chmod 755 "$M_OTHER"
as_other() {
  if [ "$(id -u)" = 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups "${RUN[@]}" "$M_OTHER" "$@"
  else
    "${RUN[@]}" "$M_OTHER" "$@"
  fi
}
can_drop=yes
[ "$(id -u)" = 0 ] && ! command -v setpriv >/dev/null && can_drop=no

# same_page WHAT FILE GOLDEN: a page, its timestamp aside, is the golden one.
same_page() {
  fix_stamp "$2" >"$io/page-fixed"
  same "$1" "$io/page-fixed" "$3"
}

# new_case NAME: a fresh folder holding a copy of the example as users.dat.
new_case() {
  begin "$1"
  cd "$top" && rm -rf c kept && mkdir c kept && cd c || exit 1
  chmod 755 .
  cp "$EXAMPLES/users.dat" users.dat
  chmod 644 users.dat
}

# keep_all / check_kept [NAMES]: the regular files of the folder, byte for
# byte; with names, only those.
keep_all() { find . -maxdepth 1 -type f -exec cp -p {} ../kept/ \; ; }
check_kept() {
  local f names=("$@")
  [ $# = 0 ] && names=(../kept/*)
  for f in "${names[@]}"; do
    f=$(basename "$f")
    [ -e "../kept/$f" ] || continue
    cmp -s "../kept/$f" "$f" || fail "$f was changed"
  done
}

# files_are NAMES: exactly these files are in the case folder.
files_are() {
  local got
  got=$(ls -A | tr '\n' ' ')
  [ "$got" = "$* " ] || fail "folder holds '$got', expected '$* '"
}

# want_err TEMPLATE: the expected error stream, from printf %b text in which
# @PROG@ stands for the name murvo was started by.
want_err() {
  local w=$1
  w=${w//'${B}'/$B} w=${w//'$B'/$B} w=${w//'$USAGE'/$USAGE}
  if [ "${w%%@PROG@*}" != "$w" ]; then
    printf '%b' "${w%%@PROG@*}"
    printf '%s' "$PROG"
    printf '%b' "${w#*@PROG@}"
  else
    printf '%b' "$w"
  fi
}

# ---- every outcome, one row each -------------------------------------------
#
# what | where | set-up in the folder | command | status | error stream
#   (printf %b; $B is the banner, @PROG@ the name murvo was started by) |
#   standard output: - for none, else the golden page | the files in the
#   folder afterwards
#
# where: all; posix (not under Wine: links, devices, permissions, closed
# streams); native (not under an emulator either).
#
# Every row starts from a folder holding the example as users.dat, and
# users.dat must be as the set-up left it. Where the run fails, every other
# file that was there before is checked unchanged too. Where it writes a
# page to standard output, it is run once more with b.txt named, and that
# file must hold the same page while standard output stays empty.
rows() {
  cat <<'ROWS'
example | all | | murvo users.dat | 0 | $B | example | users.dat
empty user file | all | : >users.dat | murvo users.dat | 0 | $B | empty | users.dat
one byte short of a record | all | head -c 238 "$EXAMPLES/users.dat" >users.dat | murvo users.dat | 0 | $B | empty | users.dat
a trailing part-record is ignored | all | head -c 100 "$EXAMPLES/users.dat" >>users.dat | murvo users.dat | 0 | $B | example | users.dat
three records of all 0x00 | all | cp "$CORPUS/all-00" users.dat | murvo users.dat | 0 | $B | all-00 | users.dat
three records of all 0xFF and a part | all | cp "$CORPUS/all-ff" users.dat; head -c 5 /dev/zero >>users.dat | murvo users.dat | 0 | $B | all-ff | users.dat
names with %s, %n, ESC, LF, 0x1A, high bytes | all | cp "$CORPUS/odd-names" users.dat | murvo users.dat | 0 | $B | odd-names | users.dat
usage: no arguments | all | | murvo | 1 | Usage: @PROG@$USAGE | - | users.dat
usage: three arguments | all | | murvo users.dat b.txt extra | 1 | Usage: @PROG@$USAGE | - | users.dat
usage: four arguments, bulletin file kept | all | echo old >b.txt | murvo a users.dat b.txt d | 1 | Usage: @PROG@$USAGE | - | b.txt users.dat
usage: no argument zero at all | native | | noargv | 1 | Usage: murvo$USAGE | - | users.dat
missing user file | all | | murvo nosuch.dat b.txt | 2 | Couldn't open file nosuch.dat for binary read! | - | users.dat
missing user file, bulletin file kept | all | echo old >b.txt | murvo nosuch.dat b.txt | 2 | Couldn't open file nosuch.dat for binary read! | - | b.txt users.dat
unreadable user file | posix | echo old >b.txt; chmod 000 users.dat | as_other users.dat b.txt | 2 | Couldn't open file users.dat for binary read! | - | b.txt users.dat
user file is a folder | posix | mkdir d | murvo d | 2 | ${B}Couldn't read file d! | - | d users.dat
user file is a folder, bulletin file kept | posix | mkdir d; echo old >b.txt | murvo d b.txt | 2 | ${B}Couldn't read file d! | - | b.txt d users.dat
bulletin file in a missing folder | all | | murvo users.dat no/such/b.txt | 2 | ${B}Couldn't open file no/such/b.txt for text write! | - | users.dat
bulletin file is a folder | all | mkdir d | murvo users.dat d | 2 | ${B}Couldn't open file d for text write! | - | d users.dat
read-only bulletin file | posix | echo old >b.txt; chmod 444 b.txt | as_other users.dat b.txt | 2 | ${B}Couldn't open file b.txt for text write! | - | b.txt users.dat
bulletin file is the user file | all | | murvo users.dat users.dat | 2 | ${B}Won't write the bulletin over the user file users.dat! | - | users.dat
bulletin file is the user file by another path | all | | murvo users.dat ./users.dat | 2 | ${B}Won't write the bulletin over the user file ./users.dat! | - | users.dat
bulletin file is a hard link to the user file | posix | ln users.dat hard.dat | murvo users.dat hard.dat | 2 | ${B}Won't write the bulletin over the user file hard.dat! | - | hard.dat users.dat
bulletin file is a symbolic link to the user file | posix | ln -s users.dat sym.dat | murvo users.dat sym.dat | 2 | ${B}Won't write the bulletin over the user file sym.dat! | - | sym.dat users.dat
user file named by a link to the bulletin file | posix | ln -s users.dat sym.dat | murvo sym.dat users.dat | 2 | ${B}Won't write the bulletin over the user file users.dat! | - | sym.dat users.dat
bulletin file on a full device | posix | | murvo users.dat /dev/full | 2 | ${B}Couldn't write file /dev/full! | - | users.dat
standard output on a full device | posix | | murvo users.dat >/dev/full | 2 | ${B}Couldn't write to standard output! | - | users.dat
standard output closed | posix | | murvo users.dat >&- | 2 | ${B}Couldn't write to standard output! | - | users.dat
standard output closed, bulletin to a file | posix | | murvo users.dat b.txt >&- | 0 | $B | - | b.txt users.dat
ROWS
}

trim() { sed -e 's/^ *//' -e 's/ *$//' <<<"$1"; }

while IFS='|' read -r what rwhere setup cmd want_status werr want_out want_files; do
  what=$(trim "$what") rwhere=$(trim "$rwhere") setup=$(trim "$setup") cmd=$(trim "$cmd")
  want_status=$(trim "$want_status") want_out=$(trim "$want_out") want_files=$(trim "$want_files")
  werr=$(trim "$werr")
  case $rwhere/$where in
    all/* | posix/native | posix/emulated | native/native) ;;
    *) skip "$what: not run $where"; continue ;;
  esac
  case $cmd in as_other*) if [ "$can_drop" = no ]; then
    skip "$what: running as root without setpriv"; continue
  fi ;; esac

  new_case "$what"
  eval "$setup"
  keep_all
  eval "$cmd" >"$io/out" 2>"$io/err"
  status=$?
  [ "$status" = "$want_status" ] || fail "status $status, expected $want_status"
  want_err "$werr" >"$io/want-err"
  same "error stream" "$io/err" "$io/want-err"
  if [ "$want_out" = - ]; then
    [ -s "$io/out" ] && fail "standard output is not empty"
  else
    same_page "standard output" "$io/out" "$golden/$want_out.bulletin"
  fi
  files_are $want_files
  check_kept users.dat
  [ "$status" != 0 ] && check_kept
  end

  if [ "$want_out" != - ]; then
    begin "$what, to a bulletin file"
    eval "$cmd b.txt" >"$io/out" 2>"$io/err"
    status=$?
    [ "$status" = 0 ] || fail "status $status, expected 0"
    same "error stream" "$io/err" "$io/want-err"
    [ -s "$io/out" ] && fail "standard output is not empty"
    same_page "bulletin file" b.txt "$golden/$want_out.bulletin"
    check_kept users.dat
    end
  fi
done < <(rows)

# ---- beyond the table --------------------------------------------------------

new_case "the example file is what the generator makes"
gen example "$io/made.dat" && same "example" "$io/made.dat" users.dat
end

new_case "an existing, longer bulletin file is cut and replaced"
yes 'an old and longer bulletin' | head -c 20000 >b.txt
murvo users.dat b.txt 2>/dev/null
same_page "bulletin file" b.txt "$golden/example.bulletin"
end

if [ "$where" != windows ]; then
  new_case "standard output closed, bulletin to a file: the page is whole"
  murvo users.dat b.txt >&- 2>/dev/null
  same_page "bulletin file" b.txt "$golden/example.bulletin"
  end
fi

# The stamp: the local time of the run, in English whatever the locale.
stamp_in() { # stamp_in TZ ENV...: checks line 3 of a page made under ENV
  local tz=$1 a z line
  shift
  a=$(TZ=$tz LC_ALL=C date +'%a %d.%m.%Y, %H:%M.')
  env "$@" TZ="$tz" "${RUN[@]}" "$M" users.dat >"$io/out" 2>/dev/null
  z=$(TZ=$tz LC_ALL=C date +'%a %d.%m.%Y, %H:%M.')
  line=$(sed -n 3p "$io/out" | tr -d '\r')
  if [ "$line" != "     Last updated $a" ] && [ "$line" != "     Last updated $z" ]; then
    fail "TZ=$tz $*: '$line', expected '     Last updated $a'"
  fi
}
if [ "$where" != windows ]; then
  new_case "the stamp is the local time of the run"
  for tz in UTC Pacific/Kiritimati America/St_Johns; do stamp_in "$tz" LC_ALL=C; done
  end
  if locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    new_case "the stamp is English in a German locale"
    for tz in UTC Pacific/Kiritimati; do
      stamp_in "$tz" LC_ALL=de_DE.UTF-8
      stamp_in "$tz" -u LC_ALL LANG=de_DE.UTF-8 LC_TIME=de_DE.UTF-8
    done
    end
  else
    skip "the stamp in a German locale: no de_DE.UTF-8 here (localedef -i de_DE -f UTF-8 de_DE.UTF-8)"
  fi
fi

summary blackbox
