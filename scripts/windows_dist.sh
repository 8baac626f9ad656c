#!/usr/bin/env bash
# windows_dist.sh BUILD_DIR: writes BUILD_DIR/tarvelin-VERSION-windows.zip from
# the Windows build in BUILD_DIR: tarvelin.exe, bbsdata.exe, README.txt, the
# two manual pages as text and the two example tasks, all text with CR LF
# line ends, as Notepad and TYPE show them. The programs are linked
# statically; a DLL of the compiler's runtime among their imports would not
# be beside them on the user's machine, so that stops the zip.
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(tarvelin VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
[ -n "$version" ] || { echo "windows_dist: no version in CMakeLists.txt" >&2; exit 1; }
name=tarvelin-$version-windows
stage=$build/dist/$name
rm -rf "$build/dist" && mkdir -p "$stage"

for program in bulletin/tarvelin.exe cli/bbsdata.exe; do
  [ -f "$build/$program" ] || { echo "windows_dist: $build/$program is not built" >&2; exit 1; }
  runtime=$(x86_64-w64-mingw32-objdump -p "$build/$program" |
            sed -n 's/^\s*DLL Name: //p' | grep -i '^lib' | paste -sd ' ' || true)
  if [ -n "$runtime" ]; then
    echo "windows_dist: $program needs $runtime beside it; link it -static" >&2; exit 1
  fi
  x86_64-w64-mingw32-strip -o "$stage/$(basename "$program")" "$build/$program"
done

crlf() { sed 's/\r$//; s/$/\r/'; }
crlf <"$source/README.md" >"$stage/README.txt"
# The Task Scheduler's tasks in UTF-16, as their declaration says and as
# schtasks /xml reads them.
for task in tarvelin-task tarvelin-watch-task; do
  crlf <"$source/examples/$task.xml" | iconv -f UTF-8 -t UTF-16 >"$stage/$task.xml"
done
for page in tarvelin bbsdata; do
  # Plain ASCII: no overstruck bold or underline, no escape sequences.
  groff -man -Tascii -P-cbou "$source/docs/$page.1" | crlf >"$stage/$page.txt"
done

(cd "$build/dist" && cmake -E tar cf "$build/$name.zip" --format=zip "$name")
echo "$build/$name.zip"
