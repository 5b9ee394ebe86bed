"""Shows the bulletin on an emulated terminal and checks what a caller sees:
aligned columns, place 1 bold, places 2 and 3 green, the rest plain, and no
escape sequence left over as visible text.

usage: terminal_test.py MURVO USERFILE
"""
import re
import subprocess
import sys

try:
    import pyte
except ImportError:
    print("SKIP: the terminal emulator library pyte is missing (Debian: python3-pyte)")
    sys.exit(77)

murvo, userfile = sys.argv[1], sys.argv[2]
page = subprocess.run([murvo, userfile], check=True, capture_output=True).stdout

screen = pyte.Screen(80, 80)
stream = pyte.ByteStream(screen)
stream.feed(page)

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def cells(row, start, end):
    return [screen.buffer[row][x] for x in range(start, end)]


text = [line.rstrip() for line in screen.display]
check(screen.cursor.y == 66 and screen.cursor.x == 0,
      f"cursor at row {screen.cursor.y}, column {screen.cursor.x} after the page: every line must end in CR LF")
for n, line in enumerate(text):
    check("\x1b" not in line and not re.search(r"\[[0-9;]*m", line), f"escape sequence visible in line {n + 1}: {line!r}")

place_rows = [n for n, line in enumerate(text) if re.match(r"^ [ 1]\d\. ", line)]
check(len(place_rows) == 40, f"{len(place_rows)} place lines, expected 40")

NAME, VALUE, END = 5, 35, 42  # columns: " %2u. " then 30 of name, then 7 of value
for row in place_rows:
    place = int(text[row][:3].strip())
    line = screen.buffer[row]
    check(line[END - 1].data != " " and all(line[x].data == " " for x in range(END, 80)),
          f"line {row + 1}: the value does not end in column {END}")
    name = cells(row, NAME, VALUE)
    if place == 1:
        want_fg, want_bold = "default", True
    elif place <= 3:
        want_fg, want_bold = "green", False
    else:
        want_fg, want_bold = "default", False
    check(all(c.fg == want_fg and c.bold == want_bold for c in name),
          f"place {place}, line {row + 1}: name not {'bold' if want_bold else want_fg}")
    # The reset after the name: number and the rest of the line are plain.
    check(all(c.fg == "default" and not c.bold for c in cells(row, 0, NAME) + cells(row, VALUE, 80)),
          f"place {place}, line {row + 1}: colour runs outside the name")

for what in failures:
    print("FAIL:", what)
print(f"terminal: {0 if failures else 1} passed, {1 if failures else 0} failed")
sys.exit(1 if failures else 0)
