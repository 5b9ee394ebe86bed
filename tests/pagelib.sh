# Helpers for the scripts that run murvo and compare its pages; sourced, not
# run. They count cases in passed, failed and skipped.
passed=0 failed=0 skipped=0 case_name= case_failed=0

# The banner, as printf %b takes it.
BANNER='MURVO v0.89u - by the murvo authors.\r\n'

# fix_stamp [FILE]: the page with its timestamp line made that of the golden
# pages, so that pages of any minute compare; the same for the JSON
# document's time. Only a stamp of the right form is replaced.
fix_stamp() {
  sed -E -e 's/^(     Last updated )[A-Z][a-z]{2} [0-3][0-9]\.[01][0-9]\.[0-9]{4}, [0-2][0-9]:[0-5][0-9]\.\r$/\1Mon 05.09.1994, 14:07.\r/' \
    -e 's/^(  "updated": ")[0-9]{4}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9][+-][0-2][0-9]:[0-5][0-9](",\r)$/\11994-09-05T14:07:00+00:00\2/' "$@"
}

# visible [FILE]: CR and ESC made visible, for showing a difference.
visible() { sed -e 's/\r/\\r/g' -e 's/\x1b/\\033/g' "$@"; }

# begin NAME / end: one case; it passes when nothing failed in between.
begin() { case_name=$1; case_failed=$failed; }
end() { [ "$failed" = "$case_failed" ] && passed=$((passed + 1)); }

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
  echo "$1: $passed passed, $failed failed, $skipped skipped"
  [ "$failed" = 0 ]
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
