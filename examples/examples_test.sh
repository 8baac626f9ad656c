#!/usr/bin/env bash
# Checks the scheduling examples as `cmake --install` writes them, into a
# prefix of its own, so that they must name the programs under that prefix:
# - the crontab's line has five time fields and runs the bulletin every
#   minute; its command writes the bulletin of a generated system, skips a
#   run while another holds the lock, and bounds a run below a minute; the
#   README shows that line;
# - the systemd units: the bulletin and the page each in a oneshot unit with
#   its own bound below a minute, both started by the one timer; the watch
#   and the page follower as simple units restarted on failure; every unit
#   runs as the BBS's user and group, names the paths it writes at the top of
#   [Service], and every file its command writes lies within them; the
#   bulletin's and the page's commands write what they should on a generated
#   system; where systemd-analyze is installed, the units pass `verify`, the
#   timer elapses every minute and each service's exposure (`security
#   --offline=yes`) is at most 2.0, the figures printed; where strace is
#   installed, every system call of the bulletin's and the page's commands,
#   and of the watch's and the follower's where the programs have them, is
#   one the units' filter allows, and a stop ends the watches cleanly;
# - the Windows tasks, as the README shows them: the minute task ends a stuck
#   run within the minute, the watch task starts at boot and again when the
#   watch has ended, both run on battery; well-formed XML where xmllint is;
# - the event script sends, retries a full ring and gives up at once on files
#   it cannot use, with bbsdata's statuses.
#   examples_test.sh BUILD_DIR MAKE_SAMPLE_SYSTEM EXAMPLES_DIR README
set -uo pipefail
build=$1 make_sample_system=$2 examples=$3 readme=$4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
# A watch started under strace that a failure left running is ended first.
watched=()
trap 'for pid in "${watched[@]}"; do kill -KILL "$pid" 2>/dev/null; done; rm -rf "$work"' EXIT

prefix="$work/prefix"
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install --prefix $prefix"
  exit 1
fi
installed="$prefix/share/doc/tarvelin/examples"
bin="$prefix/bin"
system="$work/bbs"
"$make_sample_system" "$system" >/dev/null || fail "make_sample_system $system"
mkdir -p "$work/www"
# An example's paths as the test runs it: the generated system for the
# sysop's BBS, a directory of the test for the web server's.
localised() { sed -e "s|/home/sysop/bbs|$system|g" -e "s|/var/www/html|$work/www|g"; }

# The crontab ----------------------------------------------------------------
schedule=()
while IFS= read -r line; do
  [[ $line =~ ^[[:space:]]*(#|$) || $line =~ ^[A-Za-z_]+= ]] && continue
  schedule+=("$line")
done <"$installed/tarvelin.crontab"
[[ ${#schedule[@]} -eq 1 ]] || fail "the crontab should hold one schedule line: ${schedule[*]}"
line=${schedule[0]-}
read -r m h dom mon dow command <<<"$line"
field='^(\*|[0-9]+(-[0-9]+)?)(/[0-9]+)?(,(\*|[0-9]+(-[0-9]+)?)(/[0-9]+)?)*$'
for f in "$m" "$h" "$dom" "$mon" "$dow"; do
  [[ $f =~ $field ]] || fail "crontab time field '$f' of: $line"
done
[[ "$m $h $dom $mon $dow" == "* * * * *" ]] || fail "the crontab does not run every minute: $line"
[[ -n ${command-} ]] || fail "the crontab line has no command: $line"
[[ $command == *" $bin/tarvelin"* ]] || fail "the crontab does not run the installed $bin/tarvelin: $command"
if [[ $command =~ timeout(\ -k\ [0-9]+)?\ ([0-9]+)\  ]]; then
  (( BASH_REMATCH[2] < 60 )) || fail "a run may last ${BASH_REMATCH[2]} s, past the next minute"
else
  fail "the crontab's command bounds no run with timeout: $command"
fi
# The README shows the package's line.
packaged=/usr/bin/
grep -qF -- "${line//"$bin/"/$packaged}" "$readme" || fail "the README does not show the crontab's line: $line"

run=$(localised <<<"$command")
lock=$(grep -o "flock -n [^ ]*" <<<"$run" | cut -d' ' -f3)
[[ -n $lock ]] || fail "the crontab's command takes no lock with flock -n: $command"
if /bin/sh -c "$run" </dev/null; then
  [[ $(tail -c 7 "$system/ONLINE.TXT" 2>/dev/null) == "@PAUSE@" ]] || fail "the cron command wrote no bulletin"
else
  fail "the cron command failed: $run"
fi
# While another run holds the lock, the next one gives up at once.
rm -f "$system/ONLINE.TXT"
if [[ -n $lock ]]; then
  exec 9>"$lock"
  flock 9
  /bin/sh -c "$run" </dev/null 9>&- && fail "a second run did not skip while the lock was held"
  [[ -e $system/ONLINE.TXT ]] && fail "a second run wrote the bulletin while the lock was held"
  exec 9>&-
fi

# The event script ----------------------------------------------------------
bbsdata="$bin/bbsdata"
notice="$installed/send-notice.sh"
(cd "$system" && BBSDATA=$bbsdata "$notice" 3 "Down in five minutes") </dev/null ||
  fail "send-notice.sh did not send to node 3"
"$bbsdata" --system "$system" peek 3 | grep -q "Down in five minutes" ||
  fail "send-notice.sh: the text is not in node 3's ring"
"$bbsdata" --system "$system" send 1 "$(printf '%01023d' 0)" || fail "bbsdata send: node 1's ring not filled"
out=$(cd "$system" && BBSDATA=$bbsdata TRIES=2 PAUSE=0 "$notice" 1 "hello" 2>&1 </dev/null)
status=$?
[[ $status -eq 1 && $(grep -c "the ring is full" <<<"$out") -eq 2 && $out == *"in 2 tries; not sent"* ]] ||
  fail "send-notice.sh on a full ring: status $status, $out"
mkdir -p "$work/elsewhere"
out=$(cd "$work/elsewhere" && BBSDATA=$bbsdata TRIES=2 PAUSE=0 "$notice" 3 "hello" 2>&1 </dev/null)
status=$?
[[ $status -eq 3 && $(grep -c "no such file" <<<"$out") -eq 1 && $out == *"could not be used"* ]] ||
  fail "send-notice.sh without the BBS's files: status $status, $out"
[[ -z $(ls -A "$work/elsewhere") ]] || fail "send-notice.sh created files where the BBS is not"

# The systemd units -----------------------------------------------------------
services=(tarvelin tarvelin-page tarvelin-watch tarvelin-page-follow)
timer="$installed/tarvelin.timer"
unit() { echo "$installed/$1.service"; }
setting() { sed -n "s/^$2=//p" "$1"; }
# The [Service] settings in order, without comments and blank lines.
service_settings() { sed -n '/^\[Service\]/,/^\[/ { /^\[/d; /^#/d; /^$/d; p }' "$1"; }
# True when path lies at or below one of the directories given after it.
within() {
  local path=$1 dir; shift
  for dir in "$@"; do [[ $path == "$dir" || $path == "$dir"/* ]] && return 0; done
  return 1
}

for name in "${services[@]}"; do
  file=$(unit "$name")
  [[ -f $file ]] || { fail "the install has no $name.service"; continue; }
  [[ $(setting "$file" User) == sysop && $(setting "$file" Group) == bbs ]] ||
    fail "$name.service does not run as the BBS's user and group (User=sysop, Group=bbs)"
  [[ $(setting "$file" WorkingDirectory) == /home/sysop/bbs ]] ||
    fail "$name.service does not run in the BBS's directory, where TARVELIN.CFG is read"
  exec_start=$(setting "$file" ExecStart)
  [[ $(wc -l <<<"$exec_start") -eq 1 && $exec_start == "$bin"/* ]] ||
    fail "$name.service should run one command of the install, $bin: $exec_start"
  grep -q '@[A-Z_]*@' "$file" && fail "$name.service keeps a placeholder: $(grep '@[A-Z_]*@' "$file")"
  # The writable paths are named once, first thing in [Service].
  writable=$(setting "$file" ReadWritePaths)
  [[ -n $writable && $(wc -l <<<"$writable") -eq 1 ]] ||
    fail "$name.service should name its writable paths on one ReadWritePaths= line: $writable"
  [[ $(service_settings "$file" | head -n1) == "ReadWritePaths=$writable" ]] ||
    fail "$name.service does not name its writable paths first in [Service]"
  read -ra writable_dirs <<<"$writable"
  # What each command writes: the BBS's directory for the bulletin (its data
  # files and the bulletin), the directories of the page and the feed.
  outputs=()
  [[ $exec_start == */tarvelin* ]] && outputs+=("$(setting "$file" WorkingDirectory)/ONLINE.TXT")
  for option in --html --json-file; do
    [[ $exec_start =~ $option\ ([^ ]+) ]] && outputs+=("${BASH_REMATCH[1]}")
  done
  [[ ${#outputs[@]} -gt 0 ]] || fail "$name.service writes nothing known: $exec_start"
  for output in "${outputs[@]}"; do
    within "$output" "${writable_dirs[@]}" || fail "$name.service writes $output outside ReadWritePaths=$writable"
  done
  for required in NoNewPrivileges=yes PrivateTmp=yes PrivateDevices=yes ProtectSystem=strict; do
    grep -qx "$required" "$file" || fail "$name.service lacks $required"
  done
done

bulletin=$(unit tarvelin) page=$(unit tarvelin-page)
watch=$(unit tarvelin-watch) follow=$(unit tarvelin-page-follow)
for file in "$bulletin" "$page"; do
  [[ $(setting "$file" Type) == oneshot ]] || fail "$(basename "$file") is not Type=oneshot: runs may overlap"
  bound=$(setting "$file" TimeoutStartSec)
  [[ $bound =~ ^[0-9]+$ ]] && (( bound < 60 )) ||
    fail "$(basename "$file"): TimeoutStartSec=$bound does not end a run within the minute"
done
[[ $(setting "$bulletin" ExecStart) == "$bin/tarvelin" ]] || fail "tarvelin.service does not run tarvelin alone"
[[ $(setting "$page" ExecStart) == "$bin/bbsdata whoson --html "* ]] || fail "tarvelin-page.service writes no page"
[[ $(setting "$timer" Unit) == tarvelin.service ]] || fail "tarvelin.timer does not start tarvelin.service"
grep -qx 'Wants=tarvelin-page.service' "$bulletin" ||
  fail "tarvelin.service does not start tarvelin-page.service, so the timer would not start the page"
grep -qE '^(Requires|BindsTo|Requisite|After)=.*tarvelin-page' "$bulletin" &&
  fail "tarvelin.service ties the bulletin to the page: a failed page must not touch the bulletin"
for file in "$watch" "$follow"; do
  [[ $(setting "$file" Type) == simple ]] || fail "$(basename "$file") is not Type=simple"
  [[ $(setting "$file" Restart) == on-failure ]] || fail "$(basename "$file") is not Restart=on-failure"
  [[ $(setting "$file" WantedBy) == multi-user.target ]] || fail "$(basename "$file") is not started at boot"
done
[[ $(setting "$watch" ExecStart) == "$bin/tarvelin --watch" ]] || fail "tarvelin-watch.service does not run tarvelin --watch"
follow_command=$(setting "$follow" ExecStart)
for part in " whoson " " --follow" " --html " " --json-file "; do
  [[ $follow_command == "$bin/bbsdata"*"$part"* ]] || fail "tarvelin-page-follow.service lacks '$part': $follow_command"
done

# The bulletin's and the page's commands, run as the services run them.
rm -f "$system/ONLINE.TXT"
(cd "$system" && $(setting "$bulletin" ExecStart)) </dev/null || fail "tarvelin.service's command failed"
[[ $(tail -c 7 "$system/ONLINE.TXT" 2>/dev/null) == "@PAUSE@" ]] || fail "tarvelin.service's command wrote no bulletin"
page_command=$(setting "$page" ExecStart | localised)
(cd "$system" && $page_command) </dev/null || fail "the page's command failed: $page_command"
grep -q '<td>John Smith</td>' "$work/www/whoson.html" 2>/dev/null ||
  fail "the page's command wrote no page listing the system's callers"

if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "SKIP: systemd-analyze is not installed; the units were not verified or rated"
else
  # verify looks for the manual pages the units name.
  mkdir -p "$work/units"
  for name in "${services[@]}"; do localised <"$(unit "$name")" >"$work/units/$name.service"; done
  cp "$timer" "$work/units/"
  if ! out=$(cd "$work/units" && MANPATH="$prefix/share/man" systemd-analyze verify ./*.service ./*.timer 2>&1) ||
     [[ -n $out ]]; then
    fail "systemd-analyze verify: $out"
  fi
  for name in "${services[@]}"; do
    rating=$(systemd-analyze security --offline=yes "$work/units/$name.service" 2>&1)
    exposure=$(sed -n 's/^→ Overall exposure level for .*: \([0-9.]*\) .*/\1/p' <<<"$rating")
    if [[ -z $exposure ]]; then
      fail "systemd-analyze security rated no exposure for $name.service: $rating"
    else
      echo "exposure of $name.service: $exposure"
      awk -v e="$exposure" 'BEGIN { exit !(e <= 2.0) }' ||
        fail "$name.service is exposed $exposure, above 2.0: $(grep '✗' <<<"$rating")"
    fi
  done
  # Two elapses of the timer's calendar lie one minute apart.
  calendar=$(setting "$timer" OnCalendar)
  mapfile -t next < <(systemd-analyze calendar --iterations=2 "$calendar" 2>/dev/null |
                      sed -n 's/^ *\(Next elapse\|Iter. #2\): //p')
  if [[ ${#next[@]} -eq 2 ]]; then
    gap=$(( $(date -d "${next[1]}" +%s) - $(date -d "${next[0]}" +%s) ))
    [[ $gap -eq 60 ]] || fail "OnCalendar=$calendar elapses $gap s apart, not every minute"
  else
    fail "systemd-analyze calendar cannot read OnCalendar=$calendar"
  fi

  # trace_until_stopped TRACE FILE SUCCESS COMMAND...: COMMAND under strace
  # in the system's directory until it has written FILE and seen one more
  # change, then stopped with SIGTERM, which must end it with 0 or a status of
  # SUCCESS (its unit's SuccessExitStatus=); bounded, since a watch runs
  # until stopped.
  trace_until_stopped() {
    local trace=$1 written=$2 success=$3 tracer program tries status
    shift 3
    (cd "$system" && exec strace -f -qq -o "$trace" "$@") </dev/null >/dev/null 2>&1 &
    tracer=$!
    watched+=("$tracer")
    for ((tries = 0; tries < 200; tries++)); do [[ -s $written ]] && break; sleep 0.05; done
    [[ -s $written ]] || fail "$* wrote no $written within 10 s"
    "$bin/bbsdata" --system "$system" send 3 "a change to watch" >/dev/null || fail "bbsdata send for the watch"
    sleep 0.5
    program=$(cat /proc/"$tracer"/task/*/children 2>/dev/null | awk '{print $1}')
    if [[ -n $program ]]; then kill -TERM "$program"; else fail "$* ended before it was stopped"; fi
    for ((tries = 0; tries < 100; tries++)); do kill -0 "$tracer" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$tracer" 2>/dev/null && { kill -KILL "$tracer"; fail "$* did not end on SIGTERM within 5 s"; }
    wait "$tracer"
    status=$?
    # systemd takes 0, and what the unit lists as a success, for a clean stop.
    [[ " 0 $success " == *" $status "* ]] ||
      fail "$* ended with status $status on SIGTERM, which its unit takes for a failure"
  }

  # The system calls the filter lets through: its groups unfolded.
  declare -A group_members=()
  expand() {
    local item
    for item in "$@"; do
      if [[ $item == @* ]]; then
        [[ -n ${group_members[$item]+x} ]] && continue
        group_members[$item]=1
        # shellcheck disable=SC2046
        expand $(systemd-analyze syscall-filter "$item" 2>/dev/null | sed -n '2,$ { s/^ *//; /^#/d; /^$/d; p }')
      else
        echo "$item"
      fi
    done
  }
  # Each line adds to what the last ones let through, or with ~ takes away.
  : >"$work/permitted"
  while IFS= read -r filter; do
    group_members=()
    read -ra items <<<"${filter#\~}"
    expand "${items[@]}" | sort -u >"$work/items"
    if [[ $filter == "~"* ]]; then
      comm -23 "$work/permitted" "$work/items" >"$work/next"
    else
      sort -u "$work/permitted" "$work/items" >"$work/next"
    fi
    mv "$work/next" "$work/permitted"
  done < <(setting "$bulletin" SystemCallFilter)
  if ! command -v strace >/dev/null 2>&1; then
    echo "SKIP: strace is not installed; the programs' system calls were not checked against the units' filter"
  elif grep -qx 'TARVELIN_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
    # The sanitizers' runtime makes calls of its own, the leak check a
    # ptrace that strace's own keeps from working.
    echo "SKIP: a sanitized build's system calls are not the programs'; not checked against the units' filter"
  elif [[ ! -s $work/permitted ]]; then
    fail "the units' SystemCallFilter lets no call through: $(setting "$bulletin" SystemCallFilter)"
  else
    rm -f "$system/ONLINE.TXT"
    (cd "$system" && strace -f -qq -o "$work/bulletin.trace" "$bin/tarvelin") </dev/null ||
      fail "tarvelin under strace failed"
    (cd "$system" && strace -f -qq -o "$work/page.trace" $page_command) </dev/null ||
      fail "the page's command under strace failed"
    # The watches, where the programs have them: started, woken by a change
    # of WHOSON.DAT (a ring message), and stopped as systemd stops them.
    traces=("$work/bulletin.trace" "$work/page.trace")
    rm -f "$system/ONLINE.TXT" "$work/www/whoson.html" "$work/www/whoson.json"
    if "$bin/tarvelin" --help 2>/dev/null | grep -q -- '--watch'; then
      trace_until_stopped "$work/watch.trace" "$system/ONLINE.TXT" "$(setting "$watch" SuccessExitStatus)" \
        "$bin/tarvelin" --watch
      traces+=("$work/watch.trace")
    else
      echo "SKIP: tarvelin has no --watch; the watch's system calls were not checked"
    fi
    follow_command=$(setting "$follow" ExecStart | localised)
    if "$bin/bbsdata" whoson --help 2>/dev/null | grep -q -- '--follow'; then
      # shellcheck disable=SC2086
      trace_until_stopped "$work/follow.trace" "$work/www/whoson.json" "$(setting "$follow" SuccessExitStatus)" \
        $follow_command
      traces+=("$work/follow.trace")
    else
      echo "SKIP: bbsdata whoson has no --follow; the follower's system calls were not checked"
    fi
    sed -n 's/^[0-9]* *\([a-z_0-9]*\)(.*/\1/p' "${traces[@]}" | sort -u >"$work/called"
    [[ -s $work/called ]] || fail "strace recorded no system call"
    refused=$(comm -23 "$work/called" "$work/permitted" | paste -sd' ')
    [[ -z $refused ]] || fail "the units' SystemCallFilter refuses calls the programs make: $refused"
  fi
fi
for name in "${services[@]}" ; do
  [[ $(setting "$(unit "$name")" SystemCallFilter) == "$(setting "$bulletin" SystemCallFilter)" ]] ||
    fail "$name.service filters other system calls than tarvelin.service"
done

# The Windows tasks, as the README shows them -----------------------------------
# True when one of the README's indented blocks that start with an XML
# declaration is the file, unindented.
readme_shows() {
  local block
  while IFS= read -r -d '' block; do
    [[ $block == "$(cat "$1")" ]] && return 0
  done < <(awk '
    index($0, "    <?xml ") == 1 { if (inside) printf "%s%c", block, 0; block = substr($0, 5); inside = 1; next }
    inside && /^    / { block = block "\n" substr($0, 5); next }
    inside { printf "%s%c", block, 0; inside = 0 }
    END { if (inside) printf "%s%c", block, 0 }
  ' "$readme")
  return 1
}
# The text of one element, by its name, in the task's namespace.
element() {
  xmllint --xpath "string(//*[local-name()='$2'])" <(iconv -f UTF-8 -t UTF-16 "$1") 2>/dev/null
}
for task in tarvelin-task tarvelin-watch-task; do
  xml="$examples/$task.xml"
  readme_shows "$xml" || fail "the README does not show $task.xml as it is"
  if ! command -v xmllint >/dev/null 2>&1; then
    echo "SKIP: xmllint is not installed; $task.xml was not parsed"
    continue
  fi
  # As schtasks reads it: in UTF-16, as the declaration says.
  iconv -f UTF-8 -t UTF-16 "$xml" | xmllint --noout - 2>"$work/xml.err" ||
    fail "$task.xml is not well-formed in UTF-16: $(cat "$work/xml.err")"
  [[ $(element "$xml" MultipleInstancesPolicy) == IgnoreNew ]] || fail "$task.xml may start a run beside one that still runs"
  [[ $(element "$xml" DisallowStartIfOnBatteries) == false && $(element "$xml" StopIfGoingOnBatteries) == false ]] ||
    fail "$task.xml does not run on battery"
  [[ $(element "$xml" WorkingDirectory) == 'C:\BBS' && $(element "$xml" Command) == 'C:\BBS\tarvelin.exe' ]] ||
    fail "$task.xml does not run tarvelin.exe in the BBS's directory"
done
if command -v xmllint >/dev/null 2>&1; then
  minute="$examples/tarvelin-task.xml" watch_task="$examples/tarvelin-watch-task.xml"
  [[ $(element "$minute" ExecutionTimeLimit) =~ ^PT([0-9]+)S$ ]] && (( BASH_REMATCH[1] < 60 )) ||
    fail "tarvelin-task.xml does not end a run within the minute: $(element "$minute" ExecutionTimeLimit)"
  [[ $(element "$minute" Interval) == PT1M ]] || fail "tarvelin-task.xml does not run every minute"
  [[ $(element "$watch_task" Arguments) == --watch ]] || fail "tarvelin-watch-task.xml does not run the watch"
  [[ $(xmllint --xpath "count(//*[local-name()='BootTrigger'])" <(iconv -f UTF-8 -t UTF-16 "$watch_task")) == 1 ]] ||
    fail "tarvelin-watch-task.xml is not started at boot"
  # The watch runs until it is stopped: no time limit, and a start every
  # minute that is passed over while it runs brings it back when it ended.
  [[ $(element "$watch_task" ExecutionTimeLimit) == PT0S ]] || fail "tarvelin-watch-task.xml stops the watch after a time"
  [[ $(xmllint --xpath "string(//*[local-name()='BootTrigger']/*[local-name()='Repetition']/*[local-name()='Interval'])" \
        <(iconv -f UTF-8 -t UTF-16 "$watch_task")) == PT1M ]] ||
    fail "tarvelin-watch-task.xml does not start the watch again once it ended"
  [[ $(xmllint --xpath "string(//*[local-name()='RestartOnFailure']/*[local-name()='Count'])" \
        <(iconv -f UTF-8 -t UTF-16 "$watch_task")) =~ ^[1-9][0-9]*$ ]] ||
    fail "tarvelin-watch-task.xml is not restarted when it fails"
fi

if [[ $failures -gt 0 ]]; then exit 1; fi
echo "examples: the crontab, the systemd units and the Windows tasks check out"
