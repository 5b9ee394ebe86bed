#!/usr/bin/env bash
# Makes the pictures of murvo's pages as a caller's terminal shows them,
# from the real output of murvo, drawn by ansilove in the IBM PC font
# (code page 437) at 80 columns:
#   doc/bulletin.png       the example's bulletin
#   doc/hostile-names.png  the first list of a board whose names hold every
#                          control byte: each is shown as ?, the page keeps
#                          its colours and columns
#   doc/bulletin-web.png   the example's --html page, as headless Chromium
#                          shows it
#
# usage: doc/make-picture.sh [BUILD_DIR]     (run from the project's top)
# Needs chromium for the last. Installs ansilove with apt-get when run as
# root. Look at the pictures before committing them.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

if ! command -v ansilove >/dev/null; then
  if [ "$(id -u)" = 0 ]; then
    apt-get install -y --no-install-recommends ansilove >/dev/null
  else
    echo "make-picture: needs ansilove (Debian: apt-get install ansilove)" >&2
    exit 2
  fi
fi
if [ ! -x "$build/murvo" ] || [ ! -x "$build/genusers" ]; then
  cmake -S . -B "$build" >/dev/null && cmake --build "$build" --target murvo genusers >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/murvo" -q examples/users.dat >"$work/bulletin.ans"
"$build/genusers" hostile "$work/hostile.dat"
"$build/murvo" -q "$work/hostile.dat" | head -n 21 >"$work/hostile-names.ans"
for name in bulletin hostile-names; do
  ansilove -q -c 80 -o "doc/$name.png" "$work/$name.ans"
  echo "wrote doc/$name.png"
done

# shellcheck source=../tests/pagelib.sh
. tests/pagelib.sh
"$build/murvo" -q --html examples/users.dat >"$work/bulletin.html"
headless_chromium --window-size=460,1290 --hide-scrollbars --screenshot="$PWD/doc/bulletin-web.png" \
  "file://$work/bulletin.html" >/dev/null
echo "wrote doc/bulletin-web.png"
