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
"$build/genusers" markup "$work/markup"
cp examples/users.dat "$work/example"

page() { # page FILE INPUT [OPTION]...: one golden page; FILE without a dot gets .bulletin
  local file=$1 input=$2
  shift 2
  case $file in *.*) ;; *) file=$file.bulletin ;; esac
  "$build/murvo" "$@" "$input" 2>/dev/null | fix_stamp >"tests/golden/$file"
}
for name in example empty all-00 all-ff odd-names hostile markup; do page "$name" "$work/$name"; done
page plain "$work/example" --plain
page hostile-plain "$work/hostile" --plain
page markup-plain "$work/markup" --plain
# The other forms, of the example and of both sets of hostile names.
for name in example hostile markup; do
  page "$name-utf8" "$work/$name" --utf8
  page "$name-plain-utf8" "$work/$name" --plain --utf8
  page "$name.html" "$work/$name" --html
  page "$name-plain.html" "$work/$name" --html --plain
  page "$name.json" "$work/$name" --json
done
# A period's pages in every form, since a copy of the example's first ten
# users: those ten did nothing since, the other four are new.
head -c 2390 "$work/example" >"$work/example-old"
page since "$work/example" --since "$work/example-old"
page since-plain "$work/example" --since "$work/example-old" --plain
page since-utf8 "$work/example" --since "$work/example-old" --utf8
page since-plain-utf8 "$work/example" --since "$work/example-old" --plain --utf8
page since.html "$work/example" --since "$work/example-old" --html
page since-plain.html "$work/example" --since "$work/example-old" --html --plain
page since.json "$work/example" --since "$work/example-old" --json
git status --short tests/golden
