# Helpers for the scripts that run murvo and compare its pages; sourced, not
# run. They count cases in passed, failed and skipped.
passed=0 failed=0 skipped=0 case_name= case_failed=0

# The banner, as printf %b takes it. The version is CMake's: ctest passes it
# in MURVO_VERSION; a script run by hand reads it from CMakeLists.txt.
MURVO_VERSION=${MURVO_VERSION:-$(sed -n 's/^set(MURVO_VERSION \(.*\))$/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../CMakeLists.txt")}
BANNER="MURVO v$MURVO_VERSION - by the murvo authors.\\r\\n"

# fix_stamp [FILE]: the page with its timestamp line made that of the golden
# pages, so that pages of any minute compare; the same for the JSON
# document's time. Only a stamp of the right form is replaced. The same
# for the times of the files read: a period's since-line, and the
# document's since and user_file_modified.
fix_stamp() {
  sed -E -e 's/^(     Last updated )[A-Z][a-z]{2} [0-3][0-9]\.[01][0-9]\.[0-9]{4}, [0-2][0-9]:[0-5][0-9]\.\r$/\1Mon 05.09.1994, 14:07.\r/' \
    -e 's/^(     Since )[A-Z][a-z]{2} [0-3][0-9]\.[01][0-9]\.[0-9]{4}, [0-2][0-9]:[0-5][0-9]\.\r$/\1Mon 05.09.1994, 14:07.\r/' \
    -e 's/^(  "(user_file_modified|since)": ")[0-9]{4}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9][+-][0-2][0-9]:[0-5][0-9](",\r)$/\11994-09-05T14:07:00+00:00\3/' \
    -e 's/^(  "updated": ")[0-9]{4}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9][+-][0-2][0-9]:[0-5][0-9](",\r)$/\11994-09-05T14:07:00+00:00\2/' "$@"
}

# visible [FILE]: CR and ESC made visible, for showing a difference.
visible() { sed -e 's/\r/\\r/g' -e 's/\x1b/\\033/g' "$@"; }

# begin NAME [LATER...] / end: one case; it passes when nothing failed in
# between. With MURVO_CASE=PATTERN (an extended regular expression) only the
# cases whose names it matches run: every command of any other, up to its
# end, is passed over, and it is not counted. LATER names the cases that
# go on from this one's folder: this one runs for them too.
case_skipped=0 cases_run=0 case_scratch=
begin() {
  [ "$case_skipped" = 0 ] || cd "$case_cwd" || exit 1
  case_name=$1 case_failed=$failed case_skipped=0 case_seen=()
  if case_wanted "$@"; then
    cases_run=$((cases_run + 1))
  else
    # The redirections of its compound commands are still made: in a
    # scratch folder, not in the folder it was begun in.
    case_skipped=1 case_cwd=$PWD
    case_scratch=${case_scratch:-$(mktemp -d)}
    mkdir -p "$case_scratch" && cd "$case_scratch" || exit 1
  fi
}
# case_wanted NAME...: MURVO_CASE is unset or matches one of the NAMEs.
case_wanted() {
  [ -z "${MURVO_CASE:-}" ] && return
  local name
  for name in "$@"; do
    [[ $name =~ $MURVO_CASE ]] && return
  done
  return 1
}
end() {
  [ "$case_skipped" = 0 ] || { case_skipped=0; cd "$case_cwd" || exit 1; return 0; }
  [ "$failed" = "$case_failed" ] && passed=$((passed + 1))
}
# case_gate LINE: run before each command while MURVO_CASE is set. In a
# case passed over it answers 1, and the command is not run. A loop's test
# not run holds true for ever, so a command that comes round again answers
# 2, and the loop is left.
case_gate() {
  [ "$case_skipped" = 1 ] || return 0
  case ${FUNCNAME[1]:-} in begin | end) return 0 ;; esac
  case $BASH_COMMAND in 'begin '* | 'new_case '* | end) return 0 ;; esac
  [ -z "${case_seen[$1:$BASH_COMMAND]:-}" ] || return 2
  case_seen[$1:$BASH_COMMAND]=1
  return 1
}
if [ -n "${MURVO_CASE:-}" ]; then
  declare -A case_seen=()
  # A DEBUG trap that fails passes its command over (extdebug); one that
  # fails by "false && :" does not end a script under set -e.
  shopt -s extdebug
  trap 'case_gate "$LINENO" || { [ $? = 2 ] && break; false && :; }' DEBUG
fi

fail() {
  echo "FAIL: $case_name: $*"
  failed=$((failed + 1))
}
skip() {
  echo "SKIP: $*"
  skipped=$((skipped + 1))
}

# same WHAT GOT WANT: byte for byte, else the first differing lines shown.
# Either may be a pipe, such as <(...), which can be read only once.
same() {
  local got=$2 want=$3 dir='' status=0
  if [ ! -f "$got" ] || [ ! -f "$want" ]; then
    dir=$(mktemp -d) && cat "$2" >"$dir/got" && cat "$3" >"$dir/want" && got=$dir/got want=$dir/want
  fi
  if ! cmp -s "$got" "$want"; then
    fail "$1 differs from what was expected (- expected, + got)"
    diff <(visible "$want") <(visible "$got") | head -6 | sed 's/^/    /'
    status=1
  fi
  [ -z "$dir" ] || rm -rf "$dir"
  return "$status"
}

# same_page WHAT GOT WANT: two pages alike but for their timestamps; WANT
# may be a golden page or one made by another murvo. A JSON document must
# also parse, as a script would read it.
PAGE_PYTHON=$(command -v python3 || true)
same_page() {
  local dir status
  dir=$(mktemp -d) || { fail "no temporary folder"; return 1; }
  fix_stamp "$2" >"$dir/got"
  fix_stamp "$3" >"$dir/want"
  same "$1" "$dir/got" "$dir/want"
  status=$?
  if [[ $3 == *.json ]]; then
    if [ -z "$PAGE_PYTHON" ]; then
      skip "$case_name: $1 not parsed: no python3 here"
    elif ! "$PAGE_PYTHON" -m json.tool "$dir/got" >/dev/null 2>"$dir/json-err"; then
      fail "$1 is not JSON: $(head -c 200 "$dir/json-err")"
      status=1
    fi
  fi
  rm -rf "$dir"
  return "$status"
}

# wine_env: what every start under Wine wants: no debugging chatter, no .NET
# or HTML engine asked for at the first start, and no TZ, which the Windows
# runtime reads in a form of its own: the system's zone is used.
wine_env() {
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset TZ
}

# summary NAME: the closing line, and the status of the whole script.
summary() {
  local only=
  if [ -n "${MURVO_CASE:-}" ]; then
    only="; MURVO_CASE=$MURVO_CASE matched $cases_run of the cases"
    [ "$cases_run" = 0 ] && only="; MURVO_CASE=$MURVO_CASE matched no case"
  fi
  [ -z "$case_scratch" ] || rm -rf "$case_scratch"
  echo "$1: $passed passed, $failed failed, $skipped skipped$only"
  [ "$failed" = 0 ]
}

# set_up COMMANDS: a case's set-up, shell text run here; its failure is the
# case's, said so, and its status is set_up's.
set_up() {
  eval "$1" && return
  fail "the set-up failed (status $?): $1"
  return 1
}

# links_hold DIR: every link in DIR/README.md to a file of its own (not a
# web address, not a heading) leads to a file there.
links_hold() {
  local target
  [ -f "$1/README.md" ] || { fail "no README.md in $1"; return; }
  while read -r target; do
    case $target in http://* | https://* | mailto:* | '#'*) continue ;; esac
    [ -e "$1/${target%%#*}" ] || fail "README.md links $target, which is not in $1"
  done < <(grep -o '](\([^)]*\))' "$1/README.md" | sed 's/^](\(.*\))$/\1/')
}

# headless_chromium ARGS...: Chromium from PATH without a screen, a profile
# of its own that is removed afterwards, and nothing fetched behind the
# page's back. Its sandbox can't start as root.
headless_chromium() {
  local profile status
  profile=$(mktemp -d)
  local flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
    --disable-component-update --disable-sync --user-data-dir="$profile")
  [ "$(id -u)" = 0 ] && flags+=(--no-sandbox)
  chromium "${flags[@]}" "$@" 2>"$profile.log"
  status=$?
  [ "$status" = 0 ] || tail -n 5 "$profile.log" >&2
  rm -rf "$profile" "$profile.log"
  return "$status"
}

# ---- the case folder ---------------------------------------------------------
#
# These want, from the script: top, a temporary folder of its own; M, the
# murvo under test; EXAMPLES, the examples folder; and TEST, the test's name
# for a skip or failure of the whole script.

# new_case NAME [LATER...]: begins the case NAME (as begin) in a fresh
# folder, $top/c, holding the example as users.dat, and goes there. The
# folder keep_all keeps in, $top/kept, and each named in case_folders are
# made again empty beside it ($top/NAME).
case_folders=()
new_case() {
  begin "$@"
  cd "$top" || exit 1
  # A case may have left its folder unwritable, or its files unremovable
  # (chattr +i, +a): undone, so that a run as any user can clear it.
  if [ -e c ]; then
    chattr -R -ia c 2>/dev/null
    chmod -R u+rwx c 2>/dev/null
  fi
  rm -rf c kept "${case_folders[@]}" && mkdir c kept "${case_folders[@]}" && cd c || exit 1
  chmod 755 .
  cp "$EXAMPLES/users.dat" users.dat && chmod 644 users.dat
}

# bytes_of FILE: its bytes, also of a file its owner made unreadable
# (chmod 000), which only root reads as it is: its owner's read bit is lent
# for the moment.
bytes_of() {
  local mode status
  if [ -r "$1" ]; then
    cat "$1"
    return
  fi
  mode=$(stat -c %a "$1") && chmod u+r "$1" || return 1
  cat "$1"
  status=$?
  chmod "$mode" "$1"
  return "$status"
}

# keep_all / check_kept [NAMES]: the regular files of the case folder, byte
# for byte; with names, only those. A name with no copy kept is a failure:
# a check that compares nothing would pass whatever murvo did.
keep_all() {
  local f
  while IFS= read -r f; do
    bytes_of "./$f" >"$top/kept/$f" || { fail "$f can't be read to be kept"; rm -f "$top/kept/$f"; }
  done < <(find . -maxdepth 1 -type f -printf '%f\n')
}
check_kept() {
  local f names=("$@")
  [ $# = 0 ] && mapfile -t names < <(find "$top/kept" -mindepth 1 -maxdepth 1 -printf '%f\n')
  for f in "${names[@]}"; do
    if [ ! -f "$top/kept/$f" ]; then
      fail "$f has no copy kept to be compared with"
    elif ! bytes_of "./$f" >"$top/kept-now" 2>/dev/null; then
      fail "$f is gone or can't be read"
    elif ! cmp -s "$top/kept/$f" "$top/kept-now"; then
      fail "$f was changed"
    fi
  done
}

# readers_during N PAGE COMMAND...: COMMAND, which writes a page to the file
# its last argument names, run N times while that file is read over and
# over with a plain open and read, as a caller's program reads it (cp
# refuses a file renamed over while it copies). Every read must be PAGE
# whole, stamp aside: a failed, empty or short read fails the case.
readers_during() {
  local rewrites=$1 page=$2 writer i reads=0 unread=0 empty=0 short=0
  shift 2
  local file=${*: -1}
  rm -f "$top/writer-failed"
  "$@" 2>"$top/writer-err" || fail "the first page: status $?: $(head -c 200 "$top/writer-err")"
  fix_stamp "$page" >"$top/whole"
  (for i in $(seq "$rewrites"); do
    "$@" 2>"$top/writer-err" || echo "rewrite $i: status $?: $(cat "$top/writer-err")" >>"$top/writer-failed"
  done) &
  writer=$!
  while kill -0 "$writer" 2>/dev/null; do
    cat "$file" >"$top/read" 2>/dev/null || { unread=$((unread + 1)); continue; }
    reads=$((reads + 1))
    if [ ! -s "$top/read" ]; then
      empty=$((empty + 1))
    elif ! fix_stamp "$top/read" | cmp -s - "$top/whole"; then
      short=$((short + 1))
    fi
  done
  wait "$writer"
  [ -e "$top/writer-failed" ] && fail "a rewrite failed: $(head -n 3 "$top/writer-failed")"
  echo "  $reads reads during $rewrites rewrites: $unread failed, $empty empty, $short not a whole page"
  [ $((unread + empty + short)) = 0 ] || fail "$unread failed, $empty empty and $short short reads of $((reads + unread))"
  [ "$reads" -gt 0 ] || fail "no read was made"
}

# files_are NAMES: exactly these files are in this folder.
files_are() {
  local got
  # shellcheck disable=SC2012 # names of the test's own making
  got=$(ls -A | tr '\n' ' ')
  [ "$got" = "$* " ] || fail "folder holds '$got', expected '$* '"
}

# inode FILE: its inode number; nothing for a missing file.
inode() { stat -c %i "$1" 2>/dev/null; }
# replaced FILE INODE / in_place FILE INODE: FILE, whose inode was INODE,
# is a new file now / is the same file.
replaced() { [ "$(inode "$1")" != "$2" ] || fail "$1 was written in place, not replaced"; }
in_place() { [ "$(inode "$1")" = "$2" ] || fail "$1 was replaced, not written in place"; }

# status_is GOT WANT [WHY]
status_is() { [ "$1" = "$2" ] || fail "status $1, expected $2${3:+: $3}"; }

# as_nobody COMMAND...: COMMAND as a user without rights: nobody when we are
# root, else ourselves, unprivileged already.
as_nobody() {
  if [ "$(id -u)" = 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
  else
    "$@"
  fi
}

# ---- what the script needs -----------------------------------------------------

# skip_all WHY: the whole script ends as skipped (status 77), saying why.
skip_all() {
  echo "SKIP: $TEST: $*"
  exit 77
}
# need_tool TOOL PACKAGE: the script ends as skipped where TOOL is missing,
# naming the Debian package that has it; as failed where MURVO_REQUIRE_TOOLS
# is set, as CI sets it, so that a green run ran everything.
need_tool() {
  command -v "$1" >/dev/null && return
  if [ -n "${MURVO_REQUIRE_TOOLS:-}" ]; then
    echo "FAIL: $TEST: no $1 here (Debian: apt-get install $2)"
    exit 1
  fi
  skip_all "no $1 here (Debian: apt-get install $2)"
}
# need_native_strace: strace, and murvo an x86-64 Linux build run as it
# is, not through an emulator or Wine: the calls traced and injected are
# named as x86-64 names them.
need_native_strace() {
  need_tool strace strace
  [ -z "${MURVO_EMULATOR:-}" ] && [ -z "${MURVO_WINE:-}" ] &&
    [ "$(od -An -j18 -N2 -tu2 "$M" | tr -d ' ')" = 62 ] || skip_all "its calls are named for x86-64 here"
}

# ---- strace ----------------------------------------------------------------------

# traced COMMAND...: COMMAND without the leak check: LeakSanitizer can't work
# under ptrace. A sanitizer build is checked for leaks everywhere else.
NO_LEAK_CHECK=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
traced() { ASAN_OPTIONS=$NO_LEAK_CHECK "$@"; }

# find_call [--last | --nth N] [--strace OPTIONS] [--here] SYSCALLS REGEX ARGS...:
# which call of murvo ARGS a fault is to hit, found by a dry run under
# strace -y (each descriptor shown with its file) in a copy of this folder.
# SYSCALLS are names apart by commas, tried in turn: of the first that has
# one, the first call whose line matches REGEX (--last: the last, --nth N:
# the Nth). Sets call to that name and nr to its number among the calls of
# its name, counted from 1; where none matches, nr=0 and status 1.
#   --strace OPTIONS  more strace options for the dry run, apart by spaces:
#                     the other fault that the run it counts for injects
#   --here            the dry run in this folder itself, for what a copy
#                     loses (file flags); the caller sets it up again
find_call() {
  local pick=first here= extra=() more scs re sc n trace=$top/dry-trace
  while :; do
    case $1 in
      --last) pick=last; shift ;;
      --nth) pick=$2; shift 2 ;;
      --strace) read -r -a more <<<"$2"; extra+=("${more[@]}"); shift 2 ;;
      --here) here=yes; shift ;;
      *) break ;;
    esac
  done
  IFS=, read -r -a scs <<<"$1"
  re=$2
  shift 2
  if [ -n "$here" ]; then
    traced strace -y -o "$trace" "${extra[@]}" "$M" "$@" >/dev/null 2>&1
  else
    rm -rf "$top/dry" && cp -a . "$top/dry" &&
      (cd "$top/dry" && traced strace -y -o "$trace" "${extra[@]}" "$M" "$@" >/dev/null 2>&1)
    rm -rf "$top/dry"
  fi
  call=${scs[0]} nr=0
  for sc in "${scs[@]}"; do
    n=$(grep -E "^$sc\(" "$trace" 2>/dev/null | grep -n -E -e "$re" | cut -d: -f1 |
      case $pick in first) head -n 1 ;; last) tail -n 1 ;; *) sed -n "${pick}p" ;; esac)
    [ -n "$n" ] && { call=$sc nr=$n; break; }
  done
  rm -f "$trace"
  [ "$nr" != 0 ]
}
