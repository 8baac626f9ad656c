#!/usr/bin/env bash
# windows_dist.sh BUILD_DIR [OUT_DIR]: writes OUT_DIR/tarvelin-VERSION-windows.zip
# (OUT_DIR defaults to BUILD_DIR) from the Windows build in BUILD_DIR:
# tarvelin.exe, bbsdata.exe, the sysop's README.txt, a sample TARVELIN.CFG,
# the two manual pages as text and the two example tasks, all text with CR LF
# line ends, as Notepad and TYPE show them. README.txt is the README's Windows
# quick start followed by the sections a Windows sysop needs. The programs
# are linked statically; a DLL of the compiler's runtime among their imports
# would not be beside them on the user's machine, so that stops the zip.
set -euo pipefail
build=$(cd "$1" && pwd)
out=$(cd "${2:-$1}" && pwd)
source=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(tarvelin VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
[ -n "$version" ] || { echo "windows_dist: no version in CMakeLists.txt" >&2; exit 1; }
name=tarvelin-$version-windows
stage=$out/dist/$name
rm -rf "$out/dist" && mkdir -p "$stage"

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
# The README's sections by their headings, each with its subsections, a
# section given once; headings become underlined lines and links their text.
readme_sections() {
  awk -v take="$1" '
    /^#+ / { n++; head[n] = $0; match($0, /^#+/); level[n] = RLENGTH; next }
    /^!\[/ { next }
    { body[n] = body[n] $0 "\n" }
    function underline(text, c,   s) { s = text; gsub(/./, c, s); return s }
    function show(i,   text) {
      text = substr(head[i], level[i] + 2)
      printf "%s\n%s\n%s", text, underline(text, level[i] < 3 ? "=" : "-"), body[i]
    }
    END {
      count = split(take, want, "|")
      for (w = 1; w <= count; w++) {
        for (i = 1; i <= n && head[i] != want[w]; i++) {}
        if (i > n) { print "windows_dist: README.md has no heading " want[w] > "/dev/stderr"; exit 1 }
        for (j = i; j <= n && (j == i || level[j] > level[i]); j++)
          if (!(head[j] in given)) { given[head[j]]; show(j) }
      }
    }' "$source/README.md" | sed -E 's/\[([^]]*)\]\([^)]*\)/\1/g'
}
readme_sections "### Quick start on Windows|## Running tarvelin|## Running on Windows|## bbsdata: the data files from the shell" |
  crlf >"$stage/README.txt"
crlf <"$source/packaging/windows/TARVELIN.CFG" >"$stage/TARVELIN.CFG"
# The Task Scheduler's tasks in UTF-16, as their declaration says and as
# schtasks /xml reads them.
for task in tarvelin-task tarvelin-watch-task; do
  crlf <"$source/examples/$task.xml" | iconv -f UTF-8 -t UTF-16 >"$stage/$task.xml"
done
for page in tarvelin bbsdata; do
  # Plain ASCII: no overstruck bold or underline, no escape sequences.
  groff -man -Tascii -P-cbou "$source/docs/$page.1" | crlf >"$stage/$page.txt"
done

(cd "$out/dist" && cmake -E tar cf "$out/$name.zip" --format=zip "$name")
echo "$out/$name.zip"
