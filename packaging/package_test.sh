#!/usr/bin/env bash
# Builds the Debian package of this build tree and checks it: its control
# fields, that it holds exactly the files `cmake --install` stages, its
# copyright file and changelog, that the staged programs run (bbsdata
# --version, tarvelin on a generated system, the bash completion loads, both
# manual pages render without warnings when man is installed), that the
# README's install steps ask for sudo only when not run as root, and, where
# lintian is installed, that lintian finds no error, no warning and no
# informational tag; its pedantic and experimental ones are printed.
# A build made without the hardening on purpose (a sanitized or a debug build)
# says so with `unhardened`: lintian's hardening tags are then expected.
#   package_test.sh BUILD_DIR MAKE_SAMPLE_SYSTEM SOURCE_DIR hardened|unhardened
set -uo pipefail
build=$1 make_sample_system=$2 source=$3 hardening=$4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack -G DEB"
  exit 1
fi
debs=("$work"/pkg/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "FAIL: cpack made no single .deb: ${debs[*]}"; exit 1; }
deb=${debs[0]}

# Control fields --------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == tarvelin ]] || fail "Package: $(field Package)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] || fail "Architecture: $(field Architecture)"
description=$(field Description)
[[ $(head -n1 <<<"$description") == *bulletin* && $(wc -l <<<"$description") -gt 1 ]] ||
  fail "Description needs a summary and a long text: $description"
depends=$(field Depends)
names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
for library in libc6 libstdc++6; do
  grep -qxF "$library" <<<"$names" || fail "Depends lacks $library: $depends"
done
dpkg-deb -I "$deb" >/dev/null || fail "dpkg-deb -I cannot read the package"

# Contents: exactly what the install stages, the programs executable --------
DESTDIR="$work/root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install"; }
staged=$(cd "$work/root" && find . -type f | sort)
listing=$(dpkg-deb -c "$deb")
packed=$(awk '$1 !~ /^d/ {print $6}' <<<"$listing" | sort)
[[ $packed == "$staged" ]] || fail "the package and the install differ: $(diff <(echo "$packed") <(echo "$staged"))"
expected=(
  ./usr/bin/bbsdata
  ./usr/bin/tarvelin
  ./usr/share/bash-completion/completions/bbsdata
  ./usr/share/doc/tarvelin/README.md
  ./usr/share/doc/tarvelin/changelog.gz
  ./usr/share/doc/tarvelin/copyright
  ./usr/share/doc/tarvelin/examples/tarvelin.crontab
  ./usr/share/doc/tarvelin/examples/tarvelin-page-follow.service
  ./usr/share/doc/tarvelin/examples/tarvelin-page.service
  ./usr/share/doc/tarvelin/examples/tarvelin-watch.service
  ./usr/share/doc/tarvelin/examples/tarvelin.service
  ./usr/share/doc/tarvelin/examples/tarvelin.timer
  ./usr/share/doc/tarvelin/examples/send-notice.sh
)
for f in "${expected[@]}"; do grep -qxF "$f" <<<"$packed" || fail "the package lacks $f"; done
for page in tarvelin bbsdata; do
  grep -qE "^\./usr/share/man/man1/$page\.1(\.gz)?$" <<<"$packed" || fail "the package lacks the page $page(1)"
done
for program in tarvelin bbsdata; do
  grep -qE "^-rwxr-xr-x .* \./usr/bin/$program$" <<<"$listing" || fail "usr/bin/$program is not executable"
done

# The examples name the programs where the package puts them.
examples="$work/root/usr/share/doc/tarvelin/examples"
for unit in "$examples"/*.service; do
  starts=$(sed -n 's/^ExecStart=//p' "$unit")
  [[ -n $starts ]] && ! grep -vqE '^/usr/bin/(tarvelin|bbsdata)( |$)' <<<"$starts" ||
    fail "$(basename "$unit") does not run the packaged programs in /usr/bin: $starts"
done
grep -q ' /usr/bin/tarvelin$' "$examples/tarvelin.crontab" 2>/dev/null ||
  fail "the packaged crontab does not run /usr/bin/tarvelin"

# The copyright file and the changelog -----------------------------------------
doc="$work/root/usr/share/doc/tarvelin"
copyright="$doc/copyright"
if [[ ! -f $copyright ]]; then
  fail "the package has no usr/share/doc/tarvelin/copyright"
else
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" ||
    fail "the copyright file is not in the machine-readable format"
  holder=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
  [[ -n $holder ]] && grep -qxF "Copyright: $holder" "$copyright" ||
    fail "the copyright file does not name '$holder' as LICENSE does"
  grep -qx 'License: Expat' "$copyright" || fail "the copyright file does not give the MIT (Expat) licence"
  # The licence text, its continuation lines unfolded, is LICENSE's from the
  # line after the copyright on.
  given=$(sed -n '/^License: /,$ { /^License: /d; s/^ //; s/^\.$//; p }' "$copyright")
  expected=$(sed -n '/^Copyright (c) /,$ p' "$source/LICENSE" | sed '1,2d')
  [[ $given == "$expected" ]] || fail "the copyright file's licence differs from LICENSE: $(diff <(echo "$given") <(echo "$expected"))"
fi
if [[ ! -f $doc/changelog.gz ]]; then
  fail "the package has no usr/share/doc/tarvelin/changelog.gz"
else
  zcat "$doc/changelog.gz" >"$work/changelog"
  top=$(dpkg-parsechangelog -l "$work/changelog" -S Version 2>&1)
  [[ $top == "$(field Version)" ]] || fail "the changelog's newest version is '$top', the package's $(field Version)"
fi
[[ -f $doc/README.md ]] || fail "the package does not carry the README"
readme_named=$(zcat -f "$work"/root/usr/share/man/man1/tarvelin.1* | grep -o '/usr/share/doc/tarvelin/README[.a-z]*' | sort -u)
[[ -n $readme_named ]] || fail "tarvelin(1) names no installed README"
for path in $readme_named; do
  [[ -f $work/root$path ]] || fail "tarvelin(1) refers to $path, which the package does not carry"
done

# The staged programs run ------------------------------------------------------
bin="$work/root/usr/bin"
version=$("$bin/bbsdata" --version) || fail "bbsdata --version exited $?"
[[ $version == "bbsdata $(field Version)" ]] || fail "bbsdata --version says '$version', the package $(field Version)"
system="$work/bbs"
"$make_sample_system" "$system" >/dev/null || fail "make_sample_system"
(cd "$system" && "$bin/tarvelin") || fail "the staged tarvelin exited $?"
[[ $(tail -c 7 "$system/ONLINE.TXT" 2>/dev/null) == "@PAUSE@" ]] || fail "the staged tarvelin wrote no bulletin"
"$bin/bbsdata" --system "$system" whoson | grep -q "John Smith" || fail "the staged bbsdata whoson"
completion="$work/root/usr/share/bash-completion/completions/bbsdata"
bash -c "source '$completion' && complete -p bbsdata" >/dev/null 2>&1 || fail "the staged completion does not load"

if ! command -v man >/dev/null 2>&1; then
  echo "SKIP: man is not installed; the manual pages were not rendered"
else
  for page in "$work"/root/usr/share/man/man1/*; do
    text=$(MANWIDTH=80 man --warnings -l "$page" 2>"$work/man.err")
    [[ -s $work/man.err ]] && fail "man -l $page warns: $(cat "$work/man.err")"
    [[ $text == *NAME* && $text == *"SEE ALSO"* ]] || fail "man -l $page renders no page"
  done
  zcat -f "$work"/root/usr/share/man/man1/bbsdata.1* | grep -q '^\.BR tarvelin (1)' ||
    fail "bbsdata(1) does not name tarvelin(1)"
fi

# The README's install steps work as root, who may have no sudo, and as a
# user with sudo: the steps that need root run through $as_root, which is
# empty for root and sudo for anyone else.
readme="$source/README.md"
steps=$(sed -n '/^## Installing/,/^## / { /^    /p }' "$readme" | sed 's/^    //; s/  *#.*$//')
as_root_line=$(grep '^as_root=' <<<"$steps")
[[ -n $as_root_line ]] || fail "the README's install steps set no as_root"
grep -qE '^sudo ' <<<"$steps" && fail "a README install step needs sudo: $(grep -E '^sudo ' <<<"$steps")"
for step in 'cmake --install' 'apt install'; do
  grep -qE "^\\\$as_root $step " <<<"$steps" || fail "the README does not run '$step' through \$as_root"
done
as_root_for() { "$@" sh -c "$as_root_line; printf '%s' \"\$as_root\"" 2>&1; }
if [[ $(id -u) -eq 0 ]]; then
  [[ -z $(as_root_for env) ]] || fail "as root, the README's steps ask for '$(as_root_for env)'"
  if command -v setpriv >/dev/null 2>&1; then
    said=$(as_root_for setpriv --reuid=65534 --regid=65534 --clear-groups)
    [[ $said == sudo ]] || fail "as a user, the README's steps ask for '$said', not sudo"
  fi
else
  [[ $(as_root_for env) == sudo ]] || fail "as a user, the README's steps ask for '$(as_root_for env)', not sudo"
fi

# lintian ----------------------------------------------------------------------
if ! command -v lintian >/dev/null 2>&1; then
  echo "SKIP: lintian is not installed; the package was not checked against Debian's policy"
else
  lintian --display-info --pedantic --display-experimental --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>"$work/lintian.err"
  # No informational tag remains either: the hardening and the stripping
  # show up there when they are lost.
  expected='^[PX]: '
  [[ $hardening == unhardened ]] && expected='^([PX]: |I: tarvelin: hardening-)'
  grep -vE "$expected" "$work/lintian.log" | grep -E '^[EWI]: ' | while IFS= read -r tag; do echo "FAIL: lintian: $tag"; done
  grep -vE "$expected" "$work/lintian.log" | grep -qE '^[EWI]: ' && failures=$((failures + 1))
  grep -E "$expected" "$work/lintian.log" | sed 's/^/lintian says: /'
  # lintian that stops on its own fault reports nothing and must not pass.
  grep -vE '^(N: |$)' "$work/lintian.err" | grep -vi 'root privileges' | grep -q . &&
    fail "lintian: $(cat "$work/lintian.err")"
fi

if [[ $failures -gt 0 ]]; then exit 1; fi
echo "package: $(basename "$deb") checks out"
