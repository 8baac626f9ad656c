#!/usr/bin/env bash
# memcheck.sh BUILD_DIR LOG_DIR JOBS: every test binary of BUILD_DIR, the
# programs they start and the soak's short mode under valgrind's memcheck.
# Fails on any memory error in any process, and on any definite leak in a
# process that ran to its own end: the copies a test forks end with _exit
# while the test's objects are still alive, so their "leaks" are the parent's
# live memory and are not counted (an exec'd program, such as tarvelin, is).
set -uo pipefail
build=$1 logs=$2 jobs=$3
rm -rf "$logs" && mkdir -p "$logs"
logs=$(cd "$logs" && pwd)
valgrind=(valgrind --vgdb=no --error-exitcode=99 --leak-check=full --show-leak-kinds=definite
  --errors-for-leak-kinds=none --trace-children=yes
  --suppressions="$(cd "$(dirname "$0")" && pwd)/valgrind.supp")

run() {
  local name=$1; shift
  if "${valgrind[@]}" --log-file="$logs/$name.%p.memcheck" "$@" >"$logs/$name.out" 2>&1; then
    echo "memcheck ran: $name"
  else
    echo "memcheck FAILED: $name (see $logs/$name.out)"; return 1
  fi
}
status=0
find "$build" -name '*_test' -type f -perm -u+x | sort >"$logs/binaries"
while read -r t; do
  run "$(basename "$t")" "$t" &
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || status=1; done
done <"$logs/binaries"
run soak "$build/soak/soak" --seconds 3 &
while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || status=1; done

for log in "$logs"/*.memcheck; do
  pid=$(sed -n 's/^==[0-9]*== Parent PID: \([0-9]*\)$/\1/p' "$log" | head -1)
  command=$(sed -n 's/^==[0-9]*== Command: //p' "$log" | head -1)
  if grep -q "ERROR SUMMARY: [1-9]" "$log"; then
    echo "memory errors: $log"; status=1
  fi
  parent=$(ls "$logs"/*."$pid".memcheck 2>/dev/null | head -1)
  if [ -n "$parent" ] && [ "$(sed -n 's/^==[0-9]*== Command: //p' "$parent" | head -1)" = "$command" ]; then
    continue  # a forked copy of its parent
  fi
  if grep -q "definitely lost in" "$log"; then
    echo "definite leak: $log"; status=1
  fi
done
[ $status -eq 0 ] && echo "memcheck: no memory errors and no definite leaks"
exit $status
