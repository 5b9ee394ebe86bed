#!/usr/bin/env bash
# Builds the Debian package from the committed sources, checks it with
# lintian, installs it, runs the installed murvo, finds its manual page,
# and purges it again, leaving nothing of it behind. Runs as root (CI).
#
# usage: tests/deb_test.sh WORK_DIR [ARCH]    (run from the project's top)
# With ARCH (arm64), the package is cross-built, its tests run under
# qemu-user, and its murvo is run there on the example instead of being
# installed.
set -u
# shellcheck source=pagelib.sh
. "$(dirname "$0")/pagelib.sh"
top=$(pwd)
work=$(realpath -m "$1") arch=${2:-}
rm -rf "$work" && mkdir -p "$work/murvo" || exit 1
git archive HEAD | tar -x -C "$work/murvo" || exit 1

if [ -z "$arch" ]; then
  begin "apt-get build-dep ./ installs what the build and its tests want, as the README says"
  (cd "$work/murvo" && apt-get build-dep -y ./) >"$work/build-dep.log" 2>&1 ||
    fail "apt-get build-dep ./: $(tail -n 3 "$work/build-dep.log")"
  end
fi

begin "dpkg-buildpackage builds the package, its tests passing"
(cd "$work/murvo" && dpkg-buildpackage ${arch:+-a "$arch"} -us -uc -b) >"$work/build.log" 2>&1 ||
  { tail -n 40 "$work/build.log"; fail "dpkg-buildpackage failed"; }
grep -q "100% tests passed" "$work/build.log" || fail "the package build ran no passing test suite"
# Every tool the tests want is in Build-Depends: natively, none is skipped.
if [ -z "$arch" ] && grep -q '\*\*\*Skipped' "$work/build.log"; then
  fail "the package build skipped tests: $(grep '\*\*\*Skipped' "$work/build.log" | tr -s ' ' | head -5)"
fi
deb=$(ls "$work"/murvo_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no murvo_*.deb"
end
[ -n "$deb" ] || { summary deb; exit 1; }

begin "lintian reports nothing"
out=$(lintian --fail-on error,warning "$deb" 2>&1) || fail "lintian failed"
out=$(grep -v '^running with root privileges is not recommended!$' <<<"$out")
[ -z "$out" ] || fail "lintian: $out"
end

# The second nocheck build on another file system where there is one,
# /dev/shm: a folder is listed there in another order.
elsewhere=$work/elsewhere
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  elsewhere=$(mktemp -d /dev/shm/murvo-deb.XXXXXX)
  trap 'rm -rf "$elsewhere"' EXIT
fi

begin "a nocheck build needs no GoogleTest; two, from two folders under two umasks, make the same package"
# GoogleTest is hidden from CMake, as on a machine without it.
echo 'set(CMAKE_DISABLE_FIND_PACKAGE_GTest TRUE)' >"$work/no-gtest.cmake"
debs=()
for src in "$work/nocheck/murvo" "$elsewhere/deb/src"; do
  mask=022
  [ "$src" = "$work/nocheck/murvo" ] || mask=077
  mkdir -p "$src" && git archive HEAD | tar -x -C "$src" || fail "git archive"
  (cd "$src" && umask "$mask" && DEB_BUILD_OPTIONS=nocheck CMAKE_TOOLCHAIN_FILE="$work/no-gtest.cmake" \
    dpkg-buildpackage ${arch:+-a "$arch"} -Pnocheck -us -uc -b) >"$src.log" 2>&1 ||
    { tail -n 20 "$src.log"; fail "DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage in $src failed"; }
  grep -q 'BUILD_TESTING=OFF' "$src.log" || fail "the nocheck build in $src was configured with its tests"
  debs+=("$(ls "$(dirname "$src")"/murvo_*.deb 2>/dev/null | head -n 1)")
done
[ -n "${debs[0]}" ] && [ -n "${debs[1]}" ] || fail "no murvo_*.deb from a nocheck build"
cmp "${debs[@]}" || fail "the two nocheck packages differ"
end

if [ -n "$arch" ]; then
  begin "the $arch murvo writes the example's page under qemu-user"
  dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x"
  cpu=$(dpkg-architecture -a "$arch" -q DEB_HOST_GNU_CPU 2>/dev/null)
  "qemu-$cpu" "$work/root/usr/bin/murvo" -q "$work/root/usr/share/doc/murvo/examples/users.dat" >"$work/page" ||
    fail "status $?"
  same_page "page" "$work/page" "$top/tests/golden/example.bulletin"
  end
  summary "deb $arch"
  exit
fi

begin "apt-get installs it, and the installed murvo writes the example's page"
apt-get install -y "$deb" >"$work/install.log" 2>&1 || fail "apt-get install: $(tail -n 3 "$work/install.log")"
files=$(dpkg -L murvo)
/usr/bin/murvo -q /usr/share/doc/murvo/examples/users.dat >"$work/page" || fail "status $?"
same_page "page" "$work/page" "$top/tests/golden/example.bulletin"
end

begin "the installed README's links lead to installed files"
links_hold /usr/share/doc/murvo
end

begin "the README's crontab lines and the systemd units run as cron and systemd run them"
out=$(bash "$top/tests/nightly_test.sh" /usr/bin/murvo /usr/share/doc/murvo units 2>&1) || fail "$out"
end

begin "man -w finds the manual page"
page=$(man -w murvo 2>&1) || fail "man -w murvo: $page"
[ "$page" = /usr/share/man/man1/murvo.1.gz ] || fail "man -w murvo: $page"
end

begin "purged, nothing of it is left"
apt-get purge -y murvo >"$work/purge.log" 2>&1 || fail "apt-get purge failed"
dpkg -s murvo >/dev/null 2>&1 && fail "dpkg still knows murvo"
while read -r f; do
  [ -d "$f" ] && [ ! -L "$f" ] && continue # shared directories stay
  [ -e "$f" ] || [ -L "$f" ] && fail "$f is left"
done <<<"$files"
for d in /usr/share/doc/murvo /usr/share/doc/murvo/examples; do
  [ -e "$d" ] && fail "$d is left"
done
end

summary deb
