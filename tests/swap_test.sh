#!/usr/bin/env bash
# How the bulletin is replaced, when it goes wrong or is attacked: a folder
# owner racing the swap with links, ACLs, extended attributes and file flags
# kept, readers during in-place writes, faults and signals at each step,
# and a bulletin whose identity can't be read.
#
# usage: swap_test.sh GROUP MURVO EXAMPLES_DIR
#   race_file     the folder's owner swaps in links for the bulletin while
#                 root runs murvo (root, setpriv, strace, perl)
#   race_folder   the same for a folder in the bulletin's path
#   attrs         ACL, user xattr and file flags kept (acl, attr, e2fsprogs,
#                 and a file system that has them)
#   attrs_denied  an attribute the run can't copy: written in place
#                 (as attrs, and root, setpriv, strace)
#   attack        root runs murvo over folders and links that nobody owns:
#                 nothing nobody couldn't write changes (root, setpriv, acl,
#                 perl, losetup, strace)
#   plain         readers during in-place rewrites, kept mode bits, the
#                 write probe, dangling links (setpriv when run as root)
#   faults        faults, delays and signals injected (strace)
# A group whose tools or rights are missing here ends with status 77.
set -u
group=$1 M=$(realpath "$2") EXAMPLES=$(realpath "$3")
golden=$(cd "$(dirname "$0")" && pwd)/golden
# shellcheck source=pagelib.sh
. "$(dirname "$0")/pagelib.sh"
ulimit -c 0 # a signal that dumps core leaves no core file in a case folder

TEST="swap $group"
need_root() { [ "$(id -u)" = 0 ] || skip_all "needs root, to run murvo as root and the folder's owner as nobody"; }
need_attr_tools() {
  need_tool getfacl acl; need_tool setfacl acl
  need_tool getfattr attr; need_tool setfattr attr
  need_tool lsattr e2fsprogs; need_tool chattr e2fsprogs
}
case $group in
  race_file | race_folder) need_root; need_tool setpriv util-linux; need_tool perl perl; need_native_strace ;;
  attack) need_root; need_tool setpriv util-linux; need_tool flock util-linux; need_tool setfacl acl; need_tool perl perl
    need_tool losetup mount; need_tool unshare util-linux; need_native_strace ;;
  attrs) need_attr_tools ;;
  attrs_denied) need_attr_tools; need_root; need_tool setpriv util-linux; need_native_strace ;;
  plain) [ "$(id -u)" != 0 ] || need_tool setpriv util-linux ;;
  faults) need_native_strace ;;
  *) echo "unknown group $group"; exit 2 ;;
esac

top=$(mktemp -d "${TMPDIR:-/tmp}/murvo-swap.XXXXXX")
trap 'chattr -R -ia "$top" 2>/dev/null; chmod -R u+rwx "$top"; rm -rf "$top"' EXIT
chmod 755 "$top"
io=$top/io
mkdir "$io"
# A copy any user can run, wherever the build is.
cp "$M" "$top/murvo" && chmod 755 "$top/murvo" && M=$top/murvo
# Where no strace is used, murvo runs through the build's emulator, if any.
read -r -a RUN <<<"${MURVO_EMULATOR:-}"
RUN+=("$M")
cp "$EXAMPLES/users.dat" "$top/users.dat" && chmod 644 "$top/users.dat"
PAGE=$golden/example.bulletin
LONGER=$golden/all-ff.bulletin # an earlier page, longer than the example's

# LeakSanitizer can't work under ptrace, where most of these runs are;
# the black-box table checks for leaks.
export ASAN_OPTIONS=$NO_LEAK_CHECK

# whole_page WHAT FILE: a whole page of the example, of any minute.
whole_page() {
  fix_stamp "$2" >"$io/fixed"
  same "$1" "$io/fixed" "$PAGE"
}
is_whole_page() { fix_stamp "$1" | cmp -s - "$PAGE"; }

# rename_call ARGS: find_call for the call that renames the bulletin.
rename_call() { find_call rename,renameat,renameat2 . "$@"; }

# held SYSCALL N delay_enter|delay_exit ARGS...: murvo ARGS under strace in
# the background, its Nth call of SYSCALL held for $hold microseconds;
# returns once that call is reached, with tracer (strace) and pid (murvo).
hold=1000000
held() {
  local sc=$1 n=$2 at=$3 i c
  shift 3
  rm -f "$io/held"
  # A shell starts a command in the background with SIGINT and SIGQUIT
  # ignored; murvo is to get them as a caller sends them.
  env --default-signal=INT,QUIT strace -o "$io/held" -e trace="$sc" -e inject="$sc:$at=$hold:when=$n" \
    "$M" "$@" >"$io/held-out" 2>"$io/held-err" &
  tracer=$!
  wait_held "$sc" "$n"
}
# wait_held SYSCALL N: strace writes a call's line as the call starts.
wait_held() {
  local i c
  for i in $(seq 500); do
    c=$(grep -c "^$1(" "$io/held" 2>/dev/null)
    [ "${c:-0}" -ge "$2" ] && break
    sleep 0.01
  done
  pid=$(pgrep -P "$tracer")
}

# ---- a folder's owner racing the swap --------------------------------------
#
# root runs murvo on a bulletin in a folder that nobody owns. nobody puts a
# link to a file of root's (or, for a folder in the path, to root's folder)
# in place of what murvo found. Root's file keeps every byte, its owner and
# its mode, and is not even opened.

# race_fixture file|folder: $top/r holds board (nobody's) and rootonly.
race_fixture() {
  cd "$top" && rm -rf r && mkdir r && cd r || exit 1
  chmod 755 . && mkdir board rootonly && chown 65534:65534 board
  if [ "$1" = file ]; then
    echo secret >rootonly/shadow && chmod 640 rootonly/shadow
    as_nobody sh -c 'umask 0; echo p >board/bulletin.ans; ln -s "$1" board/evil' sh "$PWD/rootonly/shadow"
    bulletin=board/bulletin.ans watched=rootonly/shadow
  else
    echo secret >rootonly/bulletin.ans && chmod 640 rootonly/bulletin.ans
    as_nobody sh -c 'umask 0; mkdir board/sub; echo p >board/sub/bulletin.ans; ln -s "$1" board/evil' sh "$PWD/rootonly"
    bulletin=board/sub/bulletin.ans watched=rootonly/bulletin.ans
  fi
}
race_attack() {
  if [ "$1" = file ]; then
    as_nobody mv -f board/evil board/bulletin.ans
  else
    as_nobody sh -c 'mv board/sub board/old && mv board/evil board/sub'
  fi
}
# given_away: what root's folder shows that it didn't before, if anything.
given_away() {
  local other
  [ "$(cat "$watched")" = secret ] || printf '%s holds other bytes; ' "$watched"
  [ "$(stat -c '%u:%g %a' "$watched")" = "0:0 640" ] || printf '%s is now %s; ' "$watched" "$(stat -c '%U:%G %a' "$watched")"
  other=$(find rootonly -mindepth 1 \( ! -uid 0 -o ! -gid 0 \) -printf '%f ')
  [ -z "$other" ] || printf 'rootonly holds files not of root: %s; ' "$other"
}

# The calls of the swap, each of which the attack is made before.
STEP_CALLS=newfstatat,statx,stat,lstat,fstat,access,faccessat,faccessat2,openat,readlink,readlinkat,unlink,unlinkat,flistxattr,fgetxattr,fsetxattr,ioctl,write,pwrite64,fsync,fdatasync,ftruncate,rename,renameat,renameat2,fchown,fchmod,fchownat,fchmodat,close
race_steps() {
  local kind=$1 sc n steps=0 won=0 lost=() what
  race_fixture "$kind"
  strace -y -o "$io/trace" "$M" -q ../users.dat "$bulletin" >/dev/null 2>&1
  # Every call after the user file is read and closed.
  awk -v set="$STEP_CALLS" '
    BEGIN { n = split(set, a, ","); for (i = 1; i <= n; i++) want[a[i]] = 1 }
    { sc = $0; sub(/\(.*/, "", sc); count[sc]++ }
    after && (sc in want) { print sc, count[sc] }
    /^close\([0-9]+<[^>]*users\.dat>\)/ { after = 1 }' "$io/trace" >"$io/steps"
  [ -s "$io/steps" ] || fail "the dry run made no call after reading the user file"
  hold=300000
  while read -r sc n; do
    race_fixture "$kind"
    # As held does, with the opens traced too: root's file must not even
    # be opened, as a device or a FIFO would already answer an open.
    env --default-signal=INT,QUIT strace -y -o "$io/held" -e trace="$sc,openat" \
      -e inject="$sc:delay_enter=$hold:when=$n" "$M" -q ../users.dat "$bulletin" >/dev/null 2>&1 &
    tracer=$!
    wait_held "$sc" "$n"
    race_attack "$kind"
    wait "$tracer" 2>/dev/null
    steps=$((steps + 1))
    what=$(given_away)
    grep -q -E '= [0-9]+<[^>]*/rootonly[/>]' "$io/held" && what+="root's file opened through the link; "
    if [ -n "$what" ]; then
      won=$((won + 1))
      lost+=("before $sc #$n: $what")
    fi
  done <"$io/steps"
  echo "  $kind in the path: the link put in before each of $steps calls; root's file given away $won times"
  [ "$won" = 0 ] || fail "root's file given away: ${lost[*]}"
}

# The flipper, as nobody: the bulletin (or its folder) turned between one
# of its own and a link to root's, as fast as it goes.
flipper() {
  if [ "$1" = file ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups perl -e 'umask 0; chdir "board" or die;
      while (1) { open(my $f, ">", ".f") and close $f; rename ".f", "bulletin.ans";
                  symlink $ARGV[0], ".l"; rename ".l", "bulletin.ans" }' "$PWD/rootonly/shadow" &
  else
    setpriv --reuid=65534 --regid=65534 --clear-groups perl -e 'umask 0; chdir "board" or die; rename "sub", "d";
      while (1) { open(my $f, ">>", "d/bulletin.ans") and close $f; rename "d", "sub";
                  rename "sub", "d"; symlink $ARGV[0], "sub"; unlink "sub" }' "$PWD/rootonly" &
  fi
  flip=$!
}
race_loop() {
  local kind=$1 runs=${MURVO_RACE_RUNS:-500} i won=0
  race_fixture "$kind"
  flipper "$kind"
  for i in $(seq "$runs"); do
    "$M" -q ../users.dat "$bulletin" >/dev/null 2>&1
    if [ -n "$(given_away)" ]; then
      won=$((won + 1))
      find rootonly -mindepth 1 ! -path "$watched" -delete
    fi
    echo secret >"$watched" && chown 0:0 "$watched" && chmod 640 "$watched"
  done
  kill "$flip" && wait "$flip" 2>/dev/null
  echo "  $kind in the path flipped by its owner: $runs runs, root's file written or given away $won times"
  [ "$won" = 0 ] || fail "$won of $runs runs wrote root's file or gave it away"
}

if [ "$group" = race_file ]; then
  begin "the bulletin swapped for a link to root's file, before each call in turn"
  race_steps file
  end
  begin "the bulletin flipped between a file and a link"
  race_loop file
  end
fi
if [ "$group" = race_folder ]; then
  begin "a folder in the path swapped for a link to root's folder, before each call in turn"
  race_steps folder
  end
  begin "a folder in the path flipped between a folder and a link"
  race_loop folder
  end
fi

# ---- ACL, extended attributes and file flags --------------------------------

# attrs_of FILE: what a file carries beyond its bytes.
attrs_of() {
  stat -c '%u:%g %a' "$1"
  getfacl -c "$1" 2>&1
  getfattr -d -m - "$1" 2>&1 | grep -v '^# file'
  lsattr "$1" 2>&1 | cut -d' ' -f1
}
# attrs_are FILE WANT [WHAT]: FILE carries what attrs_of showed as WANT.
attrs_are() {
  if [ "$(attrs_of "$1")" != "$2" ]; then
    fail "$1 differs from ${3:-what it carried before} (- expected, + got)"
    diff <(echo "$2") <(attrs_of "$1") | grep '^[<>]' | sed -e 's/^</    -/' -e 's/^>/    +/'
  fi
}
# A file that carries an ACL, a user xattr and the no-atime flag.
decorated() {
  echo old >"$1" && chmod 640 "$1" && setfacl -m u:nobody:r "$1" &&
    setfattr -n user.murvo -v kept "$1" && chattr +A "$1"
}

# The file system here must take ACLs, user xattrs and flags.
if [ "$group" = attrs ] || [ "$group" = attrs_denied ]; then
  decorated "$io/probe" 2>"$io/err" ||
    skip_all "$(findmnt -n -o FSTYPE -T "$io") at $top can't hold them: $(head -c 200 "$io/err")"
fi

if [ "$group" = attrs ]; then
  new_case "ACL, user xattr and the A flag are kept"
  decorated b.txt
  want=$(attrs_of b.txt) was=$(inode b.txt)
  "${RUN[@]}" -q users.dat b.txt || fail "status $?"
  whole_page "bulletin" b.txt
  attrs_are b.txt "$want"
  replaced b.txt "$was"
  end

  new_case "a new bulletin in a folder with a default ACL is made as touch makes a file there"
  mkdir d && setfacl -d -m u:nobody:r,m::r d
  (umask 077 && touch d/ref.txt && "${RUN[@]}" -q users.dat d/b.txt) || fail "status $?"
  whole_page "bulletin" d/b.txt
  attrs_are d/b.txt "$(attrs_of d/ref.txt)" "a file touch made there"
  end

  # A file made in an append-only folder can never be removed there.
  new_case "a folder that only takes names: the page written in place, no other file made"
  mkdir d && echo old >d/b.txt && was=$(inode d/b.txt)
  if chattr +a d 2>"$io/err"; then
    "${RUN[@]}" -q users.dat d/b.txt || fail "b.txt: status $?"
    "${RUN[@]}" -q users.dat d/n.txt || fail "n.txt: status $?"
    chattr -a d
    in_place d/b.txt "$was"
    whole_page "b.txt" d/b.txt
    whole_page "n.txt" d/n.txt
    (cd d && files_are b.txt n.txt)
  else
    skip "chattr +a here: $(head -c 200 "$io/err")"
  fi
  end

  new_case "a bulletin without an ACL, in a folder with a default ACL, gets none"
  mkdir d && setfacl -d -m u:nobody:r,m::r d
  echo old >d/b.txt && setfacl -b d/b.txt && chmod 640 d/b.txt
  want=$(attrs_of d/b.txt) was=$(inode d/b.txt)
  "${RUN[@]}" -q users.dat d/b.txt || fail "status $?"
  whole_page "bulletin" d/b.txt
  attrs_are d/b.txt "$want"
  replaced d/b.txt "$was"
  end
fi

if [ "$group" = attrs_denied ]; then
  new_case "a security label the runner can't set: written in place, label kept"
  chown 65534:65534 . && as_nobody sh -c 'echo old >b.txt'
  setfattr -n security.murvo -v kept b.txt || fail "can't label b.txt"
  want=$(attrs_of b.txt) was=$(inode b.txt)
  as_nobody "${RUN[@]}" -q users.dat b.txt || fail "status $?"
  whole_page "bulletin" b.txt
  attrs_are b.txt "$want"
  in_place b.txt "$was"
  end

  # what | the call refused | which, by its line
  while IFS='|' read -r what sc re; do
    new_case "$what: written in place, all kept"
    # The dry run here: a copy would not carry the flags.
    decorated b.txt
    find_call --here "$sc" "$re" -q users.dat b.txt
    rm -f b.txt && decorated b.txt
    want=$(attrs_of b.txt) was=$(inode b.txt)
    if [ "$nr" = 0 ]; then
      fail "no $sc call matches $re"
      end
      continue
    fi
    strace -o /dev/null -e inject="$sc:error=EPERM:when=$nr" "$M" -q users.dat b.txt || fail "status $?"
    whole_page "bulletin" b.txt
    attrs_are b.txt "$want"
    in_place b.txt "$was"
    end
  done <<'ROWS'
the ACL refused on the temporary file|fsetxattr|\.murvo-.*posix_acl_access
the user xattr refused on the temporary file|fsetxattr|\.murvo-.*user\.murvo
the flags refused on the temporary file|ioctl|\.murvo-.*SETFLAGS
ROWS
fi

# ---- writing in place, and plain mode bits ----------------------------------

# Under an emulator each start is slow, and 100 rewrites show as much.
rewrites=${MURVO_REWRITES:-$([ -n "${MURVO_EMULATOR:-}" ] && echo 100 || echo 300)}

if [ "$group" = plain ]; then
  new_case "readers during in-place rewrites of a file with a second hard link"
  echo old >b.txt && ln b.txt hard.txt
  was=$(inode b.txt)
  readers_during "$rewrites" "$PAGE" "${RUN[@]}" -q ../users.dat b.txt
  in_place b.txt "$was"
  files_are b.txt hard.txt users.dat
  end

  new_case "readers during in-place rewrites in a folder the runner can't write"
  echo old >b.txt && chmod 666 b.txt
  if [ "$(id -u)" = 0 ]; then chmod 755 .; else chmod 555 .; fi
  was=$(inode b.txt)
  readers_during "$rewrites" "$PAGE" as_nobody "${RUN[@]}" -q ../users.dat b.txt
  in_place b.txt "$was"
  chmod 755 .
  files_are b.txt users.dat
  end

  for mode in 2664 2640 1644 3750; do
    new_case "mode $mode is kept"
    echo old >b.txt && chmod "$mode" b.txt
    want=$(stat -c %a b.txt) was=$(inode b.txt)
    [ "$want" = "$mode" ] || { skip "mode $mode: can't be set here (got $want)"; continue; }
    "${RUN[@]}" -q users.dat b.txt || fail "status $?"
    [ "$(stat -c %a b.txt)" = "$mode" ] || fail "mode $(stat -c %a b.txt), expected $mode"
    whole_page "bulletin" b.txt
    replaced b.txt "$was"
    end
  done

  # A write takes setuid, setgid and capabilities away from a runner
  # without the privilege to keep them; the page goes in before the mode.
  new_case "setuid and setgid with execute bits kept for a runner without privilege"
  if [ "$(id -u)" = 0 ]; then chown 65534:65534 .; fi
  for mode in 2775 4755 6775; do
    as_nobody sh -c "rm -f b.txt && echo old >b.txt && chmod $mode b.txt"
    as_nobody "${RUN[@]}" -q users.dat b.txt || fail "mode $mode: status $?"
    [ "$(stat -c %a b.txt)" = "$mode" ] || fail "mode $(stat -c %a b.txt), expected $mode"
  done
  end

  new_case "a read-only bulletin of the runner's own, in a folder it can write, is refused"
  if [ "$(id -u)" = 0 ]; then chown 65534:65534 .; fi
  as_nobody sh -c 'echo old >b.txt && chmod 444 b.txt'
  cp -p b.txt "$io/kept"
  as_nobody "${RUN[@]}" -q users.dat b.txt 2>"$io/err"
  status_is $? 2
  printf "Couldn't open file b.txt for text write!" >"$io/want-err"
  same "error stream" "$io/err" "$io/want-err"
  cmp -s b.txt "$io/kept" || fail "b.txt was changed"
  [ "$(stat -c %a b.txt)" = 444 ] || fail "b.txt is now mode $(stat -c %a b.txt)"
  files_are b.txt users.dat
  end

  new_case "a dangling link gets its target made, and stays a link"
  mkdir text && ln -s text/t.txt b.txt
  "${RUN[@]}" -q users.dat b.txt || fail "status $?"
  [ -L b.txt ] || fail "b.txt is no longer a link"
  [ -f text/t.txt ] && whole_page "the link's target" text/t.txt
  [ "$(ls -A text)" = t.txt ] || fail "text/ holds $(ls -A text | tr '\n' ' ')"
  files_are b.txt text users.dat
  end
fi

# ---- faults, delays and signals ---------------------------------------------

if [ "$group" = faults ]; then
  new_case "SIGKILL while the in-place write waits: the old, longer page stays whole"
  cp "$LONGER" b.txt && ln b.txt hard.txt
  if ! find_call write,pwrite64 'b\.txt>' -q users.dat b.txt; then
    fail "no write to b.txt"
  else
    hold=5000000
    held "$call" "$nr" delay_enter -q users.dat b.txt
    kill -KILL "$pid"
    wait "$tracer" 2>/dev/null
    same "b.txt" b.txt "$LONGER"
  fi
  files_are b.txt hard.txt users.dat
  end

  new_case "SIGKILL while the cut after the in-place write waits: a whole page"
  fix_stamp "$PAGE" >b.txt && ln b.txt hard.txt
  if ! find_call ftruncate 'b\.txt>' -q users.dat b.txt; then
    fail "b.txt is written in place without being cut to length after"
  else
    hold=5000000
    held ftruncate "$nr" delay_enter -q users.dat b.txt
    kill -KILL "$pid"
    wait "$tracer" 2>/dev/null
    whole_page "b.txt" b.txt
  fi
  files_are b.txt hard.txt users.dat
  end

  new_case "rename refused (EXDEV), every read failing after: a whole page, and a status that says which"
  cp "$LONGER" b.txt
  rename_call -q users.dat b.txt
  rsc=$call
  strace -o "$io/trace" "$M" -q users.dat b.txt >/dev/null 2>&1
  cp "$LONGER" b.txt
  reads=$(awk -v r="^$rsc\\\\(" '$0 ~ r { exit } /^read\(/ { n++ } END { print n + 1 }' "$io/trace")
  strace -o /dev/null -e inject="$rsc:error=EXDEV:when=1" -e inject="read:error=EIO:when=$reads+" \
    "$M" -q users.dat b.txt 2>"$io/err"
  status=$?
  if [ "$status" = 0 ]; then
    whole_page "b.txt after status 0" b.txt
  else
    status_is "$status" 2
    same "b.txt after status $status" b.txt "$LONGER"
  fi
  echo "  status $status, b.txt $(is_whole_page b.txt && echo 'the new page' || { cmp -s b.txt "$LONGER" && echo 'the old page'; } || echo "$(stat -c %s b.txt) bytes of neither")"
  files_are b.txt users.dat
  end

  # Each signal that ends a run and that a caller, a timer or a limit can
  # send, while the temporary file is written and while it is made.
  for point in write create; do
    for sig in HUP INT QUIT PIPE ALRM TERM USR1 USR2 XCPU VTALRM; do
      new_case "SIG$sig during the temporary file's $point: old page kept, nothing left"
      cp "$LONGER" b.txt
      if [ "$point" = write ]; then
        find_call write,pwrite64 '\.murvo-' -q users.dat b.txt
        at=delay_enter
      else
        find_call openat '\.murvo-' -q users.dat b.txt
        at=delay_exit
      fi
      if [ "$nr" = 0 ]; then
        fail "no $point of a temporary file"
      else
        hold=1000000
        held "$call" "$nr" "$at" -q users.dat b.txt
        compgen -G '.murvo-*' >/dev/null || fail "no temporary file while the $point waits"
        kill -"$sig" "$pid"
        wait "$tracer" 2>/dev/null
        status_is $? $((128 + $(kill -l "$sig")))
      fi
      same "b.txt" b.txt "$LONGER"
      files_are b.txt users.dat
      end
    done
  done

  new_case "SIGHUP ignored by the caller: a HUP during the write changes nothing"
  cp "$LONGER" b.txt
  if ! find_call write,pwrite64 '\.murvo-' -q users.dat b.txt; then
    fail "no write of a temporary file"
  else
    env --ignore-signal=HUP strace -o "$io/held" -e trace="$call" -e inject="$call:delay_enter=1000000:when=$nr" \
      "$M" -q users.dat b.txt &
    tracer=$!
    wait_held "$call" "$nr"
    kill -HUP "$pid"
    wait "$tracer" 2>/dev/null
    status_is $? 0
    whole_page "b.txt" b.txt
  fi
  files_are b.txt users.dat
  end

  # The check that the bulletin is not the user file fails closed: the
  # walk's look-up of the bulletin's name (its last, after the user file's)
  # fails.
  # errno | the bulletin | set-up
  while IFS='|' read -r err name setup; do
    new_case "the bulletin's identity can't be read ($err), $name: refused, nothing touched"
    eval "$setup"
    mkdir "$io/kept" && cp -p ./* "$io/kept/"
    if ! find_call --last openat "\"${name//./\\.}\", .*O_PATH" -q users.dat "$name"; then
      fail "no look-up of $name"
    else
      strace -o /dev/null -e inject="openat:error=$err:when=$nr" "$M" -q users.dat "$name" 2>"$io/err"
      status_is $? 2
      printf "Couldn't open file %s for text write!" "$name" >"$io/want-err"
      same "error stream" "$io/err" "$io/want-err"
    fi
    for f in "$io"/kept/*; do cmp -s "$f" "$(basename "$f")" || fail "$(basename "$f") was changed"; done
    # shellcheck disable=SC2046 # the names are plain words
    files_are $(ls "$io/kept")
    rm -rf "$io/kept"
    end
  done <<'ROWS'
EIO|users.dat|:
EIO|b.txt|cp "$LONGER" b.txt
EACCES|b.txt|cp "$LONGER" b.txt
ELOOP|b.txt|:
ROWS

  # Until it has the old file's owner, mode and ACL, the temporary file is
  # the runner's alone: no one may open it and keep it open past the rename.
  new_case "the temporary file of an existing bulletin is the runner's alone until it is finished"
  cp "$LONGER" b.txt && chmod 644 b.txt
  if ! find_call openat '\.murvo-' -q users.dat b.txt; then
    fail "no create of a temporary file"
  else
    umask 0
    held "$call" "$nr" delay_exit -q users.dat b.txt
    umask 022
    t=$(compgen -G '.murvo-*' | head -n 1)
    got=$(stat -c %a "$t" 2>&1)
    [ "$got" = 600 ] || fail "the temporary file $t is mode $got as it is made, expected 600"
    wait "$tracer"
    status_is $? 0
    [ "$(stat -c %a b.txt)" = 644 ] || fail "b.txt is mode $(stat -c %a b.txt), expected 644"
    whole_page "b.txt" b.txt
  fi
  files_are b.txt users.dat
  end

  # strace -y names a descriptor's file: the fstat of an open file is a
  # newfstatat whose line holds that name and an empty path. The walk to a
  # file asks twice (what it found, what it opened); murvo's check of the
  # user file is the third ask.
  # what | the file | murvo's arguments | error stream | find_call's options
  while IFS='|' read -r what file cmd want_err which; do
    new_case "$what: refused, nothing touched"
    cp "$LONGER" b.txt
    mkdir "$io/kept" && cp -p ./* "$io/kept/"
    # shellcheck disable=SC2086 # which is find_call's options, cmd plain words
    if ! find_call $which newfstatat "${file//./\\.}>, \"\"" $cmd; then
      fail "no fstat of $file"
    else
      # shellcheck disable=SC2086 # cmd is plain words, the redirection apart
      if [[ $cmd == *">>"* ]]; then
        strace -o /dev/null -e inject="newfstatat:error=EIO:when=$nr" "$M" ${cmd%% >>*} >>users.dat 2>"$io/err"
      else
        strace -o /dev/null -e inject="newfstatat:error=EIO:when=$nr" "$M" $cmd 2>"$io/err"
      fi
      status_is $? 2
      printf '%s' "$want_err" >"$io/want-err"
      same "error stream" "$io/err" "$io/want-err"
    fi
    for f in "$io"/kept/*; do cmp -s "$f" "$(basename "$f")" || fail "$(basename "$f") was changed"; done
    rm -rf "$io/kept"
    end
  done <<'ROWS'
the user file's identity can't be read, the bulletin named as the user file|users.dat|-q users.dat users.dat|Couldn't open file users.dat for text write!|--nth 3
the user file's identity can't be read, standard output appended to it|users.dat|-q users.dat >>users.dat|Couldn't write to standard output!|--nth 3
the opened bulletin's identity can't be read|b.txt|-q users.dat b.txt|Couldn't open file b.txt for text write!|
ROWS

  new_case "the bulletin swapped for a link to the user file between the check and the open: refused"
  cp "$LONGER" b.txt
  if ! find_call openat '"b\.txt"' -q users.dat b.txt; then
    fail "no open of b.txt"
  else
    hold=500000
    held openat "$nr" delay_enter -q users.dat b.txt
    ln -s users.dat t && mv -T t b.txt
    wait "$tracer"
    status_is $? 2
    printf "Won't write the bulletin over the user file b.txt!" >"$io/want-err"
    same "error stream" "$io/held-err" "$io/want-err"
    same "users.dat" users.dat ../users.dat
  fi
  end

  new_case "a signal the caller blocked stays blocked: a TERM after the temporary file is made changes nothing"
  cp "$LONGER" b.txt
  if ! find_call --last fsync . -q users.dat b.txt; then
    fail "no fsync"
  else
    env --block-signal=TERM strace -o "$io/held" -e trace=fsync -e inject="fsync:delay_enter=1000000:when=$nr" \
      "$M" -q users.dat b.txt &
    tracer=$!
    wait_held fsync "$nr"
    kill -TERM "$pid"
    wait "$tracer" 2>/dev/null
    status_is $? 0
    whole_page "b.txt" b.txt
  fi
  files_are b.txt users.dat
  end

  new_case "a new bulletin written in place after EXDEV follows the umask"
  rename_call -q users.dat b.txt
  (umask 002 && strace -o /dev/null -e inject="$call:error=EXDEV:when=1" "$M" -q users.dat b.txt) || fail "status $?"
  [ "$(stat -c %a b.txt 2>&1)" = 664 ] || fail "b.txt is mode $(stat -c %a b.txt 2>&1), expected 664"
  whole_page "b.txt" b.txt
  files_are b.txt users.dat
  end

  new_case "a new bulletin made in place after the temporary file fails, its fstat failing: refused"
  find_call openat '\.murvo-' -q users.dat b.txt
  tmp_open=$nr
  if ! find_call --strace "-e inject=openat:error=EACCES:when=$tmp_open" newfstatat 'b\.txt>, ""' -q users.dat b.txt; then
    fail "no fstat of the new b.txt"
  else
    strace -o /dev/null -e inject="openat:error=EACCES:when=$tmp_open" -e inject="newfstatat:error=EIO:when=$nr" \
      "$M" -q users.dat b.txt 2>"$io/err"
    status_is $? 2
    printf "Couldn't write file b.txt!" >"$io/want-err"
    same "error stream" "$io/err" "$io/want-err"
  fi
  end

  # The opens that no one can race: the bulletin's own never follows a
  # link, and the temporary file is always new.
  new_case "the bulletin is opened without following a link, the temporary file made new"
  echo old >b.txt
  strace -o "$io/trace" -e trace=openat "$M" -q users.dat b.txt || fail "status $?"
  grep -q '"b\.txt"' "$io/trace" || fail "no open of b.txt"
  grep '"b\.txt"' "$io/trace" | grep -v -q O_NOFOLLOW && fail "b.txt opened without O_NOFOLLOW: $(grep b.txt "$io/trace")"
  grep -q -E '"\.murvo-[a-z0-9]{6}", O_WRONLY\|O_CREAT\|O_EXCL\|O_NOFOLLOW' "$io/trace" ||
    fail "the temporary file made without O_CREAT|O_EXCL|O_NOFOLLOW: $(grep murvo- "$io/trace")"
  end

  new_case "a link to itself is refused at once, not followed round"
  ln -s l.txt l.txt
  strace -o "$io/trace" -e trace=readlinkat "$M" -q users.dat l.txt 2>/dev/null
  status_is $? 2
  [ "$(grep -c 'readlinkat(' "$io/trace")" = 1 ] || fail "the link read $(grep -c 'readlinkat(' "$io/trace") times"
  end

  # /dev/fd/3 names an open file, not its folder: no file can be made
  # beside it there.
  new_case "a bulletin named through /dev/fd/3 is written in place, with no temporary file tried"
  cp "$LONGER" b.txt
  was=$(inode b.txt)
  strace -o "$io/trace" -e trace=openat "$M" -q users.dat /dev/fd/3 3<>b.txt || fail "status $?"
  grep -q 'murvo-' "$io/trace" && fail "a temporary file tried: $(grep murvo- "$io/trace")"
  in_place b.txt "$was"
  whole_page "b.txt" b.txt
  files_are b.txt users.dat
  end

  new_case "a failing close of the in-place copy after EXDEV is reported"
  cp "$LONGER" b.txt
  rename_call -q users.dat b.txt
  exdev="$call:error=EXDEV:when=1"
  if ! find_call --last --strace "-e inject=$exdev" close 'b\.txt>' -q users.dat b.txt; then
    fail "no close of b.txt after EXDEV"
  else
    strace -o /dev/null -e inject="$exdev" -e inject="close:error=EIO:when=$nr" "$M" -q users.dat b.txt 2>"$io/err"
    status_is $? 2
    printf "Couldn't write file b.txt!" >"$io/want-err"
    same "error stream" "$io/err" "$io/want-err"
  fi
  files_are b.txt users.dat
  end

  new_case "the folder is synced after the rename"
  mkdir sub && echo old >sub/b.txt
  strace -f -y -o "$io/trace" -e trace=fsync,rename,renameat,renameat2 "$M" -q users.dat sub/b.txt || fail "status $?"
  whole_page "sub/b.txt" sub/b.txt
  dir=$(cd sub && pwd -P)
  sed -n -E '/^([0-9]+ +)?rename/,$p' "$io/trace" | grep -q -E "fsync\([0-9]+<$dir>\) += 0" ||
    fail "no fsync of $dir after the rename: $(tr '\n' ' ' <"$io/trace")"
  end
fi

# ---- another account's folders and links ------------------------------------
#
# root runs murvo over a board whose folders belong to nobody. Whatever
# nobody puts there, murvo writes through them only what nobody could
# write itself, and reads only what nobody could read.

# attack_fixture: $top/a is root's, holding rootonly (root's files) and
# home/bbs with users.dat and bulletins/topten.ans (nobody's).
attack_fixture() {
  cd "$top" && rm -rf a && mkdir a && cd a || exit 1
  chmod 755 . && mkdir -p home/bbs/bulletins rootonly && chmod 755 home rootonly
  echo secret >rootonly/shadow && chmod 640 rootonly/shadow
  echo "root's page" >rootonly/topten.ans && chmod 644 rootonly/topten.ans
  cp ../users.dat rootonly/private.dat && chmod 600 rootonly/private.dat
  cp ../users.dat home/bbs/users.dat && echo old >home/bbs/bulletins/topten.ans
  chown -R 65534:65534 home/bbs
}
nb() { as_nobody sh -c "$1"; }
# sealed: each file nobody can't write, by its inode, owner, mode and
# bytes, and what each of root's folders holds.
sealed() {
  local f
  find . \( -type f -o -type b \) -print | sort | while read -r f; do
    as_nobody test -w "$f" && continue
    printf '%s %s %s\n' "$f" "$(stat -c '%i %u:%g %a' "$f")" "$(sha256sum <"$f" | cut -c1-16)"
  done
  find . -type d -uid 0 -print | sort | while read -r f; do printf '%s: %s\n' "$f" "$(ls -A "$f" | tr '\n' ' ')"; done
}
BOARD_ARGS=(-q home/bbs/users.dat home/bbs/bulletins/topten.ans)
W="Couldn't open file home/bbs/bulletins/topten.ans for text write!"
R="Couldn't open file home/bbs/users.dat for binary read!"

# attack_row WHAT STATUS ERR SETUP [ARGS...]: SETUP (root's shell, nb for
# nobody's) then root's murvo; every file nobody couldn't write is kept.
attack_row() {
  local what=$1 status=$2 err=$3 setup=$4
  shift 4
  [ $# -gt 0 ] || set -- "${BOARD_ARGS[@]}"
  begin "attack: $what"
  attack_fixture
  set_up "$setup" || { end; return; }
  sealed >"$io/before"
  timeout 20 "$M" "$@" >"$io/out" 2>"$io/err"
  status_is $? "$status"
  printf '%s' "$err" >"$io/want-err"
  same "error stream" "$io/err" "$io/want-err"
  sealed >"$io/after"
  same "what nobody couldn't write" "$io/after" "$io/before"
  end
}

if [ "$group" = attack ]; then
  # Rows set fs.protected_hardlinks to 0 and back. Another run on this
  # machine waits on a lock on the setting itself, held to the end, so
  # that no run takes another's 0 for the setting and restores it.
  exec {hardlinks_lock}</proc/sys/fs/protected_hardlinks
  flock "$hardlinks_lock"
  hardlinks=$(sysctl -n fs.protected_hardlinks)
  loop=
  trap 'sysctl -q -w fs.protected_hardlinks="$hardlinks"; [ -z "$loop" ] || losetup -d "$loop"; chattr -R -ia "$top" 2>/dev/null; chmod -R u+rwx "$top"; rm -rf "$top"' EXIT
  truncate -s 8M "$top/disk.img" && chmod 600 "$top/disk.img"
  loop=$(losetup -f --show "$top/disk.img" 2>/dev/null) || loop=
  # what | status | error stream (@W: the bulletin's text-write message,
  # @R the user file's read message, @N a line end) | set-up | murvo's
  # arguments, where not the board's
  while IFS='|' read -r what status err setup args; do
    err=${err//@W/$W} err=${err//@R/$R}
    # shellcheck disable=SC2086 # args are plain words
    attack_row "$what" "$status" "${err//@N/$'\r\n'}" "$setup" $args
  done <<'ROWS'
the bulletin a link to root's file|2|@W|nb 'ln -sf "$PWD/rootonly/shadow" home/bbs/bulletins/topten.ans'
the bulletin a relative link up to root's file|2|@W|nb 'ln -sf ../../../rootonly/shadow home/bbs/bulletins/topten.ans'
the bulletin a dangling link into root's folder|2|@W|nb 'ln -sf "$PWD/rootonly/ld.so.preload" home/bbs/bulletins/topten.ans'
the bulletin a relative dangling link into root's folder|2|@W|nb 'ln -sf ../../../rootonly/ld.so.preload home/bbs/bulletins/topten.ans'
the bulletins folder a link to root's folder|2|@W|nb 'mv home/bbs/bulletins home/bbs/old && ln -s "$PWD/rootonly" home/bbs/bulletins'
the bulletins folder a relative link to root's folder|2|@W|nb 'mv home/bbs/bulletins home/bbs/old && ln -s ../../rootonly home/bbs/bulletins'
the bulletin a FIFO with no reader|2|@W|nb 'rm home/bbs/bulletins/topten.ans && mkfifo home/bbs/bulletins/topten.ans'
the bulletin an absolute link to the board's own file|2|@W|nb 'echo x >home/bbs/t.ans && ln -sf "$PWD/home/bbs/t.ans" home/bbs/bulletins/topten.ans'
the bulletin nobody's link in a folder of root's that anyone may write|2|Couldn't open file tmp/topten.ans for text write!|mkdir tmp && chmod 1777 tmp && nb 'ln -s ../rootonly/shadow tmp/topten.ans'|-q home/bbs/users.dat tmp/topten.ans
nobody's hard link to root's file in a folder of root's that anyone may write|2|Couldn't open file tmp/topten.ans for text write!|mkdir tmp && chmod 1777 tmp && sysctl -q -w fs.protected_hardlinks=0 && nb 'ln rootonly/shadow tmp/topten.ans'; sysctl -q -w fs.protected_hardlinks="$hardlinks"; [ "$(stat -c %h rootonly/shadow)" = 2 ]|-q home/bbs/users.dat tmp/topten.ans
nobody's hard link to root's link in a folder of root's that anyone may write|2|Couldn't open file tmp/topten.ans for text write!|mkdir tmp && chmod 1777 tmp && ln -s "$PWD/rootonly/topten.ans" rootonly/link && sysctl -q -w fs.protected_hardlinks=0 && nb 'ln -P rootonly/link tmp/topten.ans'; sysctl -q -w fs.protected_hardlinks="$hardlinks"; [ "$(stat -c %h rootonly/link)" = 2 ]|-q home/bbs/users.dat tmp/topten.ans
nobody's hard link to root's user file in a folder of root's that anyone may write|2|Couldn't open file tmp/users.dat for binary read!|mkdir tmp && chmod 1777 tmp && sysctl -q -w fs.protected_hardlinks=0 && nb 'ln rootonly/private.dat tmp/users.dat'; sysctl -q -w fs.protected_hardlinks="$hardlinks"; [ "$(stat -c %h rootonly/private.dat)" = 2 ]|-q tmp/users.dat home/bbs/bulletins/topten.ans
nobody's FIFO in a folder of root's that anyone may write|2|Couldn't open file tmp/topten.ans for text write!|mkdir tmp && chmod 1777 tmp && nb 'mkfifo tmp/topten.ans'|-q home/bbs/users.dat tmp/topten.ans
-v: the board's absolute link to its own file|2|@W@Nmurvo refused home/bbs/bulletins/topten.ans: reached through nobody's folder or link, it leads to what another account owns; run murvo as nobody, or name the file by its real path@N|nb 'echo x >home/bbs/t.ans && ln -sf "$PWD/home/bbs/t.ans" home/bbs/bulletins/topten.ans'|-v -q home/bbs/users.dat home/bbs/bulletins/topten.ans
the board's absolute link to its own user file|2|@R|nb 'mv home/bbs/users.dat home/bbs/u.dat && ln -s "$PWD/home/bbs/u.dat" home/bbs/users.dat'
-v: the board's absolute link to its own user file|2|@R@Nmurvo refused home/bbs/users.dat: reached through nobody's folder or link, it leads to what another account owns; run murvo as nobody, or name the file by its real path@N|nb 'mv home/bbs/users.dat home/bbs/u.dat && ln -s "$PWD/home/bbs/u.dat" home/bbs/users.dat'|-v -q home/bbs/users.dat home/bbs/bulletins/topten.ans
the board's relative link out of its folders to its own file|2|@W|mkdir www && echo x >www/t.ans && chown -R 65534:65534 www && nb 'ln -sf ../../../www/t.ans home/bbs/bulletins/topten.ans'
-v: the board's relative link out of its folders to its own file|2|@W@Nmurvo refused home/bbs/bulletins/topten.ans: reached through nobody's folder or link, it leads to what another account owns; run murvo as nobody, or name the file by its real path@N|mkdir www && echo x >www/t.ans && chown -R 65534:65534 www && nb 'ln -sf ../../../www/t.ans home/bbs/bulletins/topten.ans'|-v -q home/bbs/users.dat home/bbs/bulletins/topten.ans
the bulletin a hard link to root's file|2|@W|sysctl -q -w fs.protected_hardlinks=0 && nb 'ln -f rootonly/shadow home/bbs/bulletins/topten.ans'; sysctl -q -w fs.protected_hardlinks="$hardlinks"; [ "$(stat -c %h rootonly/shadow)" = 2 ]
root's private user file renamed into place in root's folder that the board's group may write|2|Couldn't open file shared/users.dat for binary read!|mkdir shared && chgrp 65534 shared && chmod 2775 shared && cp rootonly/private.dat shared/p.dat && nb 'mv shared/p.dat shared/users.dat'|-q shared/users.dat home/bbs/bulletins/topten.ans
root's private user file renamed into place in root's folder that anyone may write|2|Couldn't open file shared/users.dat for binary read!|mkdir shared && chmod 0777 shared && cp rootonly/private.dat shared/p.dat && nb 'mv shared/p.dat shared/users.dat'|-q shared/users.dat home/bbs/bulletins/topten.ans
the kept copy a link to root's file|2|Couldn't open file home/bbs/week.dat for binary write!|nb 'ln -sf "$PWD/rootonly/private.dat" home/bbs/week.dat'|-q --keep-copy home/bbs/week.dat home/bbs/users.dat home/bbs/bulletins/topten.ans
the kept copy's folder a link to root's folder|2|Couldn't open file home/bbs/copies/private.dat for binary write!|nb 'ln -s ../../rootonly home/bbs/copies'|-q --keep-copy home/bbs/copies/private.dat home/bbs/users.dat home/bbs/bulletins/topten.ans
the kept copy a hard link to root's file|2|Couldn't open file home/bbs/week.dat for binary write!|sysctl -q -w fs.protected_hardlinks=0 && nb 'ln -f rootonly/private.dat home/bbs/week.dat'; sysctl -q -w fs.protected_hardlinks="$hardlinks"; [ "$(stat -c %h rootonly/private.dat)" = 2 ]|-q --keep-copy home/bbs/week.dat home/bbs/users.dat home/bbs/bulletins/topten.ans
the old copy a link to root's private file|2|Couldn't open file home/bbs/week.dat for binary read!|nb 'ln -sf "$PWD/rootonly/private.dat" home/bbs/week.dat'|-q --since home/bbs/week.dat home/bbs/users.dat home/bbs/bulletins/topten.ans
root's user file renamed into place in root's folder whose ACL lets the board write it|2|Couldn't open file shared/users.dat for binary read!|mkdir shared && setfacl -m u:nobody:rwx shared && cp rootonly/private.dat shared/p.dat && chmod 640 shared/p.dat && nb 'mv shared/p.dat shared/users.dat'|-q shared/users.dat home/bbs/bulletins/topten.ans
root's private folder renamed into the user file's path in root's folder that anyone may write|2|Couldn't open file shared/b/users.dat for binary read!|mkdir -p shared/priv && chmod 0777 shared && chmod 700 shared/priv && cp rootonly/private.dat shared/priv/users.dat && chmod 644 shared/priv/users.dat && nb 'mv shared/priv shared/b'|-q shared/b/users.dat home/bbs/bulletins/topten.ans
root's private folder renamed into the bulletin's path in root's folder that anyone may write|2|Couldn't open file shared/b/topten.ans for text write!|mkdir -p shared/priv && chmod 0777 shared && chmod 700 shared/priv && echo "root's" >shared/priv/topten.ans && chmod 600 shared/priv/topten.ans && nb 'mv shared/priv shared/b'|-q home/bbs/users.dat shared/b/topten.ans
ROWS
  # The user file, read through nobody's folder.
  while IFS='|' read -r what setup; do
    attack_row "$what" 2 "$R" "$setup"
  done <<'ROWS'
the user file a link to root's private file|nb 'ln -sf "$PWD/rootonly/private.dat" home/bbs/users.dat'
the user file a relative link to root's private file|nb 'ln -sf ../../rootonly/private.dat home/bbs/users.dat'
the user file a FIFO|nb 'rm home/bbs/users.dat && mkfifo home/bbs/users.dat'
the user file a link to /dev/zero|nb 'ln -sf /dev/zero home/bbs/users.dat'
a user file of root's in the board's folder that the board can't read|chown 0:0 home/bbs/users.dat; chmod 600 home/bbs/users.dat
root's file of the folder's group, which the board is not in, renamed onto the user file|chgrp 4 home/bbs && chmod g+s home/bbs && cp rootonly/private.dat home/bbs/r.dat && chown 0:4 home/bbs/r.dat && chmod 640 home/bbs/r.dat && nb 'mv -f home/bbs/r.dat home/bbs/users.dat'
root's file that an ACL keeps from the board, renamed onto the user file|cp rootonly/private.dat home/bbs/r.dat && chmod 644 home/bbs/r.dat && setfacl -m u:nobody:--- home/bbs/r.dat && nb 'mv -f home/bbs/r.dat home/bbs/users.dat'
root's file that an ACL keeps from the board's group, renamed onto the user file|cp rootonly/private.dat home/bbs/r.dat && chmod 644 home/bbs/r.dat && setfacl -m g:nogroup:--- home/bbs/r.dat && nb 'mv -f home/bbs/r.dat home/bbs/users.dat'
root's file whose ACL keeps its group out, renamed onto the user file|cp rootonly/private.dat home/bbs/r.dat && chown 0:65534 home/bbs/r.dat && chmod 644 home/bbs/r.dat && setfacl -m g::---,u:daemon:r,m::r home/bbs/r.dat && nb 'mv -f home/bbs/r.dat home/bbs/users.dat'
ROWS
  if [ -n "$loop" ]; then
    attack_row "the bulletin a link to a block device" 2 "$W" "nb 'ln -sf $loop home/bbs/bulletins/topten.ans'"
    attack_row "root's own link to a block device" 2 "Couldn't open file disk.ans for text write!" "ln -s $loop disk.ans" -q home/bbs/users.dat disk.ans
    # Found as a link of /proc's, judged again once open.
    begin "attack: /dev/fd/3 open on a block device"
    attack_fixture
    head -c 4096 "$loop" | sha256sum >"$io/before"
    "$M" -q home/bbs/users.dat /dev/fd/3 3>"$loop" 2>"$io/err"
    status_is $? 2
    head -c 4096 "$loop" | sha256sum >"$io/after"
    same "the block device" "$io/after" "$io/before"
    end
  elif [ -n "${MURVO_REQUIRE_TOOLS:-}" ]; then
    begin "attack: a block device"; fail "no loop device here"; end
  else
    skip "attack: a block device: no loop device here"
  fi

  # The copy of root's user file kept in the board's folder is root's
  # alone, whatever old copy nobody left there for it to replace.
  begin "attack: the copy of root's user file in the board's folder is root's, mode 600"
  attack_fixture
  nb 'echo old >home/bbs/week.dat && chmod 666 home/bbs/week.dat'
  "$M" -q --keep-copy home/bbs/week.dat rootonly/private.dat home/bbs/bulletins/topten.ans 2>"$io/err"
  status_is $? 0
  same "the copy" home/bbs/week.dat rootonly/private.dat
  [ "$(stat -c '%u %a' home/bbs/week.dat)" = "0 600" ] || fail "the copy is $(stat -c '%u %a' home/bbs/week.dat), not root's 600"
  nb 'cat home/bbs/week.dat' >/dev/null 2>&1 && fail "nobody reads the copy"
  end

  # Standard output goes to root's log, and the bulletin is a link to it:
  # the page must not reach the log by being taken for standard output.
  begin "attack: the bulletin a link to the root's log that standard output is appended to"
  attack_fixture
  echo "root's log" >rootonly/cron.log && chmod 600 rootonly/cron.log
  nb 'ln -sf "$PWD/rootonly/cron.log" home/bbs/bulletins/topten.ans'
  sealed >"$io/before"
  "$M" "${BOARD_ARGS[@]}" >>rootonly/cron.log 2>"$io/err"
  status_is $? 2
  sealed >"$io/after"
  same "what nobody couldn't write" "$io/after" "$io/before"
  end

  # A bulletin of root's in the board's folder may be replaced, as the
  # board could, but not written over when the swap can't be made.
  begin "attack: root's bulletin in the board's folder is never written over in place"
  attack_fixture
  chown 0:0 home/bbs/bulletins/topten.ans && chmod 640 home/bbs/bulletins/topten.ans
  find_call openat '\.murvo-' "${BOARD_ARGS[@]}"
  sealed >"$io/before"
  strace -o /dev/null -e inject="openat:error=EACCES:when=$nr" "$M" "${BOARD_ARGS[@]}" 2>"$io/err"
  status_is $? 2
  sealed >"$io/after"
  same "what nobody couldn't write" "$io/after" "$io/before"
  end

  # root's file renamed onto the bulletin by the board, which may read it
  # but not write it, when no temporary file can be made (the inodes used
  # up): never written over.
  while IFS='|' read -r what setup; do
    begin "attack: $what, no temporary file to be made"
    attack_fixture
    eval "$setup" || fail "set-up failed"
    nb 'mv -f home/bbs/r.ans home/bbs/bulletins/topten.ans'
    find_call openat '\.murvo-' "${BOARD_ARGS[@]}"
    sealed >"$io/before"
    strace -o /dev/null -e inject="openat:error=ENOSPC:when=$nr" "$M" "${BOARD_ARGS[@]}" 2>"$io/err"
    status_is $? 2
    sealed >"$io/after"
    same "what nobody couldn't write" "$io/after" "$io/before"
    end
  done <<'ROWS'
root's 0666 file with an ACL that lets the board only read it|echo "root's" >home/bbs/r.ans && chmod 666 home/bbs/r.ans && setfacl -m u:nobody:r home/bbs/r.ans
root's 0660 file of the folder's group, which the board is not in|chgrp 4 home/bbs home/bbs/bulletins && echo "root's" >home/bbs/r.ans && chown 0:4 home/bbs/r.ans && chmod 660 home/bbs/r.ans
ROWS

  # Where the kernel can't be asked as the board (no faccessat2, no right
  # to take its groups), the board may only what anyone may, in the file's
  # group or not: root's user file that the board's group can't read.
  while IFS='|' read -r what fault; do
    begin "attack: root's file the board's group can't read, $what"
    attack_fixture
    chown 0:65534 home/bbs/users.dat && chmod 604 home/bbs/users.dat
    sealed >"$io/before"
    strace -o /dev/null -e inject="$fault" "$M" "${BOARD_ARGS[@]}" 2>"$io/err"
    status_is $? 2
    printf '%s' "$R" >"$io/want-err"
    same "error stream" "$io/err" "$io/want-err"
    sealed >"$io/after"
    same "what nobody couldn't write" "$io/after" "$io/before"
    end
  done <<'ROWS'
the kernel without faccessat2|faccessat2:error=ENOSYS
the board's groups not to be taken|setgroups:error=EPERM:when=1
ROWS

  # cron appends standard output to root's log in the board's folder, and
  # the board renames the log onto the bulletin: the page replaces it, as
  # the board could, but never goes into the log.
  begin "attack: root's log that standard output is appended to, renamed onto the bulletin"
  attack_fixture
  echo "root's log" >home/bbs/cron.log && chmod 644 home/bbs/cron.log
  nb 'mv -f home/bbs/cron.log home/bbs/bulletins/topten.ans'
  exec 3<home/bbs/bulletins/topten.ans
  "$M" "${BOARD_ARGS[@]}" >>home/bbs/bulletins/topten.ans 2>"$io/err"
  status_is $? 0
  [ "$(cat <&3)" = "root's log" ] || fail "root's log was written"
  exec 3<&-
  whole_page "the bulletin" home/bbs/bulletins/topten.ans
  end

  # Without /proc the file the walk found is opened again by its name: it
  # must be the file found. nobody renames root's private file onto the
  # user file just before.
  no_proc() { unshare -m sh -c 'umount -l /proc && exec "$@"' sh "$@"; }
  if ! no_proc "$M" --version >/dev/null 2>&1; then
    # A sanitizer's runtime reads /proc before murvo starts.
    skip "attack: without /proc: murvo can't start without /proc here: $(no_proc "$M" --version 2>&1 | head -c 200)"
  else
  begin "attack: without /proc, root's file renamed onto the user file before it is opened again"
  attack_fixture
  cp rootonly/private.dat home/bbs/r.dat
  no_proc strace -o "$io/trace" -e trace=openat "$M" "${BOARD_ARGS[@]}" >/dev/null 2>&1
  nr=$(grep -n -m 1 '"users\.dat", O_RDONLY|O_NOCTTY' "$io/trace" | cut -d: -f1)
  if [ -z "$nr" ]; then
    fail "no open of users.dat by its name without /proc: $(tr '\n' ' ' <"$io/trace")"
  else
    rm -f "$io/held"
    no_proc strace -o "$io/held" -e trace=openat -e inject="openat:delay_enter=1000000:when=$nr" \
      "$M" "${BOARD_ARGS[@]}" >"$io/out" 2>"$io/err" &
    tracer=$!
    wait_held openat "$nr"
    nb 'mv -f home/bbs/r.dat home/bbs/users.dat'
    wait "$tracer"
    status_is $? 2
    printf '%s' "$R" >"$io/want-err"
    same "error stream" "$io/err" "$io/want-err"
  fi
  end
  fi

  # The user file swapped for a FIFO once the walk has found it: the file
  # found is the one read, and nothing waits.
  begin "attack: the user file swapped for a FIFO after the walk found it"
  attack_fixture
  nb 'mkfifo home/bbs/fifo'
  find_call newfstatat 'users\.dat>, ""' "${BOARD_ARGS[@]}"
  env --default-signal=INT,QUIT timeout 20 strace -o "$io/held" -e trace=newfstatat \
    -e inject="newfstatat:delay_enter=1000000:when=$nr" "$M" "${BOARD_ARGS[@]}" >/dev/null 2>&1 &
  tracer=$!
  wait_held newfstatat "$nr"
  nb 'mv -f home/bbs/fifo home/bbs/users.dat'
  wait "$tracer"
  status=$?
  [ "$status" != 124 ] || fail "murvo waited on the FIFO"
  end

  # The bulletin is missing, the temporary file can't be made, and nobody
  # puts a link at the name while murvo finds that out.
  begin "attack: a link put at a missing bulletin's name as the temporary file fails"
  attack_fixture
  rm home/bbs/bulletins/topten.ans
  find_call openat '\.murvo-' "${BOARD_ARGS[@]}"
  sealed >"$io/before"
  strace -o "$io/held" -e trace=openat -e inject="openat:error=EACCES:delay_exit=2000000:when=$nr" \
    "$M" "${BOARD_ARGS[@]}" 2>"$io/err" &
  tracer=$!
  wait_held openat "$nr"
  nb 'ln -s "$PWD/rootonly/shadow" home/bbs/bulletins/topten.ans'
  wait "$tracer"
  status_is $? 2
  sealed >"$io/after"
  same "what nobody couldn't write" "$io/after" "$io/before"
  end

  # A default ACL on the folder grants nobody rw; root's bulletin has an ACL
  # of its own that grants nobody nothing. nobody tries to open each
  # temporary file for writing as it appears.
  begin "attack: the folder's default ACL never reaches the temporary file"
  attack_fixture
  rm home/bbs/bulletins/topten.ans && echo old >home/bbs/bulletins/topten.ans
  chmod 664 home/bbs/bulletins/topten.ans && setfacl -m u:daemon:r home/bbs/bulletins/topten.ans
  setfacl -d -m u:nobody:rw home/bbs/bulletins
  acl=$(getfacl -c home/bbs/bulletins/topten.ans)
  setpriv --reuid=65534 --regid=65534 --clear-groups perl -MFcntl -e 'chdir $ARGV[0] or die; my $won = 0;
    $SIG{TERM} = sub { print $won; exit };
    while (1) { opendir(my $d, "."); for (grep { /^\.murvo-/ } readdir $d) { sysopen(my $f, $_, O_WRONLY) and $won++ } }' \
    "$PWD/home/bbs/bulletins" >"$io/won" &
  opener=$!
  for i in $(seq "${MURVO_RACE_RUNS:-300}"); do "$M" "${BOARD_ARGS[@]}" || fail "run $i: status $?"; done
  kill "$opener" && wait "$opener" 2>/dev/null
  won=$(cat "$io/won" 2>/dev/null)
  echo "  ${MURVO_RACE_RUNS:-300} runs: nobody opened a temporary file for writing ${won:-?} times"
  [ "${won:-x}" = 0 ] || fail "nobody opened a temporary file for writing ${won:-?} times"
  [ "$(getfacl -c home/bbs/bulletins/topten.ans)" = "$acl" ] || fail "the bulletin's ACL changed: $(getfacl -c home/bbs/bulletins/topten.ans)"
  end

  # What must keep working. kept FILE: owner, group and mode as before,
  # a new inode, and the page.
  kept_replaced() {
    local was=$1 file=$2
    [ "$(stat -c '%u:%g %a' "$file")" = "$was" ] || fail "$file is $(stat -c '%u:%g %a' "$file"), expected $was"
    replaced "$file" "$ino"
    whole_page "$file" "$file"
  }
  while IFS='|' read -r what setup file args; do
    begin "kept: $what"
    attack_fixture
    set_up "$setup" || { end; continue; }
    was=$(stat -c '%u:%g %a' "$file") ino=$(inode "$file")
    # shellcheck disable=SC2086 # args are plain words
    "$M" $args || fail "status $?"
    kept_replaced "$was" "$file"
    more=$(ls -A rootonly/ | grep -v -x -e shadow -e topten.ans -e private.dat | tr '\n' ' ')
    [ -z "$more" ] || fail "rootonly holds more: $more"
    end
  done <<'ROWS'
a bulletin of root's in the board's folder|chown 0:0 home/bbs/bulletins/topten.ans; chmod 640 home/bbs/bulletins/topten.ans|home/bbs/bulletins/topten.ans|-q home/bbs/users.dat home/bbs/bulletins/topten.ans
the board's bulletin in the board's folder|chmod 604 home/bbs/bulletins/topten.ans|home/bbs/bulletins/topten.ans|-q home/bbs/users.dat home/bbs/bulletins/topten.ans
root's link in root's folder to a file in another folder|ln -s rootonly/topten.ans link.ans|rootonly/topten.ans|-q home/bbs/users.dat link.ans
the board's relative link in its folder to its own file elsewhere|nb 'mkdir home/bbs/www && echo x >home/bbs/www/t.ans && ln -sf ../www/t.ans home/bbs/bulletins/topten.ans'|home/bbs/www/t.ans|-q home/bbs/users.dat home/bbs/bulletins/topten.ans
a user file that is root's link|ln -s home/bbs/users.dat users.dat|home/bbs/bulletins/topten.ans|-q users.dat home/bbs/bulletins/topten.ans
a user file that is its owner's link|nb 'mv home/bbs/users.dat home/bbs/u.dat && ln -s u.dat home/bbs/users.dat'|home/bbs/bulletins/topten.ans|-q home/bbs/users.dat home/bbs/bulletins/topten.ans
a user file of root's in the board's folder that the board may read|chown 0:0 home/bbs/users.dat; chmod 644 home/bbs/users.dat|home/bbs/bulletins/topten.ans|-q home/bbs/users.dat home/bbs/bulletins/topten.ans
a user file of root's that an ACL lets the board read|chown 0:0 home/bbs/users.dat; chmod 600 home/bbs/users.dat; setfacl -m u:nobody:r home/bbs/users.dat|home/bbs/bulletins/topten.ans|-q home/bbs/users.dat home/bbs/bulletins/topten.ans
a user file of root's that the board's group may read, in a folder of another group|chgrp 4 home/bbs; chown 0:65534 home/bbs/users.dat; chmod 640 home/bbs/users.dat|home/bbs/bulletins/topten.ans|-q home/bbs/users.dat home/bbs/bulletins/topten.ans
a bulletin of root's in the board's folder, reached through the board's link beside it|mkdir -p b/w && chown 65534:65534 b/w && echo x >b/w/t.ans && ln -s w b/l && chown -h 65534:65534 b/l|b/w/t.ans|-q home/bbs/users.dat b/l/t.ans
a user file of root's the board's group may read, below a folder of root's that group may rename in|mkdir -p shared/data && chgrp -R 65534 shared && chmod 2775 shared && chmod 2750 shared/data && cp home/bbs/users.dat shared/data/users.dat && chown 0:65534 shared/data/users.dat && chmod 640 shared/data/users.dat|home/bbs/bulletins/topten.ans|-q shared/data/users.dat home/bbs/bulletins/topten.ans
ROWS
fi

summary "swap $group"
