#!/usr/bin/env bash
# The nightly jobs exactly as the installed README gives them, run as cron
# runs them: each crontab line's command by sh -c, with nothing in the
# environment but cron's PATH=/usr/bin:/bin, HOME, SHELL and LOGNAME. With
# "units", the systemd units beside it too: systemd-analyze verify, and
# their commands run with their Environment= lines. Each job must print
# nothing, end with status 0 and leave just the bulletins it names, the
# ANSI one the example's page.
#
# usage: nightly_test.sh MURVO DOCDIR [units]    (as root: it lays out /bbs)
# Only the lines that name MURVO, the installed murvo's full path, are run;
# every crontab line in the README must be marked and name one of the two.
set -u
# shellcheck source=pagelib.sh
. "$(dirname "$0")/pagelib.sh"
src=$(cd "$(dirname "$0")/.." && pwd)
murvo=$1 doc=$2 units=${3:-}
readme=$doc/README.md
[ "$(id -u)" = 0 ] || { echo "nightly_test.sh: runs as root"; exit 1; }
[ -e /bbs ] && { echo "nightly_test.sh: /bbs exists; the test lays out its own there"; exit 1; }
# The web site's folder the HTML twin goes to, made and removed here too.
web=/var/www/bbs www_made=
[ -e "$web" ] && { echo "nightly_test.sh: $web exists; the test lays out its own there"; exit 1; }
[ -e /var/www ] || www_made=/var/www
[ -x "$murvo" ] || { echo "nightly_test.sh: no $murvo"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work" /bbs "$web" $www_made' EXIT

# The board the system crontab's line and the units name, and the user's
# home the user crontab's line starts in.
fresh() {
  rm -rf /bbs "$work/home" "$web"
  mkdir -p /bbs/data /bbs/text "$work/home" "$web"
  cp "$src/examples/users.dat" /bbs/data/ && cp "$src/examples/users.dat" "$work/home/"
}

# ran_well WHAT OUTPUT_FILE ARGS...: the job said nothing, and the files now
# on the board and in the home besides the user files are exactly the
# bulletins among ARGS (by name), each the example's page in its form.
ran_well() {
  local what=$1 out=$2 w got want f
  shift 2
  [ -s "$out" ] && fail "$what printed: $(head -c 300 "$out")"
  want=$(for w in "$@"; do
    case $w in *.ans | *.asc | *.utf | *.html | *.json) basename "$w" ;; esac
  done | sort)
  [ -n "$want" ] || fail "$what names no bulletin"
  got=$(find /bbs "$work/home" "$web" -type f ! -name users.dat -printf '%f\n' | sort)
  [ "$got" = "$want" ] || fail "$what left [$(echo $got)], expected [$(echo $want)]"
  while read -r f; do
    case $f in
      *.ans) same_page "$f" "$f" "$src/tests/golden/example.bulletin" ;;
      *.asc) same_page "$f" "$f" "$src/tests/golden/plain.bulletin" ;;
      *.utf) same_page "$f" "$f" "$src/tests/golden/example-utf8.bulletin" ;;
      *.html) same_page "$f" "$f" "$src/tests/golden/example.html" ;;
      *.json) same_page "$f" "$f" "$src/tests/golden/example.json" ;;
    esac
  done < <(find /bbs "$work/home" "$web" -type f ! -name users.dat)
}

# The marked lines: "KIND LINE", KIND user or system, from each indented
# block after a <!-- crontab KIND --> line.
awk '
  /^<!-- crontab (user|system) -->$/ { kind = $3; started = 0; next }
  kind != "" && /^$/ { if (started) kind = ""; next }
  kind != "" && /^    / { print kind, substr($0, 5); started = 1; next }
  { kind = "" }
' "$readme" >"$work/lines"

begin "every crontab line in the README is marked, and names murvo by its full path"
crontab_lines=$(grep -cE '^    ([0-9*/,-]+ ){5}' "$readme")
[ "$crontab_lines" = "$(wc -l <"$work/lines")" ] ||
  fail "$crontab_lines crontab lines, $(wc -l <"$work/lines") of them marked <!-- crontab user|system -->"
while read -r kind line; do
  case " $line " in
    *" murvo "* | *"&murvo "* | *";murvo "*) fail "names murvo without its full path: $line" ;;
    *" /usr/bin/murvo "* | *" /usr/local/bin/murvo "*) ;;
    *) fail "names neither /usr/bin/murvo nor /usr/local/bin/murvo: $line" ;;
  esac
  case $line in *%*) fail "a % ends the command in a crontab line: $line" ;; esac
done <"$work/lines"
grep -qF " $murvo " "$work/lines" || fail "no crontab line names $murvo"
end

while read -r kind line; do
  case $line in *" $murvo "*) ;; *) continue ;; esac
  if [ "$kind" = user ]; then
    read -r _ _ _ _ _ command <<<"$line"
  else
    read -r _ _ _ _ _ _ command <<<"$line"
  fi
  begin "$kind crontab: $command"
  fresh
  # shellcheck disable=SC2016 # $HOME is cron's, taken inside the job
  (cd "$work/home" && env -i PATH=/usr/bin:/bin HOME="$work/home" SHELL=/bin/sh LOGNAME=root \
    /bin/sh -c "$command") >"$work/out" 2>&1
  status=$?
  [ "$status" = 0 ] || fail "status $status: $(head -c 300 "$work/out")"
  read -r -a words <<<"$command"
  ran_well "the job" "$work/out" "${words[@]}"
  end
done <"$work/lines"

if [ "$units" = units ]; then
  service=$doc/examples/murvo.service timer=$doc/examples/murvo.timer

  begin "systemd-analyze verify finds nothing to say of the units"
  out=$(systemd-analyze verify "$service" "$timer" 2>&1) || fail "systemd-analyze verify failed"
  [ -z "$out" ] || fail "systemd-analyze verify: $out"
  end

  begin "the service's commands, with its Environment=, write the bulletins in its ReadWritePaths="
  fresh
  declare -A env=()
  envs=() writable=()
  while IFS='=' read -r key value; do
    case $key in
      Environment) env[${value%%=*}]=${value#*=} && envs+=("$value") ;;
      ReadWritePaths) read -r -a writable <<<"$value" ;;
    esac
  done <"$service"
  bulletins=()
  while IFS='=' read -r key value; do
    [ "$key" = ExecStart ] || continue
    # systemd puts each ${NAME} in as one word.
    read -r -a words <<<"$value"
    for i in "${!words[@]}"; do
      w=${words[$i]}
      if [[ $w =~ ^\$\{([A-Za-z_][A-Za-z0-9_]*)\}$ ]]; then
        name=${BASH_REMATCH[1]}
        [ -n "${env[$name]+set}" ] || fail "ExecStart= uses \${$name}, which no Environment= sets"
        words[$i]=${env[$name]:-}
      fi
    done
    [ "${words[0]}" = "$murvo" ] || fail "ExecStart= starts ${words[0]}, not $murvo"
    (cd / && env -i PATH=/usr/bin:/bin "${envs[@]}" "${words[@]}") >>"$work/out-unit" 2>&1 ||
      fail "status $?: ${words[*]}"
    n=$((${#words[@]} - 1))
    bulletins+=("${words[$n]}")
  done <"$service"
  touch "$work/out-unit"
  ran_well "the service" "$work/out-unit" "${bulletins[@]}"
  for b in "${bulletins[@]}"; do
    ok=no
    for d in "${writable[@]}"; do [ "$(dirname "$b")" = "${d%/}" ] && ok=yes; done
    [ "$ok" = yes ] || fail "$b is not in ReadWritePaths=${writable[*]}"
  done
  end
fi

summary "nightly $murvo"
