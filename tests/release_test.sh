#!/usr/bin/env bash
# The release archives are the same bytes from two clones in two folders,
# made one after the other under two umasks; each holds what it should,
# and its murvo writes the example's page where it runs: directly, under
# qemu-user or under Wine.
#
# usage: tests/release_test.sh WORK_DIR    (from the project's top)
set -u
# shellcheck source=pagelib.sh
. "$(dirname "$0")/pagelib.sh"
top=$(pwd)
work=$(realpath -m "$1")
rm -rf "$work" && mkdir -p "$work" || exit 1

# release CLONE_DIR OUT_DIR UMASK: the archives from a fresh clone of HEAD.
release() {
  git clone -q "$top" "$1" &&
    (cd "$1" && umask "$3" && bash tools/release.sh "$2") >"$2.log" 2>&1 ||
    { tail -n 30 "$2.log"; fail "tools/release.sh in $1 failed"; }
}

# The second clone on another file system where there is one, /dev/shm: a
# folder is listed there in another order.
elsewhere=$work/elsewhere
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  elsewhere=$(mktemp -d /dev/shm/murvo-release.XXXXXX)
  trap 'rm -rf "$elsewhere"' EXIT
fi

begin "two clones in two folders, built one after the other, make the same archives"
release "$work/one/murvo" "$work/out-one" 022
release "$elsewhere/two/src" "$work/out-two" 077
names=$(cd "$work/out-one" && ls)
v=$(sed -n 's/^set(MURVO_VERSION \(.*\))$/\1/p' "$top/CMakeLists.txt")
want="SHA256SUMS murvo-$v-linux-arm64.tar.gz murvo-$v-linux-armhf.tar.gz murvo-$v-linux-i686.tar.gz murvo-$v-linux-x86_64.tar.gz murvo-$v-windows-x86_64.zip"
[ "$(echo $names)" = "$want" ] || fail "made [$(echo $names)], expected [$want]"
[ "$(cd "$work/out-two" && echo *)" = "$(echo $names)" ] || fail "the second made [$(cd "$work/out-two" && echo *)]"
for f in $names; do
  cmp "$work/out-one/$f" "$work/out-two/$f" || fail "$f differs between the two builds"
done
(cd "$work/out-one" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not hold"
# As a sysop checks the one archive fetched, beside SHA256SUMS.
mkdir -p "$work/fetched" && cp "$work/out-one/SHA256SUMS" "$work/out-one/murvo-$v-linux-armhf.tar.gz" "$work/fetched/"
out=$(cd "$work/fetched" && sha256sum --ignore-missing -c SHA256SUMS 2>&1)
[ "$out" = "murvo-$v-linux-armhf.tar.gz: OK" ] || fail "sha256sum --ignore-missing -c SHA256SUMS: $out"
end

export WINEPREFIX=${WINEPREFIX:-$work/wine} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
for f in "$work"/out-one/murvo-*; do
  name=$(basename "$f")
  dir=${name%.tar.gz}
  dir=${dir%.zip}
  begin "$name holds what it should, and its murvo writes the example's page"
  mkdir -p "$work/unpacked"
  case $name in
    *.zip) unzip -q -d "$work/unpacked" "$f" || fail "unzip" ;;
    *) tar -x -C "$work/unpacked" -f "$f" || fail "tar -x" ;;
  esac
  d=$work/unpacked/$dir
  exe=murvo
  case $name in
    *-x86_64.tar.gz | *-i686.tar.gz) run=() ;;
    *-arm64.tar.gz) run=(qemu-aarch64) ;;
    *-armhf.tar.gz) run=(qemu-arm) ;;
    *-windows-*.zip) run=(/usr/lib/wine/wine64) exe=murvo.exe ;;
  esac
  got=$(cd "$d" && find . -type f | sort | tr '\n' ' ')
  # The program, its manual page twice, the docs, the pictures and the examples.
  want=$(cd "$top" && printf './%s\n' HACKING.md LICENSE README.md "$exe" murvo.1 murvo.txt doc/*.png examples/* |
    sort | tr '\n' ' ')
  [ "$got" = "$want" ] || fail "holds [$got]"
  links_hold "$d"
  same murvo.1 "$d/murvo.1" "$top/murvo.1"
  grep -q '^NAME$' "$d/murvo.txt" || fail "murvo.txt has no NAME heading"
  grep -q $'[\b\033]' "$d/murvo.txt" && fail "murvo.txt holds backspaces or escapes"
  if [ "$exe" = murvo ]; then
    # A dynamic murvo would want the C library of the machine it was built on.
    readelf -l "$d/murvo" | grep -q 'Requesting program interpreter' && fail "murvo is not linked statically"
  fi
  (cd "$d" && "${run[@]}" "./$exe" -q examples/users.dat >"$work/page" 2>"$work/err") ||
    fail "status $?: $(head -c 300 "$work/err")"
  same "page" <(fix_stamp "$work/page") "$top/tests/golden/example.bulletin"
  end
done

summary release
