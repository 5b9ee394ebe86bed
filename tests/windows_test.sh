#!/usr/bin/env bash
# Runs the black-box table on the Windows build under Wine: the very bytes
# the Linux build writes, the same messages and statuses, and the stamp in
# the system's zone. Rows that only make sense on Linux are skipped there.
#
# usage: windows_test.sh MURVO_EXE GENUSERS EXAMPLES_DIR
# Wine's prefix is $WINEPREFIX, by default ~/.cache/murvo-wine; its first
# start makes it and takes a while.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=pagelib.sh
. "$here/pagelib.sh"
exe=$(realpath "$1") genusers=$(realpath "$2") examples=$(realpath "$3")
export MURVO_WINE=${MURVO_WINE:-/usr/lib/wine/wine64}
export WINEPREFIX=${WINEPREFIX:-$HOME/.cache/murvo-wine}
wine_env
wineserver=${MURVO_WINESERVER:-$(dirname "$MURVO_WINE")/wineserver}
trap '"$wineserver" -k 2>/dev/null' EXIT

mkdir -p "$WINEPREFIX"
# One wine server for the whole run: a server that quits between two quick
# starts makes the next one fail on its own ("recvmsg: Connection reset").
"$wineserver" -p
"$MURVO_WINE" "$exe" >/dev/null 2>&1 # the first start makes the prefix

# No program without argument zero is started under Wine: that row is skipped.
bash "$here/blackbox.sh" "$exe" "$genusers" /bin/false "$examples"
status=$?
# User files past 2 GiB and 4 GiB.
bash "$here/largefile_test.sh" "$exe" || status=1
exit "$status"
