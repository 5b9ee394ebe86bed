#!/usr/bin/env bash
# The nightly jobs exactly as the installed README gives them, run as cron
# runs them: each crontab line's command by sh -c, with nothing in the
# environment but cron's PATH=/usr/bin:/bin, HOME, SHELL and LOGNAME. With
# "units", the systemd units beside it too: systemd-analyze verify, and
# their commands run with their Environment= lines. Each job must start
# murvo once, print nothing, end with status 0 and leave just the bulletins
# it names, each the example's page in its form; every crontab line and the
# service write all five forms. The service must also be rated 2.0 or lower
# by systemd-analyze security, and its commands, run as its user under
# strace, must replace each page keeping its ACL and attributes with calls
# the unit allows (tools: systemd-analyze, strace, setpriv, acl, attr).
#
# usage: nightly_test.sh MURVO DOCDIR [units]    (as root: it lays out /bbs)
# Only the lines that name MURVO, the installed murvo's full path, are run;
# every crontab line in the README must be marked and name one of the two.
# A weekly line (<!-- crontab user weekly -->) runs with last week's copy
# laid out as the name its --since gives, the example's first ten users:
# its pages must be the period's, and the copy the user file.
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

# bulletin_names ARGS...: the file names of the bulletins among a command's
# words, a FORM: before one taken off.
bulletin_names() {
  local w
  for w in "$@"; do
    case $w in [a-z]*:*) w=${w#*:} ;; esac
    case $w in *.ans | *.asc | *.utf | *.html | *.json) basename "$w" ;; esac
  done | sort
}

# every_form WHAT ARGS...: the bulletins among ARGS are all five forms.
every_form() {
  local what=$1 names form
  shift
  names=$(bulletin_names "$@")
  for form in ans asc utf html json; do
    grep -q "\.$form\$" <<<"$names" || fail "$what writes no .$form page"
  done
}

# ran_well WHAT OUTPUT_FILE ARGS...: the job said nothing but, with -v, a
# line for each page it put in, and the files now on the board and in the
# home besides the user files are exactly the bulletins among ARGS (by
# name), each the example's page in its form. With copy set, the name of
# a weekly job's copy: that file is the user file, and the pages are the
# period's.
copy=
ran_well() {
  local what=$1 out=$2 w got want f ways g=example p=plain
  shift 2
  [ -n "$copy" ] && g=since p=since-plain
  ways=$(grep -acE $'^Wrote .+: (a new file|replaced whole)\r$' "$out")
  grep -avqE $'^Wrote .+: (a new file|replaced whole)\r$' "$out" && fail "$what printed: $(head -c 300 "$out")"
  want=$(bulletin_names "$@")
  [ "$ways" = 0 ] || [ "$ways" = "$(wc -l <<<"$want")" ] || fail "$what said how $ways pages went in, of $(wc -l <<<"$want")"
  [ -n "$want" ] || fail "$what names no bulletin"
  got=$(find /bbs "$work/home" "$web" -type f ! -name users.dat ! -name "${copy:-users.dat}" -printf '%f\n' | sort)
  [ "$got" = "$want" ] || fail "$what left [$(echo $got)], expected [$(echo $want)]"
  [ -z "$copy" ] || same "the copy" "$work/home/$copy" "$work/home/users.dat"
  while read -r f; do
    case $f in
      *.ans) same_page "$f" "$f" "$src/tests/golden/$g.bulletin" ;;
      *.asc) same_page "$f" "$f" "$src/tests/golden/$p.bulletin" ;;
      *.utf) same_page "$f" "$f" "$src/tests/golden/$g-utf8.bulletin" ;;
      *.html) same_page "$f" "$f" "$src/tests/golden/$g.html" ;;
      *.json) same_page "$f" "$f" "$src/tests/golden/$g.json" ;;
    esac
  done < <(find /bbs "$work/home" "$web" -type f ! -name users.dat ! -name "${copy:-users.dat}")
}

# The marked lines: "KIND LINE", KIND user or system, from each indented
# block after a <!-- crontab KIND --> line.
awk '
  /^<!-- crontab (user|system)( weekly)? -->$/ { kind = $3 ($4 == "weekly" ? "-weekly" : ""); started = 0; next }
  kind != "" && /^$/ { if (started) kind = ""; next }
  kind != "" && /^    / { print kind, substr($0, 5); started = 1; next }
  { kind = "" }
' "$readme" >"$work/lines"

begin "every crontab line in the README is marked, names murvo by its full path, starts it once and writes all five forms"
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
  case " $line " in *" -v "*) ;; *) fail "no -v, so cron's mail wouldn't say why: $line" ;; esac
  # One run writes every twin, with one stamp.
  [ "$(grep -oE '(^| |&|;)/usr(/local)?/bin/murvo ' <<<"$line" | wc -l)" = 1 ] ||
    fail "starts murvo more than once: $line"
  read -r -a words <<<"$line"
  every_form "$line" "${words[@]}"
done <"$work/lines"
grep -qF " $murvo " "$work/lines" || fail "no crontab line names $murvo"
end

while read -r kind line; do
  case $line in *" $murvo "*) ;; *) continue ;; esac
  if [ "${kind%-weekly}" = user ]; then
    read -r _ _ _ _ _ command <<<"$line"
  else
    read -r _ _ _ _ _ _ command <<<"$line"
  fi
  begin "$kind crontab: $command"
  fresh
  copy=
  if [ "$kind" = user-weekly ]; then
    copy=$(sed -n 's/.* --since \([^ ]*\) .*/\1/p' <<<"$command")
    [ -n "$copy" ] || fail "a weekly line without --since: $command"
    head -c 2390 "$work/home/users.dat" >"$work/home/${copy:-week.dat}"
  fi
  # shellcheck disable=SC2016 # $HOME is cron's, taken inside the job
  (cd "$work/home" && env -i PATH=/usr/bin:/bin HOME="$work/home" SHELL=/bin/sh LOGNAME=root \
    /bin/sh -c "$command") >"$work/out" 2>&1
  status=$?
  [ "$status" = 0 ] || fail "status $status: $(head -c 300 "$work/out")"
  read -r -a words <<<"$command"
  ran_well "the job" "$work/out" "${words[@]}"
  copy=
  end
done <"$work/lines"

# The crontab file of the examples, as cron runs a file of /etc/cron.d:
# each job's command by the file's SHELL, with its variables and HOME and
# LOGNAME. It names the package's murvo; after a source install, the README
# says, the same line names /usr/local/bin/murvo.
begin "the examples' crontab file: each job's line marked by -v, run as cron runs it"
cron_file=$doc/examples/murvo.cron
[ -f "$cron_file" ] || fail "no $cron_file"
cron_env=() jobs=0
while read -r line; do
  case $line in
    '' | '#'*) continue ;;
    [A-Z]*=*) cron_env+=("$line"); continue ;;
  esac
  read -r _ _ _ _ _ user command <<<"$line"
  case " $command " in *" -v "*) ;; *) fail "no -v: $line" ;; esac
  command=${command//\/usr\/bin\/murvo /$murvo }
  jobs=$((jobs + 1))
  fresh
  (cd "$work/home" && env -i "${cron_env[@]}" HOME="$work/home" LOGNAME="$user" \
    /bin/sh -c "$command") >"$work/out" 2>&1
  status=$?
  [ "$status" = 0 ] || fail "status $status: $(head -c 300 "$work/out")"
  read -r -a words <<<"$command"
  every_form "the crontab file's job" "${words[@]}"
  ran_well "the crontab file's job" "$work/out" "${words[@]}"
  [ "$(grep -c . "$work/out")" = 5 ] || fail "the job said how $(grep -c . "$work/out") pages went in, not 5"
done <"$cron_file"
[ "$jobs" -gt 0 ] || fail "$cron_file holds no job"
end

if [ "$units" = units ]; then
  service=$doc/examples/murvo.service timer=$doc/examples/murvo.timer

  begin "systemd-analyze verify finds nothing to say of the units"
  out=$(systemd-analyze verify "$service" "$timer" 2>&1) || fail "systemd-analyze verify failed"
  [ -z "$out" ] || fail "systemd-analyze verify: $out"
  end

  # The service's lines for the web page, as the README quotes them after a
  # <!-- unit html --> line, stand in the service as they are; the service
  # with them taken out, as the README tells a board without a web site to
  # do, is the second unit run here: its Environment= line, the -o that
  # uses it and its folder in ReadWritePaths= left out.
  web_service=$work/murvo-noweb.service
  awk '/^<!-- unit html -->$/ { marked = 1; next } marked && /^    / { print substr($0, 5); started = 1; next }
       started { exit }' "$readme" >"$work/html-lines"
  begin "the README's lines for the web page are the service's own, and taking them out leaves a unit"
  while read -r line; do
    grep -qxF -- "$line" "$service" || fail "the README quotes a line the service lacks: $line"
  done <"$work/html-lines"
  html_var=$(sed -nE 's/^Environment=([A-Za-z_][A-Za-z0-9_]*)=.*\.html$/\1/p' "$work/html-lines")
  html_dir=$(sed -nE 's/^Environment=[A-Za-z_][A-Za-z0-9_]*=(.*)\/[^/]*\.html$/\1/p' "$work/html-lines")
  [ -n "$html_var" ] && [ -n "$html_dir" ] || fail "no Environment= line for an .html page after <!-- unit html -->"
  grep -qF -- " -o html:\${$html_var}" "$work/html-lines" ||
    fail "no ExecStart= with -o html:\${$html_var} after <!-- unit html -->"
  grep -q '^ReadWritePaths=.* '"$html_dir"'\( \|$\)' "$work/html-lines" ||
    fail "no ReadWritePaths= with $html_dir after <!-- unit html -->"
  grep -vx "Environment=$html_var=.*" "$service" |
    sed -e "/^ExecStart=/s# -o html:\${$html_var}##" -e "/^ReadWritePaths=/{s# $html_dir\$##;s# $html_dir # #}" >"$web_service"
  grep -v '^#' "$web_service" | grep -qF "$html_var" && fail "the service without the web page still names \${$html_var}"
  grep -q "^ReadWritePaths=.*$html_dir" "$web_service" && fail "the service without the web page still may write $html_dir"
  end

  # read_unit FILE: the unit's lines; ReadWritePaths= and SystemCallFilter=
  # add up, in order.
  declare -A env=()
  read_unit() {
    local key value paths
    env=() envs=() writable=() filters=() commands=() unit_umask=0022
    while IFS='=' read -r key value; do
      case $key in
        Environment) env[${value%%=*}]=${value#*=} && envs+=("$value") ;;
        ReadWritePaths) read -r -a paths <<<"$value" && writable+=("${paths[@]}") ;;
        SystemCallFilter) filters+=("$value") ;;
        UMask) unit_umask=$value ;;
        ExecStart) commands+=("$value") ;;
      esac
    done <"$1"
  }
  # words_of COMMAND: the words of an ExecStart= command into words, each
  # ${NAME} put in, on its own or as part of a word, with no splitting, as
  # systemd does; into outputs, the files among them murvo writes: each
  # -o's FILE, and a second file name.
  words_of() {
    local i name w files=0 takes_o=
    read -r -a words <<<"$1"
    for i in "${!words[@]}"; do
      while [[ ${words[$i]} =~ \$\{([A-Za-z_][A-Za-z0-9_]*)\} ]]; do
        name=${BASH_REMATCH[1]}
        [ -n "${env[$name]+set}" ] || { fail "ExecStart= uses \${$name}, which no Environment= sets"; break; }
        words[i]=${words[i]//"\${$name}"/${env[$name]}}
      done
    done
    [ "${words[0]}" = "$murvo" ] || fail "ExecStart= starts ${words[0]}, not $murvo"
    outputs=()
    for w in "${words[@]:1}"; do
      if [ -n "$takes_o" ]; then
        outputs+=("${w#*:}") takes_o=
        continue
      fi
      case $w in
        -o) takes_o=1 ;;
        --output=*) outputs+=("${w#*:}") ;;
        -*) ;;
        *) files=$((files + 1)) && [ "$files" = 2 ] && outputs+=("$w") ;;
      esac
    done
  }
  # writable_path PATH: PATH is in a folder ReadWritePaths= names.
  writable_path() {
    local d
    for d in "${writable[@]}"; do
      case $1/ in "${d%/}"/*) return 0 ;; esac
    done
    return 1
  }
  # calls_in NAME: the calls a SystemCallFilter= group holds, or the call.
  calls_in() {
    local item
    case $1 in
      @*) systemd-analyze syscall-filter --no-pager "$1" | tail -n +2 | grep -v '^ *#' |
        while read -r item; do [ -z "$item" ] || calls_in "$item"; done ;;
      *) echo "$1" ;;
    esac
  }
  # as_unit TRACE COMMAND...: one command as the unit runs it, as far as
  # that can be without systemd: as an account of its own (nobody, for the
  # board's user) with no capability to gain, under the unit's umask, traced.
  as_unit() {
    local trace=$1
    shift
    (umask "$unit_umask" && cd / && strace -f -qq -y -o "$trace" \
      setpriv --reuid=65534 --regid=65534 --clear-groups --no-new-privs --bounding-set=-all --inh-caps=-all \
      env -i PATH=/usr/bin:/bin "${envs[@]}" "$@") >>"$work/out-unit" 2>&1 || fail "status $?: $*"
  }

  for unit in "$service" "$web_service"; do
    u=$(basename "$unit")
    read_unit "$unit"

    begin "$u: one ExecStart=, one run for every page"
    [ "${#commands[@]}" = 1 ] || fail "${#commands[@]} ExecStart= lines"
    end

    begin "$u: systemd-analyze security rates its exposure 2.0 or lower"
    rating=$(systemd-analyze security --offline=yes "$unit" 2>&1 | grep 'Overall exposure level')
    exposure=$(sed -nE 's/.*: ([0-9]+\.[0-9]+) .*/\1/p' <<<"$rating")
    if [ -z "$exposure" ]; then
      fail "no rating from systemd-analyze security: $rating"
    elif ! awk -v e="$exposure" 'BEGIN { exit !(e <= 2.0) }'; then
      fail "$rating: above 2.0"
    fi
    echo "  $rating"
    end

    begin "$u: its commands, with its Environment=, write the bulletins in its ReadWritePaths="
    fresh
    rm -f "$work/out-unit"
    all=()
    for command in "${commands[@]}"; do
      words_of "$command"
      (cd / && env -i PATH=/usr/bin:/bin "${envs[@]}" "${words[@]}") >>"$work/out-unit" 2>&1 ||
        fail "status $?: ${words[*]}"
      all+=("${outputs[@]}")
    done
    bulletins=("${all[@]}")
    touch "$work/out-unit"
    ran_well "the service" "$work/out-unit" "${bulletins[@]}"
    [ "$unit" = "$service" ] && every_form "the service" "${bulletins[@]}"
    [ "$unit" = "$web_service" ] && bulletin_names "${bulletins[@]}" | grep -q '\.html$' &&
      fail "the service without the web page writes one"
    for b in "${bulletins[@]}"; do
      writable_path "$(dirname "$b")" || fail "$b is not in ReadWritePaths=${writable[*]}"
    done
    end

    # Run as the unit runs them, in folders that account owns, a second time
    # over pages given an ACL that names another user and an extended
    # attribute: each page must be replaced whole, a new file with its
    # owner, ACL and attribute, and each call murvo made must be one the
    # unit allows.
    begin "$u: its commands as its user without capabilities: pages replaced with their ACL and attributes, every call one the unit allows"
    fresh
    rm -f "$work/out-unit" "$work"/trace.*
    chown -R 65534:65534 "${writable[@]}"
    for command in "${commands[@]}"; do
      words_of "$command"
      as_unit /dev/null "${words[@]}"
    done
    declare -A inode=() kept=()
    for b in "${bulletins[@]}"; do
      inode[$b]=$(stat -c %i "$b")
      if setfacl -m u:0:r,g:0:r "$b" && setfattr -n user.murvo -v kept "$b"; then
        kept[$b]=$(getfacl -cnp "$b" && getfattr --absolute-names -d -m '^user\.' "$b")
      else
        skip "$b: no ACL or user attribute here: only its replacing is checked"
      fi
    done
    : >"$work/out-unit"
    i=0
    for command in "${commands[@]}"; do
      words_of "$command"
      i=$((i + 1))
      as_unit "$work/trace.$i" "${words[@]}"
    done
    ran_well "the service as its user" "$work/out-unit" "${bulletins[@]}"
    for b in "${bulletins[@]}"; do
      [ "$(stat -c %i "$b")" != "${inode[$b]}" ] || fail "$b was written in place, not replaced"
      [ "$(stat -c %u:%g "$b")" = 65534:65534 ] || fail "$b is owned by $(stat -c %u:%g "$b")"
      if [ -n "${kept[$b]+set}" ]; then
        [ "$(getfacl -cnp "$b" && getfattr --absolute-names -d -m '^user\.' "$b")" = "${kept[$b]}" ] ||
          fail "$b lost its ACL or attribute: $(getfacl -cnp "$b"; getfattr --absolute-names -d -m '^user\.' "$b")"
      fi
    done
    unset inode kept

    declare -A allowed=()
    [ "${#filters[@]}" -gt 0 ] && [ "${filters[0]:0:1}" != "~" ] ||
      fail "SystemCallFilter= starts with no list of the calls allowed"
    for f in "${filters[@]}"; do
      for item in ${f#\~}; do
        while read -r call; do
          if [ "${f:0:1}" = "~" ]; then unset "allowed[$call]"; else allowed[$call]=1; fi
        done < <(calls_in "$item")
      done
    done
    [ "${#allowed[@]}" -gt 100 ] || fail "SystemCallFilter= allows only ${#allowed[@]} calls: ${!allowed[*]}"
    # murvo's own calls: from its execve on, setpriv's and env's left out.
    cat "$work"/trace.* | awk -v m="$murvo" '
      index($0, "execve(\"" m "\"") && / = 0$/ { mine[$1] = 1; next }
      mine[$1] && $2 !~ /^<\.\.\./ && $2 !~ /^(\+\+\+|---)/ { print }' >"$work/calls"
    [ -s "$work/calls" ] || fail "strace saw no call of $murvo"
    for call in $(sed -E 's/^[0-9]+ +([a-z0-9_]+)\(.*/\1/' "$work/calls" | sort -u); do
      [ -n "${allowed[$call]+set}" ] || fail "murvo calls $call, which SystemCallFilter= shuts off"
      case $call in
        socket | socketpair) fail "murvo calls $call: RestrictAddressFamilies=none refuses it" ;;
        clone | clone3 | fork | vfork | unshare | setns) fail "murvo calls $call: RestrictNamespaces= watches it" ;;
        personality) fail "murvo calls personality: LockPersonality= refuses it" ;;
      esac
    done
    unset allowed
    grep -m 3 -E '^[0-9]+ +(mmap|mprotect|pkey_mprotect)\((.*PROT_WRITE.*PROT_EXEC|.*PROT_EXEC.*PROT_WRITE)' "$work/calls" &&
      fail "murvo maps memory writable and executable: MemoryDenyWriteExecute= refuses it"
    grep -q 'runs in 32 bit mode' "$work"/trace.* && fail "murvo makes 32-bit calls: SystemCallArchitectures=native refuses them"
    # Every file written, made or renamed is in the folders ReadWritePaths=
    # names; no device, home or other user's runtime folder is opened.
    while read -r path; do
      writable_path "$path" || fail "murvo writes $path, outside ReadWritePaths=${writable[*]}"
    done < <(sed -nE 's/^[0-9]+ +openat\(.*O_(WRONLY|RDWR|CREAT).*\) = [0-9]+<(.*)>$/\2/p; s/^[0-9]+ +(renameat2?|unlinkat|linkat|mkdirat)\((AT_FDCWD|[0-9]+)<([^>]*)>.*/\3/p' "$work/calls")
    grep -m 3 -E '^[0-9]+ +openat\(.*\) = [0-9]+</(dev|home|root|run/user)/' "$work/calls" &&
      fail "murvo opens what PrivateDevices= or ProtectHome= hides"
    end
  done
fi

summary "nightly $murvo"
