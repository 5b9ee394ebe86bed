#!/usr/bin/env bash
# Makes doc/bulletin.png: the example's bulletin as a caller's terminal shows
# it, from the real output of murvo, turned into HTML by an ANSI renderer
# (aha) and photographed by headless Chromium.
#
# usage: doc/make-picture.sh [BUILD_DIR]     (run from the project's top)
# Installs aha, chromium and a monospace font with apt-get when run as root.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

if ! command -v aha >/dev/null || ! command -v chromium >/dev/null; then
  if [ "$(id -u)" = 0 ]; then
    apt-get install -y --no-install-recommends aha chromium fonts-dejavu-core >/dev/null
  else
    echo "make-picture: needs aha and chromium (Debian: apt-get install aha chromium)" >&2
    exit 2
  fi
fi
if [ ! -x "$build/murvo" ]; then
  cmake -S . -B "$build" >/dev/null && cmake --build "$build" --target murvo >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A terminal takes CR LF as one line end; the HTML renderer wants LF alone.
"$build/murvo" examples/users.dat 2>/dev/null | tr -d '\r' |
  aha --black --title "murvo bulletin" \
    --style "margin: 0; padding: 10px 14px; font-family: 'DejaVu Sans Mono', monospace; font-size: 15px" \
    >"$work/page.html"

sandbox=()
[ "$(id -u)" = 0 ] && sandbox=(--no-sandbox) # Chromium won't start as root without it
chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --hide-scrollbars "${sandbox[@]}" \
  --user-data-dir="$work/profile" --window-size=450,1230 \
  --screenshot="$PWD/doc/bulletin.png" "file://$work/page.html" 2>/dev/null
echo "wrote doc/bulletin.png"
