#!/usr/bin/env bash
# Black-box tests of the whole murvo command: the exact bytes on standard
# output and on the error stream, the exit status, and what became of the
# files it was given.
#
# usage: blackbox.sh MURVO GENUSERS EXEC_NOARGV EXAMPLES_DIR [PART]
#
# PART is one of these; a part that needs a tool missing here, or that has
# nothing to run on this platform, ends with status 77 (skipped):
#   main      every row and case that needs no tool of its own (the default)
#   inject    the rows that inject faults, and SIGTERM during the write: strace
#   as-other  the rows run as an unprivileged user: setpriv, when run as root
#   locale    the stamp in a German locale: that locale, or localedef to make it
#
# The same table runs murvo where it runs:
#   MURVO_EMULATOR="qemu-aarch64"   a prefix for murvo and genusers (qemu-user)
#   MURVO_WINE=/usr/lib/wine/wine64 murvo is a Windows build, run under Wine
set -u
M=$(realpath "$1") genusers=$(realpath "$2") NOARGV=$(realpath "$3") EXAMPLES=$(realpath "$4")
part=${5:-main}
golden=$(cd "$(dirname "$0")" && pwd)/golden
# shellcheck source=pagelib.sh
. "$(dirname "$0")/pagelib.sh"

read -r -a EMU <<<"${MURVO_EMULATOR:-}"
WINE=${MURVO_WINE:-}
if [ -n "$WINE" ]; then
  RUN=("$WINE") where=windows
  PROG="Z:${M//\//\\}" # argument zero as Windows shows the path
  wine_env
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
FORMS='FORM is ansi, plain, utf8, utf8-plain, html, html-plain or json\r\n'

# murvo ARGS...: the murvo under test, however it is run. Now and then Wine
# itself fails to start a program: a status with nothing or only Wine's own
# words on the error stream, which murvo never ends with. Such a start is
# made again, and said so; every failure of murvo's own still counts.
murvo() {
  if [ -z "$WINE" ]; then
    "${RUN[@]}" "$M" "$@"
    return
  fi
  local status try
  for try in 1 2 3; do
    "${RUN[@]}" "$M" "$@" 2>"$top/wine-err"
    status=$?
    if [ "$status" = 0 ] || { [ -s "$top/wine-err" ] && ! grep -q '^wine' "$top/wine-err"; }; then
      break
    fi
    echo "NOTE: $case_name: Wine failed to start murvo (status $status: $(head -c 200 "$top/wine-err")); starting it again" >>"$top/wine-notes"
  done
  cat "$top/wine-err" >&2
  return "$status"
}
# noargv: murvo started with no argument zero at all.
noargv() { "$NOARGV" "$M"; }
# as_other ARGS...: murvo as an unprivileged user, where permissions bite.
M_OTHER=$top/murvo-for-others # a copy that user can reach, wherever the build is
cp "$M" "$M_OTHER" && chmod 755 "$M_OTHER"
as_other() { as_nobody "${RUN[@]}" "$M_OTHER" "$@"; }

# inject [--last | --nth N] SYSCALL ERRNO REGEX ARGS...: murvo with one
# call of SYSCALL made to fail with ERRNO (strace's fault injection): the
# first (the last, the Nth) whose trace line, with its files named, matches
# REGEX.
inject() {
  local pick=()
  case $1 in
    --last) pick=(--last); shift ;;
    --nth) pick=(--nth "$2"); shift 2 ;;
  esac
  local sc=$1 err=$2 which=$3
  shift 3
  find_call "${pick[@]}" "$sc" "$which" "$@" || { echo "no $sc call matches $which"; return 99; }
  traced strace -o /dev/null -e trace="$sc" -e inject="$sc:error=$err:when=$nr" "$M" "$@"
}

# The German locale: the system's, or else one made here from the sources in
# Debian's locales package, as in a package build's clean chroot.
de=()
german_locale() {
  if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    mkdir -p "$top/locale"
    localedef -i de_DE -f UTF-8 "$top/locale/de_DE.UTF-8" >/dev/null 2>&1
    de=(LOCPATH="$top/locale")
  fi
  [ "$(env "${de[@]}" LC_ALL=de_DE.UTF-8 date -d 2026-12-20 +%a 2>/dev/null)" = So ]
}

# A part with nothing to run here ends as skipped, and says why.
TEST="blackbox $part"
case $part/$where in
  main/*) ;;
  */windows) skip_all "not run under Wine" ;;
  inject/*) need_native_strace ;;
  as-other/*) [ "$(id -u)" != 0 ] || need_tool setpriv util-linux ;;
  locale/*) german_locale || skip_all "no de_DE.UTF-8 here, nor the locales package to make one" ;;
  *) echo "blackbox.sh: no part '$part'" >&2; exit 2 ;;
esac

# golden NAME: the golden file of a row; a name without a dot is a .bulletin.
golden_of() { case $1 in *.*) echo "$golden/$1" ;; *) echo "$golden/$1.bulletin" ;; esac; }

# want_err TEMPLATE: the expected error stream, from printf %b text in which
# each @PROG@ stands for the name murvo was started by.
want_err() {
  local w=$1
  w=${w//'${B}'/$B} w=${w//'$B'/$B} w=${w//'$USAGE'/$USAGE} w=${w//'$FORMS'/$FORMS}
  while [ "${w%%@PROG@*}" != "$w" ]; do
    printf '%b' "${w%%@PROG@*}"
    printf '%s' "$PROG"
    w=${w#*@PROG@}
  done
  printf '%b' "$w"
}

# stamp_in TZ [NAME=VALUE | -NAME]...: line 3 of a page made with those
# variables set or unset; an empty TZ is the system's own zone.
stamp_in() {
  local tz=$1 a z line kv
  shift
  a=$([ -n "$tz" ] && export TZ="$tz"; LC_ALL=C date +'%a %d.%m.%Y, %H:%M.')
  (
    [ -n "$tz" ] && export TZ="$tz"
    for kv in "$@"; do
      case $kv in -*) unset "${kv#-}" ;; *) export "${kv?}" ;; esac
    done
    murvo users.dat
  ) >"$io/out" 2>/dev/null
  z=$([ -n "$tz" ] && export TZ="$tz"; LC_ALL=C date +'%a %d.%m.%Y, %H:%M.')
  line=$(sed -n 3p "$io/out" | tr -d '\r')
  if [ "$line" != "     Last updated $a" ] && [ "$line" != "     Last updated $z" ]; then
    fail "TZ=$tz $*: '$line', expected '     Last updated $a'"
  fi
}

# ---- every outcome, one row each -------------------------------------------
#
# what | where | set-up in the folder | command | status | error stream
#   (printf %b; $B is the banner, @PROG@ the name murvo was started by) |
#   standard output: - for none, else the golden page | the files in the
#   folder afterwards | b.txt afterwards: - unchecked, old as before, or a
#   golden page, replaced (a new file) or in place (the same file); cut: a
#   failed write in place, which may leave it short | again: b.txt, or -
#
# where: all; posix (not under Wine: links, devices, permissions, closed
# streams); native (not under an emulator either); as-other (posix, run
# as an unprivileged user by the part as-other); inject (native x86-64,
# faults injected by the part inject).
#
# Every row starts from a folder holding the example as users.dat, and
# users.dat must be as the set-up left it. Where the run fails, every other
# file that was there before is checked unchanged too.
#
# again b.txt: the row is run a second time, as the case "WHAT, to a
# bulletin file", with " b.txt" appended to its command. That run must end
# with status 0 and the same error stream, write nothing to standard output,
# and leave in b.txt the page of the standard output column. So the row's
# command writes a page to standard output and ends in its operands, with
# no "-" among them and no redirection or ")" after them.
rows() {
  cat <<'ROWS'
example | all | | murvo users.dat | 0 | $B | example | users.dat | - | b.txt
empty user file | all | : >users.dat | murvo users.dat | 0 | $B | empty | users.dat | - | b.txt
one byte short of a record | all | head -c 238 "$EXAMPLES/users.dat" >users.dat | murvo users.dat | 0 | $B | empty | users.dat | - | b.txt
a trailing part-record is ignored | all | head -c 100 "$EXAMPLES/users.dat" >>users.dat | murvo users.dat | 0 | $B | example | users.dat | - | b.txt
three records of all 0x00 | all | cp "$CORPUS/all-00" users.dat | murvo users.dat | 0 | $B | all-00 | users.dat | - | b.txt
three records of all 0xFF and a part | all | cp "$CORPUS/all-ff" users.dat; head -c 5 /dev/zero >>users.dat | murvo users.dat | 0 | $B | all-ff | users.dat | - | b.txt
names with %s, %n, ESC, LF, 0x1A, high bytes | all | cp "$CORPUS/odd-names" users.dat | murvo users.dat | 0 | $B | odd-names | users.dat | - | b.txt
names with every control byte, at places 1, 2 and 5: shown as ? | all | gen hostile users.dat | murvo users.dat | 0 | $B | hostile | users.dat | - | b.txt
standard output appended to the user file | posix | | murvo users.dat >>users.dat | 2 | ${B}Won't write the bulletin over the user file users.dat! | - | users.dat | - | -
standard output is the user file, emptied by the shell | posix | : >users.dat | murvo users.dat >users.dat | 2 | ${B}Won't write the bulletin over the user file users.dat! | - | users.dat | - | -
standard output is the user file through another name | posix | ln users.dat hard.dat | murvo hard.dat >>users.dat | 2 | ${B}Won't write the bulletin over the user file hard.dat! | - | hard.dat users.dat | - | -
user file /dev/null, standard output /dev/null | posix | | murvo /dev/null >/dev/null | 0 | $B | - | users.dat | - | -
user file and bulletin file both /dev/null | posix | | murvo /dev/null /dev/null | 0 | $B | - | users.dat | - | -
bulletin file /dev/stdout, the user file by the shell | posix | | murvo users.dat /dev/stdout >>users.dat | 2 | ${B}Won't write the bulletin over the user file /dev/stdout! | - | users.dat | - | -
usage: no arguments | all | | murvo | 1 | Usage: @PROG@$USAGE | - | users.dat | - | -
usage: three arguments | all | | murvo users.dat b.txt extra | 1 | Usage: @PROG@$USAGE | - | users.dat | - | -
usage: four arguments, bulletin file kept | all | echo old >b.txt | murvo a users.dat b.txt d | 1 | Usage: @PROG@$USAGE | - | b.txt users.dat | - | -
usage: no argument zero at all | native | | noargv | 1 | Usage: murvo$USAGE | - | users.dat | - | -
missing user file | all | | murvo nosuch.dat b.txt | 2 | Couldn't open file nosuch.dat for binary read! | - | users.dat | - | -
missing user file, bulletin file kept | all | echo old >b.txt | murvo nosuch.dat b.txt | 2 | Couldn't open file nosuch.dat for binary read! | - | b.txt users.dat | - | -
unreadable user file | as-other | echo old >b.txt; chmod 000 users.dat | as_other users.dat b.txt | 2 | Couldn't open file users.dat for binary read! | - | b.txt users.dat | - | -
user file is a folder | posix | mkdir d | murvo d | 2 | ${B}Couldn't read file d! | - | d users.dat | - | -
user file is a folder, bulletin file kept | posix | mkdir d; echo old >b.txt | murvo d b.txt | 2 | ${B}Couldn't read file d! | - | b.txt d users.dat | - | -
bulletin file in a missing folder | all | | murvo users.dat no/such/b.txt | 2 | ${B}Couldn't open file no/such/b.txt for text write! | - | users.dat | - | -
empty bulletin file name: nothing made | all | | murvo users.dat '' | 2 | ${B}Couldn't open file  for text write! | - | users.dat | - | -
bulletin file is a folder | all | mkdir d | murvo users.dat d | 2 | ${B}Couldn't open file d for text write! | - | d users.dat | - | -
read-only bulletin file | as-other | echo old >b.txt; chmod 444 b.txt | as_other users.dat b.txt | 2 | ${B}Couldn't open file b.txt for text write! | - | b.txt users.dat | - | -
bulletin file is the user file | all | | murvo users.dat users.dat | 2 | ${B}Won't write the bulletin over the user file users.dat! | - | users.dat | - | -
bulletin file is the user file by another path | all | | murvo users.dat ./users.dat | 2 | ${B}Won't write the bulletin over the user file ./users.dat! | - | users.dat | - | -
bulletin file is a hard link to the user file | posix | ln users.dat hard.dat | murvo users.dat hard.dat | 2 | ${B}Won't write the bulletin over the user file hard.dat! | - | hard.dat users.dat | - | -
bulletin file is a symbolic link to the user file | posix | ln -s users.dat sym.dat | murvo users.dat sym.dat | 2 | ${B}Won't write the bulletin over the user file sym.dat! | - | sym.dat users.dat | - | -
user file named by a link to the bulletin file | posix | ln -s users.dat sym.dat | murvo sym.dat users.dat | 2 | ${B}Won't write the bulletin over the user file users.dat! | - | sym.dat users.dat | - | -
bulletin file on a full device | posix | | murvo users.dat /dev/full | 2 | ${B}Couldn't write file /dev/full! | - | users.dat | - | -
standard output on a full device | posix | | murvo users.dat >/dev/full | 2 | ${B}Couldn't write to standard output! | - | users.dat | - | -
standard output closed | posix | | murvo users.dat >&- | 2 | ${B}Couldn't write to standard output! | - | users.dat | - | -
standard output closed, bulletin to a file | posix | | murvo users.dat b.txt >&- | 0 | $B | - | b.txt users.dat | example replaced | -
bulletin file replaced whole | all | echo old >b.txt | murvo users.dat b.txt | 0 | $B | - | b.txt users.dat | example replaced | -
bulletin file with a second hard link: in place | posix | echo old >b.txt; ln b.txt hard.txt | murvo users.dat b.txt | 0 | $B | - | b.txt hard.txt users.dat | example in place | -
bulletin file in a folder murvo can't write: in place | as-other | echo old >b.txt; chmod 666 b.txt; chmod 555 . | as_other users.dat b.txt | 0 | $B | - | b.txt users.dat | example in place | -
file-size limit: old bulletin kept | posix | echo old >b.txt | (ulimit -f 1; murvo users.dat b.txt) | 2 | ${B}Couldn't write file b.txt! | - | b.txt users.dat | old | -
file-size limit on standard output | posix | | (ulimit -f 1; murvo users.dat >big.txt) | 2 | ${B}Couldn't write to standard output! | - | big.txt users.dat | - | -
injected: the temporary file can't be made: in place | inject | echo old >b.txt | inject openat EACCES '\.murvo-' users.dat b.txt | 0 | $B | - | b.txt users.dat | example in place | -
injected: write fails (ENOSPC) | inject | echo old >b.txt | inject write ENOSPC '\.murvo-' users.dat b.txt | 2 | ${B}Couldn't write file b.txt! | - | b.txt users.dat | old | -
injected: fsync fails (EIO) | inject | echo old >b.txt | inject fsync EIO '\.murvo-' users.dat b.txt | 2 | ${B}Couldn't write file b.txt! | - | b.txt users.dat | old | -
injected: close fails (EIO) | inject | echo old >b.txt | inject close EIO '\.murvo-' users.dat b.txt | 2 | ${B}Couldn't write file b.txt! | - | b.txt users.dat | old | -
injected: fchmod refused (EPERM): in place | inject | echo old >b.txt; chmod 640 b.txt | inject fchmod EPERM . users.dat b.txt | 0 | $B | - | b.txt users.dat | example in place | -
injected: fchown refused (EPERM): in place | inject | echo old >b.txt; chmod 640 b.txt | inject fchown EPERM . users.dat b.txt | 0 | $B | - | b.txt users.dat | example in place | -
injected: rename refused (EACCES) | inject | echo old >b.txt | inject renameat EACCES . users.dat b.txt | 2 | ${B}Couldn't write file b.txt! | - | b.txt users.dat | old | -
injected: rename across file systems (EXDEV): in place | inject | echo old >b.txt | inject renameat EXDEV . users.dat b.txt | 0 | $B | - | b.txt users.dat | example in place | -
injected: rename of a mount point (EBUSY): in place | inject | echo old >b.txt | inject renameat EBUSY . users.dat b.txt | 0 | $B | - | b.txt users.dat | example in place | -
injected: the user file's read fails (EIO) | inject | echo old >b.txt | inject read EIO 'users\.dat>' users.dat b.txt | 2 | ${B}Couldn't read file users.dat! | - | b.txt users.dat | old | -
injected: the in-place write fails (ENOSPC) | inject | echo old >b.txt; ln b.txt hard.txt | inject write ENOSPC 'b\.txt>' users.dat b.txt | 2 | ${B}Couldn't write file b.txt! | - | b.txt hard.txt users.dat | cut | -
injected: the in-place close fails (EIO) | inject | echo old >b.txt; ln b.txt hard.txt | inject --last close EIO 'b\.txt>' users.dat b.txt | 2 | ${B}Couldn't write file b.txt! | - | b.txt hard.txt users.dat | cut | -
injected: the in-place cut fails (EIO) | inject | echo old >b.txt; ln b.txt hard.txt | inject ftruncate EIO 'b\.txt>' users.dat b.txt | 2 | ${B}Couldn't write file b.txt! | - | b.txt hard.txt users.dat | cut | -
injected: the in-place flush fails (EIO) | inject | echo old >b.txt; ln b.txt hard.txt | inject fsync EIO 'b\.txt>' users.dat b.txt | 2 | ${B}Couldn't write file b.txt! | - | b.txt hard.txt users.dat | cut | -
injected: a file system without file flags (ENOTTY) | inject | echo old >b.txt | inject ioctl ENOTTY 'b\.txt>' users.dat b.txt | 0 | $B | - | b.txt users.dat | example replaced | -
injected: the old attributes can't be listed (EIO): in place | inject | echo old >b.txt | inject flistxattr EIO 'b\.txt>' users.dat b.txt | 0 | $B | - | b.txt users.dat | example in place | -
injected: the inherited ACL can't be removed (EIO): in place | inject | echo old >b.txt | inject fremovexattr EIO '\.murvo-' users.dat b.txt | 0 | $B | - | b.txt users.dat | example in place | -
injected: the opened bulletin file can't be told (EIO on its fstat): old page kept | inject | echo old >b.txt | inject --nth 3 newfstatat EIO 'b\.txt>' users.dat b.txt | 2 | ${B}Couldn't open file b.txt for text write! | - | b.txt users.dat | old | -
injected: standard output can't be told, appended to the user file: refused | inject | | inject newfstatat EIO '\(1<' -q users.dat >>users.dat | 2 | Couldn't write to standard output! | - | users.dat | - | -
option --help | all | | murvo --help | 0 | | help | users.dat | - | -
option -h among operands: nothing opened | all | | murvo users.dat b.txt -h | 0 | | help | users.dat | - | -
option --version | all | | murvo --version | 0 | | version | users.dat | - | -
option -q: no banner | all | | murvo -q users.dat | 0 | | example | users.dat | - | b.txt
option --quiet after the operand | all | | murvo users.dat --quiet | 0 | | example | users.dat | - | b.txt
option -q: errors still written | all | | murvo -q nosuch.dat b.txt | 2 | Couldn't open file nosuch.dat for binary read! | - | users.dat | - | -
option -q on a read error | posix | mkdir d | murvo -q d b.txt | 2 | Couldn't read file d! | - | d users.dat | - | -
option --plain: no colour codes | all | | murvo --plain users.dat | 0 | $B | plain | users.dat | - | b.txt
options -q and --plain together | all | | murvo --plain -q users.dat | 0 | | plain | users.dat | - | b.txt
option --plain: control bytes still masked | all | gen hostile users.dat | murvo --plain users.dat | 0 | $B | hostile-plain | users.dat | - | b.txt
option --utf8: the example has no byte from 0x80 up | all | | murvo --utf8 users.dat | 0 | $B | example-utf8 | users.dat | - | b.txt
option --utf8: names in UTF-8, padded by characters | all | gen markup users.dat | murvo --utf8 users.dat | 0 | $B | markup-utf8 | users.dat | - | b.txt
option --utf8: control bytes still masked | all | gen hostile users.dat | murvo --utf8 users.dat | 0 | $B | hostile-utf8 | users.dat | - | b.txt
without --utf8 the names keep their code page 437 bytes | all | gen markup users.dat | murvo users.dat | 0 | $B | markup | users.dat | - | b.txt
options --plain and --utf8 | all | gen markup users.dat | murvo --plain --utf8 users.dat | 0 | $B | markup-plain-utf8 | users.dat | - | b.txt
options --plain and --utf8, the example | all | | murvo --utf8 --plain users.dat | 0 | $B | example-plain-utf8 | users.dat | - | b.txt
options --plain and --utf8, control bytes | all | gen hostile users.dat | murvo --plain --utf8 users.dat | 0 | $B | hostile-plain-utf8 | users.dat | - | b.txt
option --plain, names in code page 437 | all | gen markup users.dat | murvo --plain users.dat | 0 | $B | markup-plain | users.dat | - | b.txt
option --html | all | | murvo --html users.dat | 0 | $B | example.html | users.dat | - | b.txt
option --html: names that are markup | all | gen markup users.dat | murvo --html users.dat | 0 | $B | markup.html | users.dat | - | b.txt
option --html: control bytes | all | gen hostile users.dat | murvo --html users.dat | 0 | $B | hostile.html | users.dat | - | b.txt
options --html and --plain: no colour marks | all | | murvo --html --plain users.dat | 0 | $B | example-plain.html | users.dat | - | b.txt
options --html and --plain, names that are markup | all | gen markup users.dat | murvo --plain --html users.dat | 0 | $B | markup-plain.html | users.dat | - | b.txt
options --html and --plain, control bytes | all | gen hostile users.dat | murvo --plain --html users.dat | 0 | $B | hostile-plain.html | users.dat | - | b.txt
options --html and --utf8: the same page | all | gen markup users.dat | murvo --html --utf8 users.dat | 0 | $B | markup.html | users.dat | - | b.txt
options --html and -q | all | | murvo -q --html users.dat | 0 | | example.html | users.dat | - | b.txt
option --html, - as the bulletin file | all | | murvo --html users.dat - | 0 | $B | example.html | users.dat | - | -
option --html, bulletin file replaced whole | all | echo old >b.txt | murvo --html users.dat b.txt | 0 | $B | - | b.txt users.dat | example.html replaced | -
option --json | all | | murvo --json users.dat | 0 | $B | example.json | users.dat | - | b.txt
option --json: names that are markup | all | gen markup users.dat | murvo --json users.dat | 0 | $B | markup.json | users.dat | - | b.txt
option --json: control bytes | all | gen hostile users.dat | murvo --json users.dat | 0 | $B | hostile.json | users.dat | - | b.txt
options --json, --plain and --utf8: the same document | all | gen markup users.dat | murvo --json --plain --utf8 users.dat | 0 | $B | markup.json | users.dat | - | b.txt
option --json, standard input and output | all | | murvo -q --json - - <users.dat | 0 | | example.json | users.dat | - | -
option --json, bulletin file with a second hard link: in place | posix | echo old >b.txt; ln b.txt hard.txt | murvo --json users.dat b.txt | 0 | $B | - | b.txt hard.txt users.dat | example.json in place | -
option --json on a full device | posix | | murvo --json users.dat /dev/full | 2 | ${B}Couldn't write file /dev/full! | - | users.dat | - | -
usage: --html with --json, nothing opened or created | all | | murvo --html --json users.dat b.txt | 1 | Options --html and --json can't be used together\r\nUsage: @PROG@$USAGE | - | users.dat | - | -
usage: --json with --html, bulletin file kept | all | echo old >b.txt | murvo --json -q --html users.dat b.txt | 1 | Options --html and --json can't be used together\r\nUsage: @PROG@$USAGE | - | b.txt users.dat | old | -
usage: --html with --json before --help | all | | murvo --help --html --json | 1 | Options --html and --json can't be used together\r\nUsage: @PROG@$USAGE | - | users.dat | - | -
usage: --html with --json, no operand | all | | murvo --html --json | 1 | Options --html and --json can't be used together\r\nUsage: @PROG@$USAGE | - | users.dat | - | -
unknown long option: nothing opened or created | all | | murvo --bogus users.dat b.txt | 1 | Unknown option --bogus\r\nUsage: @PROG@$USAGE | - | users.dat | - | -
unknown short option | all | echo old >b.txt | murvo -x users.dat b.txt | 1 | Unknown option -x\r\nUsage: @PROG@$USAGE | - | b.txt users.dat | old | -
unknown short option in a cluster after a long option | all | | murvo --plain -xq users.dat | 1 | Unknown option -x\r\nUsage: @PROG@$USAGE | - | users.dat | - | -
unknown short option at the end of a cluster | all | | murvo -qx users.dat | 1 | Unknown option -x\r\nUsage: @PROG@$USAGE | - | users.dat | - | -
of two unknown options, the first is named | all | | murvo --bogus -y users.dat | 1 | Unknown option --bogus\r\nUsage: @PROG@$USAGE | - | users.dat | - | -
an option given a value it doesn't take | all | | murvo --plain=yes users.dat | 1 | Unknown option --plain=yes\r\nUsage: @PROG@$USAGE | - | users.dat | - | -
usage: options but no operand | all | | murvo -q --plain | 1 | Usage: @PROG@$USAGE | - | users.dat | - | -
usage: three operands with options | all | | murvo -q users.dat b.txt c.txt | 1 | Usage: @PROG@$USAGE | - | users.dat | - | -
-- ends the options: a user file named -odd.dat | all | cp users.dat ./-odd.dat | murvo -- -odd.dat | 0 | $B | example | -odd.dat users.dat | - | b.txt
-- ends the options: a bulletin file named -h | all | | murvo -q -- users.dat -h | 0 | | - | -h users.dat | - | -
- as the user file: standard input | all | | murvo - <users.dat | 0 | $B | example | users.dat | - | -
- as the bulletin file: standard output | all | | murvo users.dat - | 0 | $B | example | users.dat | - | -
- for both | all | | murvo -q - - <users.dat | 0 | | example | users.dat | - | -
- as the user file and the bulletin file the same file | posix | echo old >b.txt | murvo - b.txt <b.txt | 2 | ${B}Won't write the bulletin over the user file b.txt! | - | b.txt users.dat | old | -
- as the user file, standard output the same file | posix | | murvo - <users.dat >>users.dat | 2 | ${B}Won't write the bulletin over the user file -! | - | users.dat | - | -
--help writes to a full standard output | posix | | murvo --help >/dev/full | 2 | Couldn't write to standard output! | - | users.dat | - | -
option -o ansi: the page, and nothing on standard output | all | gen markup users.dat | murvo users.dat -o ansi:b.txt | 0 | $B | - | b.txt users.dat | markup replaced | -
option -o plain | all | gen markup users.dat | murvo users.dat -o plain:b.txt | 0 | $B | - | b.txt users.dat | markup-plain replaced | -
option -o utf8 | all | gen markup users.dat | murvo users.dat -o utf8:b.txt | 0 | $B | - | b.txt users.dat | markup-utf8 replaced | -
option -o utf8-plain | all | gen markup users.dat | murvo users.dat -o utf8-plain:b.txt | 0 | $B | - | b.txt users.dat | markup-plain-utf8 replaced | -
option -o html | all | gen markup users.dat | murvo users.dat -o html:b.txt | 0 | $B | - | b.txt users.dat | markup.html replaced | -
option -o html-plain | all | gen markup users.dat | murvo users.dat -o html-plain:b.txt | 0 | $B | - | b.txt users.dat | markup-plain.html replaced | -
option -o json | all | gen markup users.dat | murvo users.dat -o json:b.txt | 0 | $B | - | b.txt users.dat | markup.json replaced | -
option --output=FORM:FILE | all | gen markup users.dat | murvo --output=utf8:b.txt users.dat | 0 | $B | - | b.txt users.dat | markup-utf8 replaced | -
option --output FORM:FILE, two arguments | all | | murvo users.dat --output json:b.txt | 0 | $B | - | b.txt users.dat | example.json replaced | -
option -o in a cluster after -q | all | | murvo -qo plain:b.txt users.dat | 0 | | - | b.txt users.dat | plain replaced | -
option -o: the other options choose the bulletin file's form alone | all | gen markup users.dat | murvo --json --plain users.dat -o utf8:b.txt | 0 | $B | - | b.txt users.dat | markup-utf8 replaced | -
option -o json:-: the document on standard output | all | | murvo users.dat -o json:- | 0 | $B | example.json | users.dat | - | -
option -o html:- with -q and standard input | all | | murvo -q -o html:- - <users.dat | 0 | | example.html | users.dat | - | -
option -o, bulletin file with a second hard link: in place | posix | echo old >b.txt; ln b.txt hard.txt | murvo users.dat -o json:b.txt | 0 | $B | - | b.txt hard.txt users.dat | example.json in place | -
option -o with an empty file name: nothing made | all | | murvo users.dat -o json: | 2 | ${B}Couldn't open file  for text write! | - | users.dat | - | -
usage: -o of an unknown form, nothing opened or created | all | echo old >b.txt | murvo users.dat b.txt -o bogus:c.txt | 1 | Unknown form in -o bogus:c.txt\r\n$FORMSUsage: @PROG@$USAGE | - | b.txt users.dat | old | -
usage: -o without a colon | all | | murvo users.dat -o json | 1 | Unknown form in -o json\r\n$FORMSUsage: @PROG@$USAGE | - | users.dat | - | -
usage: -o with a Windows name is no form | all | | murvo users.dat -o 'C:\bbs\top.ans' | 1 | Unknown form in -o C:\\bbs\\top.ans\r\n$FORMSUsage: @PROG@$USAGE | - | users.dat | - | -
usage: -o of a form in capitals | all | | murvo users.dat -o JSON:c.json | 1 | Unknown form in -o JSON:c.json\r\n$FORMSUsage: @PROG@$USAGE | - | users.dat | - | -
usage: -o of a form's first letters | all | | murvo users.dat -o utf:c.txt | 1 | Unknown form in -o utf:c.txt\r\n$FORMSUsage: @PROG@$USAGE | - | users.dat | - | -
usage: --output= with nothing after it | all | | murvo users.dat --output= | 1 | Unknown form in -o \r\n$FORMSUsage: @PROG@$USAGE | - | users.dat | - | -
usage: -o at the end, with nothing after it | all | | murvo users.dat -o | 1 | Option -o wants FORM:FILE\r\nUsage: @PROG@$USAGE | - | users.dat | - | -
usage: --output at the end, with nothing after it | all | | murvo users.dat --output | 1 | Option -o wants FORM:FILE\r\nUsage: @PROG@$USAGE | - | users.dat | - | -
usage: of two bad -o, the first is named | all | | murvo users.dat -o x:a.txt -o y:b.txt | 1 | Unknown form in -o x:a.txt\r\n$FORMSUsage: @PROG@$USAGE | - | users.dat | - | -
usage: an unknown option before a bad -o is named | all | | murvo --bogus -o x:a.txt users.dat | 1 | Unknown option --bogus\r\nUsage: @PROG@$USAGE | - | users.dat | - | -
usage: a bad -o before --help | all | | murvo --help -o bogus | 1 | Unknown form in -o bogus\r\n$FORMSUsage: @PROG@$USAGE | - | users.dat | - | -
usage: -o 17 times, nothing created | all | | murvo users.dat $(seq -f '-o ansi:f%g.txt' 17) | 1 | Option -o may be given at most 16 times\r\nUsage: @PROG@$USAGE | - | users.dat | - | -
usage: -o but no user file | all | | murvo -o ansi:b.txt | 1 | Usage: @PROG@$USAGE | - | users.dat | - | -
usage: one file named twice by -o, nothing written | all | echo old >b.txt | murvo users.dat -o ansi:b.txt -o plain:b.txt | 1 | Output b.txt named twice\r\nUsage: @PROG@$USAGE | - | b.txt users.dat | old | -
usage: the bulletin file named again by -o | all | echo old >b.txt | murvo users.dat b.txt -o json:c.json -o plain:b.txt | 1 | Output b.txt named twice\r\nUsage: @PROG@$USAGE | - | b.txt users.dat | old | -
usage: standard output twice by -o | all | | murvo users.dat -o ansi:- -o json:- | 1 | Standard output named twice\r\nUsage: @PROG@$USAGE | - | users.dat | - | -
usage: - as the bulletin file and -o to standard output | all | | murvo users.dat - -o json:- | 1 | Standard output named twice\r\nUsage: @PROG@$USAGE | - | users.dat | - | -
usage: an -o file and a hard link to it | posix | echo old >b.txt; ln b.txt hard.txt | murvo users.dat -o ansi:b.txt -o plain:hard.txt | 1 | Outputs b.txt and hard.txt are the same file\r\nUsage: @PROG@$USAGE | - | b.txt hard.txt users.dat | old | -
usage: the bulletin file and a symbolic link to it | posix | echo old >b.txt; ln -s b.txt sym.txt | murvo users.dat b.txt -o plain:sym.txt | 1 | Outputs b.txt and sym.txt are the same file\r\nUsage: @PROG@$USAGE | - | b.txt sym.txt users.dat | old | -
usage: a new file by two names, nothing created | all | | murvo users.dat -o ansi:new.txt -o plain:./new.txt | 1 | Outputs new.txt and ./new.txt are the same file\r\nUsage: @PROG@$USAGE | - | users.dat | - | -
usage: a new file and a dangling link to it, nothing created | posix | ln -s new.txt link.txt | murvo users.dat -o ansi:new.txt -o plain:link.txt | 1 | Outputs new.txt and link.txt are the same file\r\nUsage: @PROG@$USAGE | - | link.txt users.dat | - | -
one new name in two folders: two files | all | mkdir d e | murvo users.dat -o ansi:d/n.txt -o json:e/n.txt | 0 | $B | - | d e users.dat | - | -
option -o: the first colon ends FORM, the others are the file's | posix | | murvo users.dat -o ansi:a:b.txt | 0 | $B | - | a:b.txt users.dat | - | -
usage: a new file and a dangling link beside it in a folder, which names it from there | posix | mkdir d; ln -s n.txt d/l.txt | murvo users.dat -o ansi:d/n.txt -o plain:d/l.txt | 1 | Outputs d/n.txt and d/l.txt are the same file\r\nUsage: @PROG@$USAGE | - | d users.dat | - | -
usage: a new file by two names through a linked folder | posix | mkdir d; ln -s d e | murvo users.dat -o ansi:d/n.txt -o plain:e/n.txt | 1 | Outputs d/n.txt and e/n.txt are the same file\r\nUsage: @PROG@$USAGE | - | d e users.dat | - | -
usage: standard output by name and as - | posix | | murvo users.dat -o json:/dev/stdout -o ansi:- | 1 | Outputs /dev/stdout and - are the same file\r\nUsage: @PROG@$USAGE | - | users.dat | - | -
usage: standard output is an -o file | posix | echo old >b.txt | murvo users.dat - -o json:b.txt >>b.txt | 1 | Outputs - and b.txt are the same file\r\nUsage: @PROG@$USAGE | - | b.txt users.dat | old | -
usage: option --help before two outputs of one name: the help, nothing looked up | all | | murvo --help users.dat -o ansi:b.txt -o plain:b.txt | 0 | | help | users.dat | - | -
an -o file that is the user file: refused | all | | murvo users.dat -o json:users.dat | 2 | ${B}Won't write the bulletin over the user file users.dat! | - | users.dat | - | -
an -o to standard output, appended to the user file | posix | | murvo users.dat -o json:- >>users.dat | 2 | ${B}Won't write the bulletin over the user file users.dat! | - | users.dat | - | -
- as the bulletin file, standard output appended to the user file | posix | | murvo users.dat - >>users.dat | 2 | ${B}Won't write the bulletin over the user file users.dat! | - | users.dat | - | -
-v: a missing folder: the system's reason | posix | | murvo -v users.dat no/such/b.txt | 2 | ${B}Couldn't open file no/such/b.txt for text write!\r\nno: No such file or directory\r\n | - | users.dat | - | -
-v with -q: no banner, the reason | posix | | murvo -q -v users.dat no/such/b.txt | 2 | Couldn't open file no/such/b.txt for text write!\r\nno: No such file or directory\r\n | - | users.dat | - | -
-v: a folder as the bulletin file: never written | posix | mkdir d | murvo -v users.dat d | 2 | ${B}Couldn't open file d for text write!\r\nd is a folder or a block device, which murvo never writes a page to; name a file\r\n | - | d users.dat | - | -
-v: a missing user file | posix | | murvo --verbose nosuch.dat b.txt | 2 | Couldn't open file nosuch.dat for binary read!\r\nnosuch.dat: No such file or directory\r\n | - | users.dat | - | -
-v: a user file that can't be read | posix | mkdir d | murvo -v d b.txt | 2 | ${B}Couldn't read file d!\r\nd: Is a directory\r\n | - | d users.dat | - | -
-v: a write that failed after the open | posix | | murvo -v users.dat /dev/full | 2 | ${B}Couldn't write file /dev/full!\r\n/dev/full: No space left on device\r\n | - | users.dat | - | -
-v: the user file as the bulletin file | all | | murvo -v users.dat users.dat | 2 | ${B}Won't write the bulletin over the user file users.dat!\r\nThe page and the user file are one file; name another for the page\r\n | - | users.dat | - | -
-v: one failure among outputs: each line ended, the others said | posix | | murvo -v users.dat no/p.txt -o ansi:- | 2 | ${B}Couldn't open file no/p.txt for text write!\r\nno: No such file or directory\r\nWrote standard output: as a stream\r\n | example | users.dat | - | -
-v: how each page went in | posix | echo old >b.txt; echo old >c.txt; ln c.txt hard.txt | murvo -v users.dat b.txt -o plain:c.txt -o json:n.json -o plain:/dev/null -o ansi:- | 0 | ${B}Wrote b.txt: replaced whole\r\nWrote c.txt: in place, over its old bytes\r\nWrote n.json: a new file\r\nWrote /dev/null: as a stream\r\nWrote standard output: as a stream\r\n | example | b.txt c.txt hard.txt n.json users.dat | example replaced | -
-v: an empty user file: a warning, the page as without it | all | : >users.dat | murvo -v users.dat | 0 | ${B}Warning: users.dat holds no whole record of 239 bytes\r\nWrote standard output: as a stream\r\n | empty | users.dat | - | -
-v: a part-record: a warning of its length | all | head -c 100 "$EXAMPLES/users.dat" >>users.dat | murvo -v users.dat | 0 | ${B}Warning: users.dat ends in a part-record of 100 bytes, left out\r\nWrote standard output: as a stream\r\n | example | users.dat | - | -
-v: less than a record: both warnings | all | head -c 238 "$EXAMPLES/users.dat" >users.dat | murvo -qv users.dat | 0 | Warning: users.dat holds no whole record of 239 bytes\r\nWarning: users.dat ends in a part-record of 238 bytes, left out\r\nWrote standard output: as a stream\r\n | empty | users.dat | - | -
-v: records with no printable name | all | cp "$CORPUS/all-00" users.dat | murvo -v users.dat | 0 | ${B}Warning: no record of users.dat has a name of printable text\r\nWrote standard output: as a stream\r\n | all-00 | users.dat | - | -
-v: records of 0xFF and a part | all | cp "$CORPUS/all-ff" users.dat; head -c 5 /dev/zero >>users.dat | murvo -v users.dat | 0 | ${B}Warning: users.dat ends in a part-record of 5 bytes, left out\r\nWarning: no record of users.dat has a name of printable text\r\nWrote standard output: as a stream\r\n | all-ff | users.dat | - | -
-v: names with control bytes are names all the same | all | gen hostile users.dat | murvo -v users.dat | 0 | ${B}Wrote standard output: as a stream\r\n | hostile | users.dat | - | -
usage -v: three file names, how many said before the usage | all | | murvo -v users.dat b.txt extra | 1 | 3 file names given; murvo takes 1 or 2\r\nUsage: @PROG@$USAGE | - | users.dat | - | -
usage -v: no file name | all | | murvo -v -q | 1 | 0 file names given; murvo takes 1 or 2\r\nUsage: @PROG@$USAGE | - | users.dat | - | -
usage -v: an unknown form, the forms named | all | | murvo -v users.dat -o bogus:c.txt | 1 | Unknown form in -o bogus:c.txt\r\n$FORMSUsage: @PROG@$USAGE | - | users.dat | - | -
usage: a long option's prefix is no option | all | | murvo --jso users.dat | 1 | Unknown option --jso\r\nUsage: @PROG@$USAGE | - | users.dat | - | -
usage: a prefix of two long options | all | | murvo --h users.dat | 1 | Unknown option --h\r\nUsage: @PROG@$USAGE | - | users.dat | - | -
usage: a prefix of --verbose | all | | murvo --verb users.dat | 1 | Unknown option --verb\r\nUsage: @PROG@$USAGE | - | users.dat | - | -
usage: a prefix of --output with its value | all | | murvo users.dat --out=json:b.txt | 1 | Unknown option --out=json:b.txt\r\nUsage: @PROG@$USAGE | - | users.dat | - | -
usage: a prefix of --output at the end | all | | murvo users.dat --outp | 1 | Unknown option --outp\r\nUsage: @PROG@$USAGE | - | users.dat | - | -
a new page in a folder that takes no new file: the open message | as-other | mkdir d; chmod 555 d | as_other users.dat d/new.ans | 2 | ${B}Couldn't open file d/new.ans for text write! | - | d users.dat | - | -
-v: a new page in a folder that takes no new file | as-other | mkdir d; chmod 555 d | as_other -v users.dat d/new.ans | 2 | ${B}Couldn't open file d/new.ans for text write!\r\nd/new.ans: Permission denied\r\n | - | d users.dat | - | -
-v: a bulletin file the runner may not write | as-other | echo old >b.txt; chmod 444 b.txt | as_other -v users.dat b.txt | 2 | ${B}Couldn't open file b.txt for text write!\r\nb.txt: Permission denied\r\n | - | b.txt users.dat | - | -
injected: a new page on a read-only file system: the open message | inject | | find_call openat '\.murvo-' users.dat new.txt && traced strace -o /dev/null -e trace=openat -e inject="openat:error=EROFS:when=$nr+" "$M" users.dat new.txt | 2 | ${B}Couldn't open file new.txt for text write! | - | users.dat | - | -
injected -v: a new page on a read-only file system | inject | | find_call openat '\.murvo-' -v users.dat new.txt && traced strace -o /dev/null -e trace=openat -e inject="openat:error=EROFS:when=$nr+" "$M" -v users.dat new.txt | 2 | ${B}Couldn't open file new.txt for text write!\r\nnew.txt: Read-only file system\r\n | - | users.dat | - | -
injected -v: write fails (ENOSPC) | inject | echo old >b.txt | inject write ENOSPC '\.murvo-' -v users.dat b.txt | 2 | ${B}Couldn't write file b.txt!\r\nb.txt: No space left on device\r\n | - | b.txt users.dat | old | -
injected -v: rename refused (EACCES) | inject | echo old >b.txt | inject renameat EACCES . -v users.dat b.txt | 2 | ${B}Couldn't write file b.txt!\r\nb.txt: Permission denied\r\n | - | b.txt users.dat | old | -
option --since: a period's page, since a copy of the first ten users | all | head -c 2390 users.dat >old.dat | murvo --since old.dat users.dat | 0 | $B | since | old.dat users.dat | - | b.txt
option --since=OLD_USERFILE, --plain | all | head -c 2390 users.dat >old.dat | murvo --plain --since=old.dat users.dat | 0 | $B | since-plain | old.dat users.dat | - | b.txt
option --since, --utf8 | all | head -c 2390 users.dat >old.dat | murvo --utf8 users.dat --since old.dat | 0 | $B | since-utf8 | old.dat users.dat | - | b.txt
option --since, --plain and --utf8 | all | head -c 2390 users.dat >old.dat | murvo --since=old.dat --utf8 --plain users.dat | 0 | $B | since-plain-utf8 | old.dat users.dat | - | b.txt
option --since, --html | all | head -c 2390 users.dat >old.dat | murvo --html --since old.dat users.dat | 0 | $B | since.html | old.dat users.dat | - | b.txt
option --since, --html and --plain | all | head -c 2390 users.dat >old.dat | murvo --html --plain --since old.dat users.dat | 0 | $B | since-plain.html | old.dat users.dat | - | b.txt
option --since, --json | all | head -c 2390 users.dat >old.dat | murvo --json --since old.dat users.dat | 0 | $B | since.json | old.dat users.dat | - | b.txt
option --since, -o: every output a period's page | all | head -c 2390 users.dat >old.dat | murvo --since old.dat users.dat -o html-plain:b.txt | 0 | $B | - | b.txt old.dat users.dat | since-plain.html replaced | -
option --since, the user file on standard input | all | head -c 2390 users.dat >old.dat | murvo -q --since old.dat - <users.dat | 0 | | since | old.dat users.dat | - | -
option --since: a missing old copy, nothing written | all | echo old >b.txt | murvo --since nosuch.dat users.dat b.txt | 2 | Couldn't open file nosuch.dat for binary read! | - | b.txt users.dat | old | -
option --since: a missing old copy, no -o written | all | echo old >b.txt | murvo -q --since nosuch.dat users.dat -o json:b.txt -o ansi:c.txt | 2 | Couldn't open file nosuch.dat for binary read! | - | b.txt users.dat | old | -
option --since: a missing user file is named first | all | | murvo --since nosuch.dat other.dat | 2 | Couldn't open file other.dat for binary read! | - | users.dat | - | -
option --since: an unreadable old copy | as-other | echo old >b.txt; cp users.dat old.dat; chmod 000 old.dat | as_other --since old.dat users.dat b.txt | 2 | Couldn't open file old.dat for binary read! | - | b.txt old.dat users.dat | old | -
option --since: an old copy that is a folder, which has no time of its own | posix | echo old >b.txt; mkdir d | murvo --since d users.dat b.txt | 2 | Couldn't open file d for binary read! | - | b.txt d users.dat | old | -
usage: --since at the end, with nothing after it | all | | murvo users.dat --since | 1 | Option --since wants OLD_USERFILE\r\nUsage: @PROG@$USAGE | - | users.dat | - | -
option --keep-copy: a failed output keeps the old copy whole | all | echo old >week.dat | murvo --keep-copy week.dat users.dat no/such/b.txt | 2 | ${B}Couldn't open file no/such/b.txt for text write! | - | users.dat week.dat | - | -
option --keep-copy: a failed read keeps the old copy whole | posix | echo old >week.dat; mkdir d | murvo --keep-copy week.dat d | 2 | ${B}Couldn't read file d! | - | d users.dat week.dat | - | -
option --keep-copy: a missing old copy for --since keeps the copy | all | echo old >week.dat | murvo --since nosuch.dat --keep-copy week.dat users.dat | 2 | Couldn't open file nosuch.dat for binary read! | - | users.dat week.dat | - | -
option --keep-copy in a missing folder | all | | murvo --keep-copy no/such/week.dat users.dat | 2 | ${B}Couldn't open file no/such/week.dat for binary write! | - | users.dat | - | -
option --keep-copy with a second hard link: refused, kept | posix | echo old >week.dat; ln week.dat hard.dat | murvo --keep-copy week.dat users.dat | 2 | ${B}Couldn't open file week.dat for binary write! | - | hard.dat users.dat week.dat | - | -
-v: --keep-copy with a second hard link: why | posix | echo old >week.dat; ln week.dat hard.dat | murvo -v --keep-copy week.dat users.dat | 2 | ${B}Couldn't open file week.dat for binary write!\r\nweek.dat has another hard link or is no regular file: a copy is only put in place whole\r\n | - | hard.dat users.dat week.dat | - | -
-v: --keep-copy in a folder that takes no new file: why | as-other | mkdir d; chmod 555 d | as_other -v --keep-copy d/week.dat users.dat | 2 | ${B}Couldn't open file d/week.dat for binary write!\r\nd/week.dat: Permission denied\r\n | - | d users.dat | - | -
option --keep-copy: never over the user file | all | | murvo --keep-copy users.dat users.dat | 2 | ${B}Won't write the copy over the user file users.dat! | - | users.dat | - | -
option --keep-copy: never over the user file by a link | posix | ln -s users.dat sym.dat | murvo --keep-copy sym.dat users.dat | 2 | ${B}Won't write the copy over the user file sym.dat! | - | sym.dat users.dat | - | -
usage: --keep-copy and the bulletin file one name | all | echo old >b.txt | murvo --keep-copy b.txt users.dat b.txt | 1 | Output b.txt named twice\r\nUsage: @PROG@$USAGE | - | b.txt users.dat | old | -
usage: --keep-copy and an -o file one file | posix | echo old >b.txt; ln -s b.txt sym.txt | murvo users.dat -o json:b.txt --keep-copy sym.txt | 1 | Outputs b.txt and sym.txt are the same file\r\nUsage: @PROG@$USAGE | - | b.txt sym.txt users.dat | old | -
option --since: an old copy that is no regular file | posix | echo old >b.txt | murvo --since /dev/null users.dat b.txt | 2 | Couldn't open file /dev/null for binary read! | - | b.txt users.dat | old | -
usage: --since from standard input | all | | murvo --since - users.dat <users.dat | 1 | Option --since wants OLD_USERFILE\r\nUsage: @PROG@$USAGE | - | users.dat | - | -
usage: --keep-copy to standard output | all | | murvo --keep-copy - users.dat | 1 | Option --keep-copy wants FILE\r\nUsage: @PROG@$USAGE | - | users.dat | - | -
usage: --keep-copy at the end, with nothing after it | all | | murvo users.dat --keep-copy | 1 | Option --keep-copy wants FILE\r\nUsage: @PROG@$USAGE | - | users.dat | - | -
injected: the copy's fsync fails (EIO): the old copy kept | inject | echo old >week.dat | inject fsync EIO '\.murvo-' --keep-copy week.dat users.dat | 2 | ${B}Couldn't write file week.dat! | example | users.dat week.dat | - | -
injected: the copy's write fails (ENOSPC): the old copy kept | inject | echo old >week.dat | inject write ENOSPC '\.murvo-' --keep-copy week.dat users.dat | 2 | ${B}Couldn't write file week.dat! | example | users.dat week.dat | - | -
injected: the copy's rename refused (EACCES): the old copy kept | inject | echo old >week.dat | inject renameat EACCES . --keep-copy week.dat users.dat | 2 | ${B}Couldn't write file week.dat! | example | users.dat week.dat | - | -
injected: the bulletin's rename refused: the copy not put in place | inject | echo old >week.dat; echo old >b.txt | inject renameat EACCES 'b\.txt' --keep-copy week.dat users.dat b.txt | 2 | ${B}Couldn't write file b.txt! | - | b.txt users.dat week.dat | old | -
ROWS
}

trim() { sed -e 's/^ *//' -e 's/ *$//' <<<"$1"; }

while IFS='|' read -r what rwhere setup cmd want_status werr want_out want_files want_b again; do
  rwhere=$(trim "$rwhere")
  case $rwhere in
    inject | as-other) [ "$part" = "$rwhere" ] || continue ;;
    *) [ "$part" = main ] || continue ;;
  esac
  what=$(trim "$what") setup=$(trim "$setup") cmd=$(trim "$cmd")
  want_status=$(trim "$want_status") want_out=$(trim "$want_out") want_files=$(trim "$want_files")
  werr=$(trim "$werr") want_b=$(trim "$want_b") again=$(trim "$again")
  case $rwhere/$where in
    all/* | posix/native | posix/emulated | native/native | inject/* | as-other/*) ;;
    *) case_wanted "$what" && skip "$what: not run $where"; continue ;;
  esac

  case $again in
    b.txt) new_case "$what" "$what, to a bulletin file" ;;
    *) new_case "$what" ;;
  esac
  case $again in
    b.txt | -) ;;
    *) fail "the row's last column is '$again', not b.txt or -"; end; continue ;;
  esac
  set_up "$setup" || { end; continue; }
  keep_all
  b_inode=$(inode b.txt)
  eval "$cmd" >"$io/out" 2>"$io/err"
  status=$?
  status_is "$status" "$want_status"
  want_err "$werr" >"$io/want-err"
  same "error stream" "$io/err" "$io/want-err"
  if [ "$want_out" = - ]; then
    [ -s "$io/out" ] && fail "standard output is not empty"
  elif [ "$want_out" = help ] || [ "$want_out" = version ]; then
    want_err "$(cat "$golden/$want_out.txt")" >"$io/want-out"
    same "standard output" "$io/out" "$io/want-out"
  else
    same_page "standard output" "$io/out" "$(golden_of "$want_out")"
  fi
  files_are $want_files
  check_kept users.dat
  if [ "$status" != 0 ]; then
    if [ "$want_b" = cut ]; then check_kept users.dat; else check_kept; fi
  fi
  case $want_b in
    cut | -) ;;
    old) check_kept b.txt ;;
    *)
      same_page "bulletin file" b.txt "$(golden_of "${want_b%% *}")"
      case $want_b in
        *" in place") in_place b.txt "$b_inode" ;;
        *" replaced") replaced b.txt "$b_inode" ;;
      esac ;;
  esac
  end

  if [ "$again" = b.txt ]; then
    begin "$what, to a bulletin file"
    eval "$cmd b.txt" >"$io/out" 2>"$io/err"
    status_is $? 0
    same "error stream" "$io/err" "$io/want-err"
    [ -s "$io/out" ] && fail "standard output is not empty"
    same_page "bulletin file" b.txt "$(golden_of "$want_out")"
    check_kept users.dat
    end
  fi
done < <(rows)

# ---- the parts beyond the main one ----------------------------------------

# term_while CALL PATTERN ARGS...: murvo with ARGS, its first CALL on a
# file whose name matches PATTERN made to wait three seconds, long enough
# to be ended by SIGTERM while its temporary file is there; which call that
# is, a dry run tells. The status must tell of the signal, and the files
# kept must be as they were.
term_while() {
  local call=$1 pattern=$2 tracer pid status
  shift 2
  keep_all
  find_call "$call" "$pattern" "$@" || fail "no $call of $pattern"
  # An assignment, not the traced function: $! must be strace itself.
  ASAN_OPTIONS=$NO_LEAK_CHECK \
    strace -o /dev/null -e trace="$call" -e inject="$call:delay_enter=3000000:when=$nr" "$M" "$@" >/dev/null 2>&1 &
  tracer=$!
  pid=
  for _ in $(seq 100); do
    pid=$(pgrep -P "$tracer" || true)
    [ -n "$pid" ] && ls -A | grep -q '^\.murvo-' && break
    sleep 0.05
  done
  ls -A | grep -q '^\.murvo-' || fail "no temporary file while the $call waits"
  [ -n "$pid" ] && kill -TERM "$pid"
  wait "$tracer"
  status=$?
  [ "$status" = 143 ] || fail "status $status, expected 143 (ended by SIGTERM)"
  check_kept
}

if [ "$part" = inject ]; then
  new_case "SIGTERM during the write: the old bulletin stays, no temporary file"
  echo old >b.txt
  term_while write '\.murvo-' users.dat b.txt
  files_are b.txt users.dat
  end

  new_case "SIGTERM while the user file is read: the old copy stays, no temporary file"
  echo old >week.dat
  term_while read 'users\.dat>' --keep-copy week.dat users.dat
  files_are users.dat week.dat
  end
fi

if [ "$part" = locale ]; then
  new_case "the stamp is English in a German locale"
  for tz in UTC Pacific/Kiritimati; do
    stamp_in "$tz" "${de[@]}" LC_ALL=de_DE.UTF-8
    stamp_in "$tz" "${de[@]}" -LC_ALL LANG=de_DE.UTF-8 LC_TIME=de_DE.UTF-8
  done
  end
fi

if [ "$part" != main ]; then
  summary "blackbox $part"
  exit
fi

# ---- beyond the table --------------------------------------------------------

new_case "the example file is what the generator makes"
gen example "$io/made.dat" && same "example" "$io/made.dat" users.dat
end

new_case "-v: a text file as the user file: warned of, status 0, the page as without -v"
seq 1000 >users.dat # 3,893 bytes: 16 records and 69 bytes, no NUL
murvo -q users.dat >"$io/want" 2>/dev/null
murvo -q -v users.dat >"$io/out" 2>"$io/err"
status_is $? 0
same "error stream" "$io/err" <(printf '%s\r\n' "Warning: users.dat ends in a part-record of 69 bytes, left out" \
  "Warning: no record of users.dat has a name of printable text" "Wrote standard output: as a stream")
same "the page" "$io/out" "$io/want"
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

if [ "$where" != windows ]; then
  # A name for what standard output has open is written through it, as "-"
  # is: the shell's own file is neither replaced nor rewritten from its start.
  new_case "bulletin file /dev/stdout, standard output appended to a file"
  printf 'a\nb\n' >log.txt
  murvo -q users.dat /dev/stdout >>log.txt || fail "status $?"
  head -n 2 log.txt >"$io/before" && same "the lines before the page" "$io/before" <(printf 'a\nb\n')
  tail -n +3 log.txt >"$io/page" && same_page "the page after them" "$io/page" "$golden/example.bulletin"
  end

  new_case "bulletin file /dev/stdout between two lines the shell writes"
  { echo header; murvo -q users.dat /dev/stdout; echo footer; } >out.txt
  [ "$(head -n 1 out.txt)" = header ] || fail "the first line is '$(head -n 1 out.txt)', not header"
  [ "$(tail -n 1 out.txt)" = footer ] || fail "the last line is '$(tail -n 1 out.txt)', not footer"
  sed '1d;$d' out.txt >"$io/page" && same_page "the page between them" "$io/page" "$golden/example.bulletin"
  end
fi

# ---- several outputs in one run ---------------------------------------------

new_case "every form in one run: each the bytes of its own run, the bulletin file's among them"
gen markup users.dat
murvo -q --html --plain users.dat - -o ansi:a.ans -o plain:b.asc -o utf8:c.utf -o utf8-plain:d.txt \
  -o html:e.html -o html-plain:f.html -o json:g.json >one.html || fail "status $?"
while IFS='|' read -r file opts; do
  # shellcheck disable=SC2086 # the options are words
  murvo -q $opts users.dat >"$io/single" 2>/dev/null
  same_page "$file" "$file" "$io/single"
done <<'FORMS'
one.html|--html --plain
a.ans|
b.asc|--plain
c.utf|--utf8
d.txt|--utf8 --plain
e.html|--html
f.html|--html --plain
g.json|--json
FORMS
files_are a.ans b.asc c.utf d.txt e.html f.html g.json one.html users.dat
end

new_case "the bulletin file together with -o: both written, nothing on standard output"
murvo --plain users.dat b.txt -o json:c.json >"$io/out" 2>"$io/err" || fail "status $?"
same "error stream" "$io/err" <(printf '%b' "$B")
[ -s "$io/out" ] && fail "standard output is not empty"
same_page "bulletin file" b.txt "$golden/plain.bulletin"
same_page "-o file" c.json "$golden/example.json"
files_are b.txt c.json users.dat
end

new_case "-o 16 times: every file written"
# shellcheck disable=SC2046 # one word an option
murvo -q users.dat $(seq -f '-o json:f%g.json' 16) || fail "status $?"
for i in $(seq 16); do same_page "f$i.json" "f$i.json" "$golden/example.json"; done
end

# One output of three fails: the two others hold their pages, the run ends
# with status 2 and one message.
while IFS='|' read -r fwhere setup bad msg; do
  fwhere=$(trim "$fwhere") setup=$(trim "$setup") bad=$(trim "$bad") msg=$(trim "$msg")
  [ "$fwhere" = posix ] && [ "$where" = windows ] && continue
  new_case "one of three outputs fails, -o $bad: the other two written, status 2, one message"
  set_up "$setup" || { end; continue; }
  keep_all
  eval "murvo users.dat -o ansi:b.txt -o $bad -o json:d.json" >"$io/out" 2>"$io/err"
  status=$?
  status_is "$status" 2
  same "error stream" "$io/err" <(printf '%b%s' "$B" "$msg")
  [ -s "$io/out" ] && fail "standard output is not empty"
  same_page "the first output" b.txt "$golden/example.bulletin"
  same_page "the third output" d.json "$golden/example.json"
  check_kept users.dat
  end
done <<'FAILS'
all | | plain:no/such/c.txt | Couldn't open file no/such/c.txt for text write!
all | mkdir c.txt | plain:c.txt | Couldn't open file c.txt for text write!
all | | plain:users.dat | Won't write the bulletin over the user file users.dat!
posix | | plain:/dev/full | Couldn't write file /dev/full!
posix | | plain:- >&- | Couldn't write to standard output!
posix | | plain:- >>users.dat | Won't write the bulletin over the user file users.dat!
FAILS

new_case "outputs go in order, the bulletin file first; each failure is said on a line of its own"
murvo -o plain:no/q.txt -o ansi:b.txt users.dat no/p.txt -o json:no/r.json >"$io/out" 2>"$io/err"
status=$?
status_is "$status" 2
same "error stream" "$io/err" <(printf '%b%s\r\n%s\r\n%s' "$B" "Couldn't open file no/p.txt for text write!" \
  "Couldn't open file no/q.txt for text write!" "Couldn't open file no/r.json for text write!")
same_page "the output between the failures" b.txt "$golden/example.bulletin"
files_are b.txt users.dat
end

if [ "$where" != windows ]; then
  # A FIFO whose reader comes two seconds late holds the run up between
  # its outputs: a clock read for each output would show it.
  new_case "every twin of one run carries one stamp, though the run takes seconds"
  mkfifo f
  (sleep 2 && cat f >got.txt) &
  murvo -q --json users.dat a.json -o ansi:b.ans -o plain:f -o utf8:c.utf -o html:d.html -o json:e.json ||
    fail "status $?"
  wait
  iso=$(sed -n 's/^  "updated": "\(.*\)",\r$/\1/p' a.json)
  [ "$(sed -n 's/^  "updated": "\(.*\)",\r$/\1/p' e.json)" = "$iso" ] ||
    fail "the two documents' times differ: $iso and $(grep updated e.json)"
  # The page's stamp of the document's time: the same minute, by the page's rule.
  want="     Last updated $(LC_ALL=C date -d "${iso:0:10}" +%a) ${iso:8:2}.${iso:5:2}.${iso:0:4}, ${iso:11:5}."
  for page in b.ans got.txt c.utf d.html; do
    got=$(grep -a '^     Last updated ' "$page" | tr -d '\r')
    [ "$got" = "$want" ] || fail "$page: '$got', expected '$want'"
  done
  end
fi

# ---- names holding the codes a board expands ------------------------------

# Each name of the table as every form of one run shows it: NAME => SHOWN,
# both printf %b text. Row k stands at place k % 10 + 1 of list k / 10
# (genusers names), each name its 29 bytes padded to 30 columns.
new_case "names holding at-codes, colour, pipe, cursor and format codes: each shown by the table in every form of one run"
names=() shows=()
while IFS= read -r row; do
  names+=("$(printf '%b' "${row%% => *}")") shows+=("$(printf '%b' "${row#* => }")")
done <<'CODES'
@HANGUP@ Smith => ?HANGUP@ Smith
Joe @LOGOFF@ => Joe ?LOGOFF@
Mid @CLS@ dle => Mid ?CLS@ dle
@PAUSE@@DELAY:10@ => ?PAUSE??DELAY:10@
a@b@c@d => a?b?c@d
@@ => ?@
Twenty-eight bytes of name, @CLS@ => Twenty-eight bytes of name, @
Twenty-four bytes, name @CLS@ cut => Twenty-four bytes, name ?CLS@
Bob@Home => Bob@Home
@X4FPCB Color => ?X4FPCB Color
Mid @x0a low => Mid ?x0a low
End @X1F => End ?X1F
@X4F@X1E => ?X4F?X1E
@X4F me@home => ?X4F me@home
Not hex @XFG => Not hex @XFG
One digit @X4 => One digit @X4
No X @Y4F => No X @Y4F
The colour fits in 29 by @X4F cut => The colour fits in 29 by ?X4F
Twenty-six bytes, a name: @X4F => Twenty-six bytes, a name: @X4
|15|20Pipe Pal => ?15?20Pipe Pal
Clear |CL me => Clear ?CL me
End |PA => End ?PA
|a one letter => ?a one letter
a||b => a|?b
Twenty-seven bytes, a name |15 => Twenty-seven bytes, a name ?1
Twenty-eight bytes of name, |15 => Twenty-eight bytes of name, |
Joe | Bob => Joe | Bob
Trailing | => Trailing |
Pipe |- dash |? => Pipe |- dash |?
\x1b|15 after ESC => ??15 after ESC
|\x01 control => |? control
@|a@ => ??a@
Cursor |[Y01 home => Cursor ?[Y01 home
|[K => ?[K
Price $D40- dashes => Price ?D40- dashes
$r20 pad => ?r20 pad
Ca$h $5 $a1 $AB1 => Ca$h $5 $a1 $AB1
Twenty-six bytes, a name: $D40 => Twenty-six bytes, a name: $D4
Ren\x82e |\x82 => Ren\x82e |\x82
Ada Lindqvist => Ada Lindqvist
CODES
gen names users.dat "${names[@]}" || fail "genusers names"
murvo -q users.dat -o ansi:a.ans -o plain:b.asc -o utf8:c.utf -o utf8-plain:d.txt -o html:e.html \
  -o html-plain:f.html -o json:g.json || fail "status $?"
rm -f "$io"/want-*
marks=($'\e[0;1m' $'\e[0;32m' $'\e[0;32m' $'\e[0m' '<span class="p1">' '<span class="p2">' '<span class="p3">' '</span>')
for k in "${!names[@]}"; do
  p=$((k % 10 + 1)) mark=()
  [ "$p" -le 3 ] && mark=("${marks[@]}")
  LC_ALL=C printf ' %2u. %s%-30s%s%7u\n' "$p" "${mark[p - 1]:-}" "${shows[k]}" "${mark[3]:-}" $((101 - p)) >>"$io/want-ansi"
  LC_ALL=C printf ' %2u. %-30s%7u\n' "$p" "${shows[k]}" $((101 - p)) >>"$io/want-plain"
  LC_ALL=C printf ' %2u. %s%-30s%s%7u\n' "$p" "${mark[p + 3]:-}" "${shows[k]}" "${mark[7]:-}" $((101 - p)) >>"$io/want-html"
  printf '          "name": "%s",\n' "${shows[k]}" >>"$io/want-json"
done
for f in ansi plain html json; do iconv -f CP437 -t UTF-8 "$io/want-$f" >"$io/want-$f.utf"; done
while read -r file want; do
  if [ "$file" = g.json ]; then
    grep -a '^          "name": ' "$file"
  else
    grep -a -E '^ ( [1-9]|10)\. ' "$file" | head -n "${#names[@]}"
  fi | tr -d '\r' >"$io/got"
  same "$file" "$io/got" "$io/$want"
done <<'FORMS'
a.ans want-ansi
b.asc want-plain
c.utf want-ansi.utf
d.txt want-plain.utf
e.html want-html.utf
f.html want-plain.utf
g.json want-json.utf
FORMS
# ---- a period, and the copy kept for the next one ---------------------------

new_case "--keep-copy: the bytes read, a part-record too, in a new file of mode 600"
head -c 100 users.dat >>users.dat
murvo -q --keep-copy week.dat users.dat >"$io/out" || fail "status $?"
same "the copy" week.dat users.dat
same_page "standard output" "$io/out" "$golden/example.bulletin"
[ "$where" = windows ] || [ "$(stat -c %a week.dat)" = 600 ] || fail "the copy has mode $(stat -c %a week.dat), not 600"
files_are users.dat week.dat
end

new_case "--since with -o, every form in one run: each a period's page"
head -c 2390 users.dat >old.dat
murvo -q --since old.dat users.dat - -o plain:b.asc -o utf8:c.utf -o utf8-plain:d.txt -o html:e.html \
  -o html-plain:f.html -o json:g.json >a.ans || fail "status $?"
while IFS='|' read -r file page; do
  same_page "$file" "$file" "$(golden_of "$page")"
done <<'FORMS'
a.ans|since
b.asc|since-plain
c.utf|since-utf8
d.txt|since-plain-utf8
e.html|since.html
f.html|since-plain.html
g.json|since.json
FORMS
files_are a.ans b.asc c.utf d.txt e.html f.html g.json old.dat users.dat
end

new_case "--since and --keep-copy of one file: the period since the old copy, then the copy replaced"
head -c 2390 users.dat >week.dat
week=$(inode week.dat)
murvo -q --since week.dat --keep-copy week.dat users.dat - -o json:b.json >"$io/out" || fail "status $?"
same_page "standard output" "$io/out" "$golden/since.bulletin"
same_page "-o file" b.json "$golden/since.json"
same "the copy" week.dat users.dat
[ "$where" = windows ] || replaced week.dat "$week"
files_are b.json users.dat week.dat
end

# The since-line and the document's times: the files' own times, in the
# local zone (under Wine, the system's); a pipe has none.
new_case "the since-line and the document's since and user_file_modified are the files' times"
head -c 2390 users.dat >old.dat
touch -d '2026-12-14 04:30:00 UTC' old.dat
touch -d '2026-12-20 23:59:07 UTC' users.dat
zones=(UTC Asia/Kolkata America/St_Johns)
[ -n "$WINE" ] && zones=('')
for tz in "${zones[@]}"; do
  (
    [ -n "$tz" ] && export TZ="$tz"
    murvo -q --since old.dat users.dat | sed -n 4p | tr -d '\r' >"$io/line"
    want="     Since $(LC_ALL=C date -d '2026-12-14 04:30:00 UTC' +'%a %d.%m.%Y, %H:%M.')"
    [ "$(cat "$io/line")" = "$want" ] || echo "FAIL-LINE TZ=$tz: '$(cat "$io/line")', expected '$want'"
    murvo -q --json --since old.dat users.dat >"$io/period.json"
    murvo -q --json - <users.dat >"$io/file.json"
    cat users.dat | murvo -q --json - >"$io/pipe.json"
    python3 - "$io" "$(date -d '2026-12-14 04:30:00 UTC' +%Y-%m-%dT%H:%M:%S%:z)" \
      "$(date -d '2026-12-20 23:59:07 UTC' +%Y-%m-%dT%H:%M:%S%:z)" <<'PY' || echo "FAIL-JSON TZ=$tz"
import json, sys
io, since, modified = sys.argv[1:]
period, file, pipe = (json.load(open("%s/%s.json" % (io, n))) for n in ("period", "file", "pipe"))
for doc in (period, file, pipe):
    assert list(doc)[0] == "version" and doc["version"] == 1, list(doc)
assert period["since"] == since and period["user_file_modified"] == modified, (period["since"], period["user_file_modified"])
assert "since" not in file and file["user_file_modified"] == modified, file
assert "since" not in pipe and pipe["user_file_modified"] is None, pipe
PY
  ) >"$io/says" 2>&1
  [ -s "$io/says" ] && fail "$(head -c 600 "$io/says")"
done
end

# ---- replacing the bulletin whole ------------------------------------------

if [ "$where" != windows ]; then
  new_case "owner, group and mode 0640 are kept"
  echo old >b.txt && chmod 640 b.txt
  if [ "$(id -u)" = 0 ]; then chown 65534:65534 b.txt; fi
  want=$(stat -c '%u:%g %a' b.txt)
  murvo users.dat b.txt 2>/dev/null || fail "status $?"
  [ "$(stat -c '%u:%g %a' b.txt)" = "$want" ] || fail "b.txt is $(stat -c '%u:%g %a' b.txt), expected $want"
  same_page "bulletin file" b.txt "$golden/example.bulletin"
  end

  new_case "a new bulletin follows the umask"
  (umask 077 && murvo users.dat b.txt 2>/dev/null) || fail "status $?"
  [ "$(stat -c %a b.txt)" = 600 ] || fail "mode $(stat -c %a b.txt), expected 600"
  (umask 022 && murvo users.dat c.txt 2>/dev/null) || fail "status $?"
  [ "$(stat -c %a c.txt)" = 644 ] || fail "mode $(stat -c %a c.txt), expected 644"
  (umask 002 && murvo users.dat d.txt 2>/dev/null) || fail "status $?"
  [ "$(stat -c %a d.txt)" = 664 ] || fail "mode $(stat -c %a d.txt), expected 664"
  end

  new_case "a symbolic link stays a link; the file it leads to is replaced"
  mkdir text && echo old >text/b.txt && ln -s text/b.txt link.txt
  murvo users.dat link.txt 2>/dev/null || fail "status $?"
  [ -L link.txt ] || fail "link.txt is no longer a link"
  same_page "bulletin file" text/b.txt "$golden/example.bulletin"
  [ "$(ls -A text)" = b.txt ] || fail "text/ holds $(ls -A text | tr '\n' ' ')"
  files_are link.txt text users.dat
  end

  new_case "a FIFO is written in place"
  mkfifo f
  cat f >got &
  murvo users.dat f 2>/dev/null || fail "status $?"
  wait
  same_page "page through the FIFO" got "$golden/example.bulletin"
  end

  new_case "a FIFO whose reader comes a second late"
  mkfifo f
  (sleep 1 && timeout 10 cat f >got) &
  murvo users.dat f 2>/dev/null || fail "status $?"
  wait
  same_page "page through the FIFO" got "$golden/example.bulletin"
  end

  # The JSON document is longer than a pipe of one page: murvo must wait
  # for the reader, not give up when the pipe is full.
  new_case "a FIFO whose reader keeps a small pipe and reads late"
  mkfifo f
  perl -MFcntl -e 'sysopen(my $f, "f", O_RDONLY | O_NONBLOCK) or die; fcntl($f, 1031, 4096);
    open(my $r, ">", "ready"); close $r; vec(my $in = "", fileno($f), 1) = 1; select($in, undef, undef, 20);
    sleep 1; fcntl($f, F_SETFL, 0); open(my $o, ">", "got"); print $o $_ while <$f>' &
  for i in $(seq 100); do [ -e ready ] && break; sleep 0.05; done
  murvo --json users.dat f 2>/dev/null || fail "status $?"
  wait
  same_page "page through the FIFO" got "$golden/example.json"
  end
fi

new_case "readers during rewrites always see a whole page"
readers_during "${MURVO_REWRITES:-300}" "$golden/example.bulletin" murvo users.dat b.txt
files_are b.txt users.dat
end

# The stamp: the local time of the run (in a German locale: the part locale).
if [ "$where" = windows ]; then
  # The Windows runtime reads TZ in a form of its own: the system's zone.
  new_case "the stamp is the local time, as Windows tells it"
  stamp_in ""
  end
else
  new_case "the stamp is the local time of the run"
  for tz in UTC Pacific/Kiritimati America/St_Johns; do stamp_in "$tz" LC_ALL=C; done
  end
fi

# The JSON document's time: the local time of the run with the zone's
# offset, east and west of UTC and half an hour off it; under Wine, in the
# system's zone. Seconds aside, since the run and date may straddle one.
json_time_in() {
  local tz=$1 before after got
  before=$([ -n "$tz" ] && export TZ="$tz"; date +%Y-%m-%dT%H:%M%:z)
  got=$([ -n "$tz" ] && export TZ="$tz"; murvo -q --json users.dat | sed -n 's/^  "updated": "\(.*\)",\r$/\1/p')
  after=$([ -n "$tz" ] && export TZ="$tz"; date +%Y-%m-%dT%H:%M%:z)
  [[ $got =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2}$ ]] ||
    fail "TZ=$tz: updated is '$got'"
  got=${got:0:16}${got:19}
  [ "$got" = "$before" ] || [ "$got" = "$after" ] || fail "TZ=$tz: updated is '$got' without its seconds, expected '$before'"
}
new_case "the JSON document's time is the local time of the run, with its offset"
if [ "$where" = windows ]; then
  json_time_in ""
else
  for tz in UTC Pacific/Kiritimati America/St_Johns Asia/Kolkata; do json_time_in "$tz"; done
fi
end

[ -s "$top/wine-notes" ] && cat "$top/wine-notes"
summary blackbox
