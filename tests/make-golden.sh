#!/usr/bin/env bash
# Writes the golden pages in tests/golden from the current build, with the
# stamp line fixed. Run it after a deliberate change to the page, then read
# the whole diff before committing it: every changed byte is one callers see.
#
# usage: tests/make-golden.sh [BUILD_DIR]     (run from the project's top)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
# shellcheck source=pagelib.sh
. tests/pagelib.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/genusers" corpus "$work"
"$build/genusers" hostile "$work/hostile"
cp examples/users.dat "$work/example"

page() { # page NAME INPUT [OPTION]: one golden page
  "$build/murvo" ${3:+"$3"} "$2" 2>/dev/null | fix_stamp >"tests/golden/$1.bulletin"
}
for name in example empty all-00 all-ff odd-names hostile; do page "$name" "$work/$name"; done
page plain "$work/example" --plain
page hostile-plain "$work/hostile" --plain
git status --short tests/golden
