#!/usr/bin/env bash
# wine_run.sh PREFIX PROGRAM [ARG...]: runs a program of the Windows build
# under 64-bit Wine in the prefix PREFIX, with PROGRAM's exit status, or 125
# and a message when the Wine session could not be had before it ran.
# wine_run.sh --stop PREFIX: ends the prefix's wineserver.
# The prefix is made on first use, under a lock so that parallel test jobs do
# not race wineboot. Its wineserver stays up for a minute after the last
# program ends (or until --stop), so each later start costs a process, not a
# Wine session, and a test run leaves no server behind for long.
set -euo pipefail

# Wine takes only an absolute prefix.
if [ "${1:-}" = --stop ]; then
  [ -d "$2" ] || exit 0
  WINEPREFIX=$(realpath "$2") wineserver -k 2>/dev/null || true
  exit 0
fi
[ $# -ge 2 ] || { echo "usage: wine_run.sh PREFIX PROGRAM [ARG...]" >&2; exit 2; }
prefix=$(realpath -m "$1"); shift

# A step of this script that fails before the program runs ends it with 125,
# as env and nohup end when they cannot run a command, and says which step
# it was: a bare 1 (wineboot's, say) would pass for the program's own status
# with nothing on either stream.
failed() {
  echo "wine_run.sh: $1 ended with $2 before $program ran" >&2
  exit 125
}
program=$1
trap 'failed "the step at line $LINENO" $?' ERR

# The Debian launcher `wine` warns on every start when wine32 is missing;
# the 64-bit loader itself does not.
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX=$prefix WINEDEBUG=-all
# No Mono or Gecko installer dialogs, and no window of any kind.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# The server and the session's services (started by wineboot, for the first
# program of a new server) outlive this run, so they get none of its
# descriptors: neither the lock's (they would hold the lock for as long as
# they live) nor the standard ones (ctest would wait for them to close). The
# server needs the prefix's directory to exist.
mkdir -p "$prefix"
{
  flock 9
  # Fails, and changes nothing, when the prefix's server is already up.
  if wineserver -p60 9>&- </dev/null >/dev/null 2>&1; then
    [ -f "$prefix/system.reg" ] && boot=() || boot=(--init)
    "$wine" wineboot "${boot[@]}" 9>&- </dev/null >"$prefix.log" 2>&1 ||
      { status=$?; cat "$prefix.log" >&2; failed "wineboot in $prefix" $status; }
    # Of fifteen test programs let in at once beside a new prefix's boot,
    # one now and then ended with 1 and said nothing. One program run while
    # the others still wait lets the new session settle before they start;
    # what it ends with is not theirs.
    "$wine" cmd /c exit 0 9>&- </dev/null >>"$prefix.log" 2>&1 || true
  fi
} 9>"$prefix.lock"

exec "$wine" "$@"
