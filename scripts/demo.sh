#!/usr/bin/env bash
# Builds a sample system in demo/, runs tarvelin there and shows the bulletin.
set -euo pipefail
build=${1:-build/demo}
root=$(cd "$(dirname "$0")/.." && pwd)
demo="$root/demo"
rm -rf "$demo"
"$root/$build/tools/make_sample_system" "$demo"
cd "$demo"
set +e
"$root/$build/bulletin/tarvelin"
status=$?
set -e
echo "tarvelin exited with status $status; demo/ONLINE.TXT holds:"
echo "----------------------------------------------------------------------------------"
# The file's line ends are CR CR LF, as the BBS expects; show them as plain lines.
tr -d '\r' < "$demo/ONLINE.TXT"
echo
echo "----------------------------------------------------------------------------------"
echo "Every bbsdata example of the README runs on demo/, e.g. (cd demo && ../$build/cli/bbsdata whoson)"
exit "$status"
