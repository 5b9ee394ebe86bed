"""Shows the bulletin on an emulated terminal and checks what a caller sees:
aligned columns, place 1 bold, places 2 and 3 green, the rest plain, and no
escape sequence left over as visible text. Then the same for a page whose
names hold every control byte: they must not move the cursor, clear the
screen, retitle the window or change a single cell's colour. Last, the
--utf8 page of names that hold every byte from 0x80 up, on this UTF-8
terminal: the same columns and colours, and each name shown as its code
page 437 characters.

usage: terminal_test.py MURVO GENUSERS USERFILE
MURVO_EMULATOR, if set, is a prefix for both programs (qemu-user).
"""
import os
import re
import subprocess
import sys
import tempfile

try:
    import pyte
except ImportError:
    print("SKIP: the terminal emulator library pyte is missing (Debian: python3-pyte)")
    sys.exit(77)

murvo, genusers, userfile = sys.argv[1:4]
emulator = os.environ.get("MURVO_EMULATOR", "").split()
failures = []
failed_in = {}  # each case begun, and whether a check in it failed
case = None


def begin(name):
    global case
    case = name
    failed_in[name] = False


def check(ok, what):
    if not ok:
        failures.append(what)
        failed_in[case] = True


def run(path, *options):
    return subprocess.run(emulator + [murvo, *options, path], check=True, capture_output=True).stdout


def show(path, *options):
    page = run(path, *options)
    screen = pyte.Screen(80, 80)
    pyte.ByteStream(screen).feed(page)
    return screen


NAME, VALUE, END = 5, 35, 42  # columns: " %2u. " then 30 of name, then 7 of value


def check_page(screen, what):
    begin(what)
    text = [line.rstrip() for line in screen.display]
    check(screen.cursor.y == 66 and screen.cursor.x == 0,
          f"{what}: cursor at row {screen.cursor.y}, column {screen.cursor.x} after the page: "
          "every line must end in CR LF, and nothing may move the cursor")
    check(screen.title == "", f"{what}: the window title was set to {screen.title!r}")
    check(text[1].startswith("     TopTen-lists, created with"), f"{what}: the first lines are gone")
    place_rows = [n for n, line in enumerate(text) if re.match(r"^ [ 1]\d\. ", line)]
    check(len(place_rows) == 40, f"{what}: {len(place_rows)} place lines, expected 40")
    for n, line in enumerate(text):
        # A name may show "[7m" as plain text; nowhere else may such a thing show.
        outside = line[:NAME] + line[VALUE:] if n in place_rows else line
        check("\x1b" not in line and not re.search(r"\[[0-9;]*m", outside),
              f"{what}: escape sequence visible in line {n + 1}: {line!r}")
    for row in place_rows:
        place = int(text[row][:3].strip())
        line = screen.buffer[row]
        check(line[END - 1].data != " " and all(line[x].data == " " for x in range(END, 80)),
              f"{what}, line {row + 1}: the value does not end in column {END}")
        name = [line[x] for x in range(NAME, VALUE)]
        if place == 1:
            want_fg, want_bold = "default", True
        elif place <= 3:
            want_fg, want_bold = "green", False
        else:
            want_fg, want_bold = "default", False
        check(all(c.fg == want_fg and c.bold == want_bold and not c.reverse for c in name),
              f"{what}, place {place}, line {row + 1}: name not {'bold' if want_bold else want_fg}")
        rest = [line[x] for x in list(range(0, NAME)) + list(range(VALUE, 80))]
        check(all(c.fg == "default" and not c.bold and not c.reverse for c in rest),
              f"{what}, place {place}, line {row + 1}: colour runs outside the name")


def attributes(screen):
    return [[(c.fg, c.bg, c.bold, c.reverse, c.underscore, c.italics, c.strikethrough) for c in
             (screen.buffer[y][x] for x in range(80))] for y in range(80)]


example = show(userfile)
check_page(example, "example")
with tempfile.TemporaryDirectory() as tmp:
    hostile_file = os.path.join(tmp, "hostile.dat")
    subprocess.run(emulator + [genusers, "hostile", hostile_file], check=True)
    hostile = show(hostile_file)
check_page(hostile, "control bytes in names")
begin("colours with control bytes in names")
check(attributes(hostile) == attributes(example),
      "control bytes in names: the colours differ from those of the example's page")

with tempfile.TemporaryDirectory() as tmp:
    markup_file = os.path.join(tmp, "markup.dat")
    subprocess.run(emulator + [genusers, "markup", markup_file], check=True)
    markup = show(markup_file, "--utf8")
    cp437 = run(markup_file, "--plain").decode("cp437").split("\r\n")
check_page(markup, "--utf8 names")
begin("--utf8 names: colours and letters as the code page's")
check(attributes(markup) == attributes(example), "--utf8 names: the colours differ from those of the example's page")
shown = [line.rstrip() for line in markup.display]
for n in range(66):
    # The stamp line may be a minute apart.
    if n != 2:
        check(shown[n] == cp437[n].rstrip(),
              f"--utf8 names, line {n + 1}: {shown[n]!r}, expected {cp437[n].rstrip()!r}")

for what in failures:
    print("FAIL:", what)
failed_cases = sum(failed_in.values())
print(f"terminal: {len(failed_in) - failed_cases} passed, {failed_cases} failed")
sys.exit(1 if failures else 0)
