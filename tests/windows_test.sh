#!/usr/bin/env bash
# Runs the black-box table on the Windows build under Wine: the very bytes
# the Linux build writes, the same messages and statuses, and the stamp in
# the system's zone. Rows that only make sense on Linux are skipped there.
# Then a bulletin that another program holds open, as a board's software
# does, held by hold_open.cpp built here with MinGW.
#
# usage: windows_test.sh MURVO_EXE GENUSERS EXAMPLES_DIR [PART]
#        windows_test.sh --build CMAKE BUILD_DIR
# PART is blackbox, largefile or held (a bulletin held open), or all, the
# default; ctest runs each as a test of its own, windows_PART, after
# windows_build, the second form: murvo.exe built from these sources with
# MinGW-w64 in BUILD_DIR, warnings as errors where MURVO_WERROR is ON.
# Without Wine or MinGW-w64 each ends as skipped (status 77), or where
# MURVO_REQUIRE_TOOLS is set as failed. Wine's prefix is $WINEPREFIX, by
# default ~/.cache/murvo-wine; its first start makes it and takes a while.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=pagelib.sh
. "$here/pagelib.sh"
export MURVO_WINE=${MURVO_WINE:-/usr/lib/wine/wine64}
if [ "$1" = --build ]; then
  TEST="windows build"
  need_tool x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
  need_tool "$MURVO_WINE" wine64
  mkdir -p "$3" || exit 1
  if ! { "$2" -S "$here/.." -B "$3" -DCMAKE_TOOLCHAIN_FILE="$here/../cmake/mingw-w64.cmake" \
    -DBUILD_TESTING=OFF -DMURVO_WERROR="${MURVO_WERROR:-OFF}" && "$2" --build "$3" --target murvo; } \
    >"$3/build.log" 2>&1; then
    tail -n 30 "$3/build.log"
    echo "FAIL: $TEST: murvo.exe does not build"
    exit 1
  fi
  echo "murvo.exe built in $3"
  exit 0
fi
part=${4:-all}
TEST="windows $part"
case $part in all | blackbox | largefile | held) ;; *) echo "windows_test.sh: no part '$part'" >&2; exit 2 ;; esac
need_tool x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
need_tool "$MURVO_WINE" wine64
exe=$(realpath "$1") genusers=$(realpath "$2") examples=$(realpath "$3") || exit 1
export WINEPREFIX=${WINEPREFIX:-$HOME/.cache/murvo-wine}
wine_env
wineserver=${MURVO_WINESERVER:-$(dirname "$MURVO_WINE")/wineserver}
top=$(mktemp -d)
trap '"$wineserver" -k 2>/dev/null; rm -rf "$top"' EXIT

mkdir -p "$WINEPREFIX"
# One wine server for the whole run: a server that quits between two quick
# starts makes the next one fail on its own ("recvmsg: Connection reset").
"$wineserver" -p
"$MURVO_WINE" "$exe" >/dev/null 2>&1 # the first start makes the prefix

status=0
# No program without argument zero is started under Wine: that row is skipped.
case $part in all | blackbox) bash "$here/blackbox.sh" "$exe" "$genusers" /bin/false "$examples" || status=1 ;; esac
# User files past 2 GiB and 4 GiB.
case $part in all | largefile) bash "$here/largefile_test.sh" "$exe" || status=1 ;; esac
case $part in all | held) ;; *) exit "$status" ;; esac

# ---- a bulletin another program holds open ---------------------------------
#
# what | how hold_open holds b.txt | status | the error stream after the
# banner | b.txt afterwards: new, the example's page; old, byte for byte
#
# A holder that shares writing lets the page be written in place where the
# rename is refused; one that denies writing keeps the old page. The old
# page is the longer, so a page written in place and not cut shows.
holder_rows() {
  cat <<'ROWS'
the C runtime's fopen("rb") | fopen | 0 | | new
sharing reading and writing | share-write | 0 | | new
sharing reading, writing and delete | share-all | 0 | | new
denying writes | share-read | 2 | Couldn't open file b.txt for text write! | old
ROWS
}

# wine_murvo WHAT ARGS...: murvo under Wine; a start that Wine itself
# failed (nothing, or only Wine's own words, on the error stream) is made
# again, and said so for the case WHAT.
wine_murvo() {
  local what=$1 status try
  shift
  for try in 1 2 3; do
    "$MURVO_WINE" "$exe" "$@" 2>"$top/err"
    status=$?
    if [ "$status" = 0 ] || { [ -s "$top/err" ] && ! grep -q '^wine' "$top/err"; }; then
      break
    fi
    echo "NOTE: $what: Wine failed to start murvo (status $status); starting it again"
  done
  return "$status"
}

# held_case WHAT HOW STATUS ERR AFTER: one row, murvo run while hold_open
# holds the bulletin.
held_case() {
  local how=$2 want_status=$3 want_err=$4 after=$5 holder status try
  begin "a bulletin held open, $1"
  cd "$top" && rm -rf c ready stop && mkdir c && cd c || exit 1
  cp "$examples/users.dat" users.dat
  for try in $(seq 600); do printf 'old page, line %s\r\n' "$try"; done >b.txt
  cp b.txt ../old
  "$MURVO_WINE" "$top/hold_open.exe" "$how" b.txt ../ready ../stop 2>"$top/holder-err" &
  holder=$!
  for try in $(seq 300); do
    [ -e ../ready ] || ! kill -0 "$holder" 2>/dev/null && break
    sleep 0.1
  done
  if [ ! -e ../ready ]; then
    fail "hold_open did not hold b.txt: $(head -c 200 "$top/holder-err")"
    touch ../stop
    wait "$holder"
    return
  fi
  wine_murvo "$1" users.dat b.txt >"$top/out"
  status=$?
  touch ../stop
  wait "$holder" || fail "hold_open let go before murvo ended: $(head -c 200 "$top/holder-err")"
  [ "$status" = "$want_status" ] || fail "status $status, expected $want_status"
  same "the error stream" "$top/err" <(printf '%b%s' "$BANNER" "$want_err")
  [ -s "$top/out" ] && fail "standard output is not empty"
  case $after in
    new) same_page b.txt b.txt "$here/golden/example.bulletin" ;;
    old) same b.txt b.txt ../old ;;
  esac
  files_are b.txt users.dat
  end
}

mingw=x86_64-w64-mingw32-g++
if ! command -v "$mingw" >/dev/null; then
  echo "SKIP: a bulletin held open: no $mingw here (Debian: apt-get install g++-mingw-w64-x86-64-posix)"
  [ -n "${MURVO_REQUIRE_TOOLS:-}" ] && status=1
elif ! "$mingw" -std=c++17 -O2 -Wall -Wextra -Wpedantic -Werror -static \
  -o "$top/hold_open.exe" "$here/hold_open.cpp"; then
  echo "FAIL: hold_open.cpp does not build"
  status=1
else
  while IFS='|' read -r what how want_status want_err after; do
    what=${what% } how=${how# } how=${how% } want_status=${want_status// /}
    want_err=${want_err# } want_err=${want_err% } after=${after// /}
    held_case "$what" "$how" "$want_status" "$want_err" "$after"
  done < <(holder_rows)
  summary "a bulletin held open" || status=1
fi
exit "$status"
