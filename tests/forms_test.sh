#!/usr/bin/env bash
# The page's other forms, checked with the tools that read them: each check
# is a test of its own and is skipped (status 77) where its tool is missing.
#
# usage: forms_test.sh CHECK MURVO GENUSERS EXAMPLES_DIR
#   iconv    --utf8 writes each byte from 0x80 up as iconv's CP437 has it
#   json     every document parses, and holds the numbers and names of the
#            page of the same file (python3)
#   jq       the README's jq example prints what it says; jq reprints the
#            document as it is
#   tidy     the HTML pages have no error and no warning (tidy -q -e)
#   browser  Chromium loads the HTML page from a file and shows the text of
#            the --plain --utf8 page; it takes a screenshot
# MURVO_EMULATOR, if set, is a prefix for murvo and genusers (qemu-user).
set -u
check=$1
M=$(realpath "$2") genusers=$(realpath "$3") EXAMPLES=$(realpath "$4")
# shellcheck source=pagelib.sh
. "$(dirname "$0")/pagelib.sh"
read -r -a EMU <<<"${MURVO_EMULATOR:-}"

TEST="forms $check"
case $check in
  iconv) need_tool iconv libc-bin ;;
  json) need_tool python3 python3 ;;
  jq) need_tool jq jq ;;
  tidy) need_tool tidy tidy ;;
  browser) need_tool chromium chromium; need_tool python3 python3 ;;
  *) echo "forms_test: no check $check" >&2; exit 2 ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
murvo() { "${EMU[@]}" "$M" -q "$@"; }
mkdir "$work/users"
"${EMU[@]}" "$genusers" corpus "$work/users" || exit 1
"${EMU[@]}" "$genusers" hostile "$work/users/hostile" || exit 1
"${EMU[@]}" "$genusers" markup "$work/users/markup" || exit 1
cp "$EXAMPLES/users.dat" "$work/users/example"
files=("$work"/users/*)

case $check in
iconv)
  # The markup names hold every byte from 0x80 to 0xFF; the page in code
  # page 437, read by iconv, must be the --utf8 page byte for byte, its
  # padding included: each of those bytes is one character either way.
  begin "the markup names hold all 128 bytes from 0x80 up"
  n=$(murvo --plain "$work/users/markup" | od -An -v -tx1 | tr ' ' '\n' | grep -c '^[89a-f][0-9a-f]$' || true)
  distinct=$(murvo --plain "$work/users/markup" | od -An -v -tx1 | tr ' ' '\n' | grep '^[89a-f][0-9a-f]$' | sort -u | wc -l)
  [ "$distinct" = 128 ] || fail "$distinct distinct bytes from 0x80 up on the page ($n in all), expected 128"
  end
  for f in "${files[@]}"; do
    for plain in "" --plain; do
      begin "$(basename "$f") ${plain:-ANSI}: iconv -f CP437 of the page is the --utf8 page"
      murvo $plain "$f" | fix_stamp | iconv -f CP437 -t UTF-8 >"$work/iconv" || fail "iconv failed"
      murvo $plain --utf8 "$f" | fix_stamp >"$work/utf8"
      same "--utf8 page" "$work/utf8" "$work/iconv"
      end
    done
  done
  ;;

json)
  # The page rebuilt from the document alone must be the --plain --utf8
  # page: every total, place, name and count, free places and padding.
  for f in "${files[@]}"; do
    begin "$(basename "$f"): the JSON document holds the page's numbers and names"
    murvo --json "$f" >"$work/json"
    murvo --plain --utf8 "$f" | fix_stamp >"$work/page"
    python3 - "$work/json" "$work/rebuilt" <<'PY' 2>"$work/py-err" || fail "the document is not as expected: $(tail -n 3 "$work/py-err")"
import json, re, sys
raw = open(sys.argv[1], "rb").read()
doc = json.loads(raw.decode("utf-8"))
assert list(doc) == ["version", "program", "updated", "user_file_modified", "users", "messages_read",
                     "messages_dumped", "lists"], list(doc)
assert type(doc["version"]) is int and doc["version"] == 1, doc["version"]
for key in ("updated", "user_file_modified"):
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d([+-]\d\d:\d\d|Z)", doc[key]), doc[key]
assert [l["list"] for l in doc["lists"]] == ["logons", "messages left", "uploads", "downloads"]
out = ["", "     TopTen-lists, created with " + doc["program"], "     Last updated Mon 05.09.1994, 14:07.", "",
       "     Total users on system:          %d" % doc["users"],
       "     Total messages read by users:   %d" % doc["messages_read"],
       "     Total messages dumped by users: %d" % doc["messages_dumped"]]
for l in doc["lists"]:
    assert list(l) == ["list", "total", "places"], list(l)
    out += ["", "", "     Most %-17s(total: %7d)" % (l["list"], l["total"]), ""]
    held = {}
    for p in l["places"]:
        assert list(p) == ["place", "name", "count"], list(p)
        assert all(type(p[k]) is int for k in ("place", "count")) and type(p["name"]) is str
        held[p["place"]] = p
    assert sorted(held) == list(range(1, len(held) + 1)), sorted(held)
    for place in range(1, 11):
        p = held.get(place, {"name": "", "count": 0})
        out.append(" %2d. %s%7d" % (place, p["name"].ljust(30), p["count"]))
out += ["", "     " + doc["program"] + ", by the murvo authors", "", ""]
open(sys.argv[2], "wb").write("\r\n".join(out).encode("utf-8"))
PY
    same "page rebuilt from the JSON document" "$work/rebuilt" "$work/page"
    end
  done
  ;;

jq)
  # As the README shows it, on the example: the top three posters, for a
  # chat message. The command is the "$ jq" line, and what it prints the
  # indented lines below it.
  begin "the README's jq example"
  readme=$(dirname "$0")/../README.md
  murvo --json "$EXAMPLES/users.dat" >"$work/topten.json"
  command=$(sed -n 's/^    \$ \(jq .*\)$/\1/p' "$readme")
  sed -n '/^    \$ jq /,/^$/p' "$readme" | sed -e '1d' -e '/^$/d' -e 's/^    //' >"$work/want"
  if [ -z "$command" ] || [ ! -s "$work/want" ]; then
    fail "no \"\$ jq\" example with its output in the README"
  else
    (cd "$work" && sh -c "$command") >"$work/got" || fail "status $?: $command"
    same "jq's output" "$work/got" "$work/want"
  fi
  end
  for f in "${files[@]}"; do
    begin "$(basename "$f"): jq reads the document as written, key for key"
    murvo --json "$f" >"$work/json"
    # jq prints with two spaces a level, as murvo does; only the line ends differ.
    jq . "$work/json" | sed 's/$/\r/' >"$work/jq" || fail "jq failed"
    same "jq's reprint" "$work/json" "$work/jq"
    end
  done
  ;;

tidy)
  for f in "${files[@]}"; do
    for plain in "" --plain; do
      begin "$(basename "$f") ${plain:-with colours}: tidy finds nothing"
      murvo --html $plain "$f" >"$work/page.html"
      tidy -q -e "$work/page.html" >"$work/tidy" 2>&1
      status=$?
      [ "$status" = 0 ] || fail "tidy status $status: $(head -n 5 "$work/tidy")"
      [ -s "$work/tidy" ] && fail "tidy says: $(head -n 5 "$work/tidy")"
      end
    done
  done
  ;;

browser)
  # The DOM Chromium builds from the page: the <pre> holds the text of the
  # --plain --utf8 page (the parser reads CR LF as LF), with nothing more,
  # and no element that runs or loads anything.
  for f in "$work/users/example" "$work/users/hostile" "$work/users/markup"; do
    begin "$(basename "$f"): Chromium shows the --plain --utf8 page"
    murvo --html "$f" >"$work/page.html"
    murvo --plain --utf8 "$f" | fix_stamp >"$work/want"
    headless_chromium --dump-dom "file://$work/page.html" >"$work/dom" || fail "chromium failed"
    python3 - "$work/dom" "$work/got" <<'PY' 2>"$work/py-err" || fail "the DOM is not as expected: $(tail -n 3 "$work/py-err")"
import html.parser, sys

class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open, self.tags, self.pre = [], [], []
    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        if tag in ("script", "img", "link", "iframe", "object", "a"):
            sys.exit("a <%s> in the page" % tag)
        self.open.append(tag)
    def handle_endtag(self, tag):
        while self.open and self.open.pop() != tag:
            pass
    def handle_data(self, data):
        if "pre" in self.open:
            self.pre.append(data)

p = Page()
p.feed(open(sys.argv[1], encoding="utf-8").read())
if p.tags.count("pre") != 1:
    sys.exit("%d <pre>" % p.tags.count("pre"))
# Back to the page's line ends, so that it compares with the page as written.
open(sys.argv[2], "w", encoding="utf-8", newline="\r\n").write("".join(p.pre))
PY
    fix_stamp "$work/got" >"$work/got-fixed"
    same "text of the <pre>" "$work/got-fixed" "$work/want"
    end
  done
  begin "Chromium takes a screenshot of the hostile names"
  headless_chromium --window-size=480,1300 --hide-scrollbars --screenshot="$work/shot.png" \
    "file://$work/page.html" >/dev/null || fail "chromium failed"
  [ "$(head -c 8 "$work/shot.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "no PNG written"
  end
  ;;
esac
summary "forms $check"
