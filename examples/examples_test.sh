#!/usr/bin/env bash
# Checks the scheduling examples where this machine can: the crontab's line
# has five time fields and runs the bulletin every minute, its command really
# writes the bulletin of a generated system, skips a run while another holds
# the lock, and bounds a run below a minute; the README shows that line; the
# systemd units pass `systemd-analyze verify` (skipped, saying so, without it)
# and run the bulletin every minute as the units' user, with a bound below a
# minute; the service's web page line writes the page of the generated system;
# the event script sends, retries a full ring and gives up at once on files
# it cannot use, with bbsdata's statuses.
#   examples_test.sh TARVELIN MAKE_SAMPLE_SYSTEM EXAMPLES_DIR DOCS_DIR README BBSDATA
set -uo pipefail
tarvelin=$1 make_sample_system=$2 examples=$3 docs=$4 readme=$5 bbsdata=$6
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The crontab ----------------------------------------------------------------
schedule=()
while IFS= read -r line; do
  [[ $line =~ ^[[:space:]]*(#|$) || $line =~ ^[A-Za-z_]+= ]] && continue
  schedule+=("$line")
done <"$examples/tarvelin.crontab"
[[ ${#schedule[@]} -eq 1 ]] || fail "the crontab should hold one schedule line: ${schedule[*]}"
line=${schedule[0]-}
read -r m h dom mon dow command <<<"$line"
field='^(\*|[0-9]+(-[0-9]+)?)(/[0-9]+)?(,(\*|[0-9]+(-[0-9]+)?)(/[0-9]+)?)*$'
for f in "$m" "$h" "$dom" "$mon" "$dow"; do
  [[ $f =~ $field ]] || fail "crontab time field '$f' of: $line"
done
[[ "$m $h $dom $mon $dow" == "* * * * *" ]] || fail "the crontab does not run every minute: $line"
[[ -n ${command-} ]] || fail "the crontab line has no command: $line"
if [[ $command =~ timeout(\ -k\ [0-9]+)?\ ([0-9]+)\  ]]; then
  (( BASH_REMATCH[2] < 60 )) || fail "a run may last ${BASH_REMATCH[2]} s, past the next minute"
else
  fail "the crontab's command bounds no run with timeout: $command"
fi
grep -qF -- "$line" "$readme" || fail "the README does not show the crontab's line: $line"

# The command, on a generated system instead of /home/sysop/bbs.
system="$work/bbs"
"$make_sample_system" "$system" >/dev/null || fail "make_sample_system $system"
run="${command//\/home\/sysop\/bbs/$system}"
run="${run//\/usr\/bin\/tarvelin/$tarvelin}"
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

# The systemd units -----------------------------------------------------------
service="$examples/tarvelin.service" timer="$examples/tarvelin.timer"
setting() { sed -n "s/^$2=//p" "$1"; }
[[ $(setting "$service" Type) == oneshot ]] || fail "tarvelin.service is not Type=oneshot: runs may overlap"
[[ -n $(setting "$service" User) && -n $(setting "$service" Group) ]] ||
  fail "tarvelin.service names no User= and Group="
bound=$(setting "$service" TimeoutStartSec)
[[ $bound =~ ^[0-9]+$ ]] && (( bound < 60 )) || fail "TimeoutStartSec=$bound does not end a run within the minute"
[[ $(setting "$timer" Unit) == tarvelin.service ]] || fail "tarvelin.timer does not start tarvelin.service"

# The web page's line, run as the service would run it, in the system's directory.
page_command=$(setting "$service" ExecStart | grep -- '--html')
if [[ -z $page_command ]]; then
  fail "tarvelin.service writes no web page with bbsdata whoson --html"
else
  mkdir -p "$work/www"
  page_command="${page_command//\/usr\/bin\/bbsdata/$bbsdata}"
  page_command="${page_command//\/var\/www\/html/$work/www}"
  (cd "$system" && $page_command) </dev/null || fail "the service's page line failed: $page_command"
  grep -q '<td>John Smith</td>' "$work/www/whoson.html" 2>/dev/null ||
    fail "the service's page line wrote no page listing the system's callers"
fi

# The event script ----------------------------------------------------------
notice="$examples/send-notice.sh"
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

if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "SKIP: systemd-analyze is not installed; the units were not verified"
else
  # The executable and the man page the units name must exist for verify.
  mkdir -p "$work/units" "$work/man/man1"
  cp "$docs"/*.1 "$work/man/man1/"
  sed -e "s|/usr/bin/tarvelin|$tarvelin|" -e "s|/usr/bin/bbsdata|$bbsdata|" \
      -e "s|/home/sysop/bbs|$system|" "$service" >"$work/units/tarvelin.service"
  cp "$timer" "$work/units/tarvelin.timer"
  if ! out=$(MANPATH="$work/man" systemd-analyze verify "$work/units/tarvelin.service" "$work/units/tarvelin.timer" 2>&1) ||
     [[ -n $out ]]; then
    fail "systemd-analyze verify: $out"
  fi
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
fi

if [[ $failures -gt 0 ]]; then exit 1; fi
echo "examples: the crontab and the systemd units check out"
