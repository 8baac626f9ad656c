#!/usr/bin/env bash
# windows_dist_test.sh BUILD_DIR MAKE_SAMPLE_SYSTEM: builds the Windows zip from the Windows
# build in BUILD_DIR into a directory of its own and checks what a sysop
# gets: README.txt begins with the Windows quick start, every file the quick
# start names is in the zip, every text has CR LF line ends, and the quick
# start's first run, as README.txt shows it, works under Wine with the zip's
# own programs and its sample TARVELIN.CFG on a sample system in C:\BBS.
set -euo pipefail
build=$(cd "$1" && pwd)
make_sample_system=$2
source=$(cd "$(dirname "$0")/.." && pwd)
prefix=$build/wineprefix
work=$(mktemp -d)
bbs=$prefix/drive_c/BBS
trap 'rm -rf "$work" "$bbs"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

zip=$("$source/scripts/windows_dist.sh" "$build" "$work" | tail -n 1)
mkdir "$work/unzipped"
(cd "$work/unzipped" && cmake -E tar xf "$zip")
dist=$(echo "$work"/unzipped/*)
readme=$dist/README.txt
[[ -f $readme ]] || fail "the zip holds no README.txt"
[[ -f $dist/TARVELIN.CFG ]] || fail "the zip holds no TARVELIN.CFG"

# README.txt begins with the quick start, whose text runs to the next
# underlined heading.
[[ $(head -n 1 "$readme") == $'Quick start on Windows\r' ]] ||
  fail "README.txt begins with '$(head -n 1 "$readme" | tr -d '\r')', not the Windows quick start"
quick=$(tr -d '\r' <"$readme" | awk 'NR > 2 && /^[-=]+$/ { exit } { print }' | head -n -1)
for named in $(grep -oE '[A-Za-z0-9_.-]+\.(exe|xml|CFG)' <<<"$quick" | sort -u); do
  [[ -f $dist/$named ]] || fail "the quick start names $named, which the zip does not hold"
done

# CR LF throughout: a line without its CR, or a CR without its LF.
for file in "$dist"/*.txt "$dist"/*.CFG "$dist"/*.xml; do
  case $file in
    *.xml) text=$(iconv -f UTF-16 -t UTF-8 "$file") ;;
    *) text=$(cat "$file") ;;
  esac
  if grep -q $'[^\r]$\|^$' <<<"$text" || [[ $(tr -cd '\r' <<<"$text" | wc -c) -ne $(wc -l <<<"$text") ]]; then
    fail "$(basename "$file") does not end every line with CR LF"
  fi
done

# The first run: the quick start's first block of commands. It begins with
# its cd, and each command after it must succeed; each runs as a Command
# Prompt line of its own after that cd (Wine's cmd goes on past a failed
# program in an && list), from elsewhere, so that the cd is what leads there.
commands=$(awk '/^       [^ ]/ { sub(/^ +/, ""); print; seen = 1; next } seen { exit }' <<<"$quick")
cd_line=$(head -n 1 <<<"$commands")
[[ $cd_line == "cd /d C:\\BBS" ]] || fail "the quick start's first run does not begin with cd /d C:\\BBS: $cd_line"
rm -rf "$bbs"
"$source/scripts/wine_run.sh" "$prefix" "$make_sample_system" 'C:\BBS'
cp "$dist/tarvelin.exe" "$dist/bbsdata.exe" "$dist/TARVELIN.CFG" "$bbs/"
shown=
while IFS= read -r command; do
  set +e
  out=$(cd "$work" && "$source/scripts/wine_run.sh" "$prefix" cmd /c "$cd_line && $command" 2>"$work/err" </dev/null)
  status=$?
  set -e
  [[ $status -eq 0 ]] || fail "the first run's '$command' ended with status $status: $out $(cat "$work/err")"
  shown+=$out
done < <(tail -n +2 <<<"$commands")
bulletin=$(cat "$bbs/ONLINE.TXT" 2>/dev/null) || fail "the first run wrote no C:\\BBS\\ONLINE.TXT: $shown"
[[ $bulletin == *"@X0AJohn Smith"* && $bulletin == *"@PAUSE@" ]] ||
  fail "the first run's bulletin does not list the sample's callers: $bulletin"
grep -q "John Smith" <<<"$shown" || fail "the first run showed no bulletin: $shown"
echo "windows_dist_test: $(basename "$zip") holds the quick start, and its first run works"
