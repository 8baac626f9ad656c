#!/usr/bin/env bash
# Fails when an include names a part of the tree that the including part does
# not link, when sysio's internals or host folders are included from outside
# sysio/ or from one of sysio's public headers, when the product includes a
# test facility, or when a host header appears outside sysio/.
#
# A file belongs to a part: sysio/testing/ holds sysio's test facilities, the
# rest of sysio/ is sysio (its public headers at sysio/*.h, its internals
# under internal/, the hosts under posix/ and windows/), and every other part
# is its top folder. The product is what the programs are built from: sysio,
# datafiles, filestreams, bulletin and cli. Tests are a part of their own,
# FOLDER-tests: *_test.cpp, *_test_fixture.h, and in the product's folders
# any fixture (*_fixture.h).
#
# Outside sysio/, an angle include is a standard C++ header (no extension) or
# one of the libraries the project builds with; a host header (<unistd.h>,
# <sys/stat.h>, <windows.h>) there would put a second platform layer beside
# sysio.
#
#   scripts/check_layers.sh [ROOT]   checks the tree at ROOT (the project's)
#   scripts/check_layers.sh --table  prints the table below: a part, a tab and
#                                    a part it links, a pair to a line
#   scripts/check_layers.sh --parts  prints, for each path read, the path, a
#                                    tab and its part
set -euo pipefail

# What each part links, itself among them: the parts its includes may name.
# bulletin and filestreams are siblings over datafiles, and cli is over both.
# check_layers_test.sh holds this table against the build's own links.
declare -A links=(
  [sysio]="sysio"
  [datafiles]="sysio datafiles"
  [filestreams]="sysio datafiles filestreams"
  [bulletin]="sysio datafiles bulletin"
  [cli]="sysio datafiles filestreams bulletin cli"
  [sysio/testing]="sysio sysio/testing"
  [testsupport]="sysio sysio/testing datafiles bulletin testsupport"
  [tools]="sysio datafiles testsupport tools"
  [bench]="sysio sysio/testing datafiles filestreams bulletin testsupport bench"
  [fuzz]="sysio datafiles filestreams bulletin testsupport fuzz"
  [soak]="sysio sysio/testing datafiles bulletin testsupport soak"
  [interop]="sysio sysio/testing datafiles testsupport soak interop"
  [sysio-tests]="sysio sysio/testing testsupport sysio-tests"
  [datafiles-tests]="sysio sysio/testing datafiles testsupport datafiles-tests"
  [filestreams-tests]="sysio sysio/testing datafiles filestreams testsupport filestreams-tests"
  [bulletin-tests]="sysio sysio/testing datafiles bulletin testsupport bulletin-tests"
  [cli-tests]="sysio sysio/testing datafiles filestreams bulletin cli testsupport cli-tests"
  [testsupport-tests]="sysio sysio/testing datafiles testsupport testsupport-tests"
  [tools-tests]="sysio sysio/testing datafiles testsupport tools-tests"
  [interop-tests]="sysio sysio/testing datafiles testsupport soak interop interop-tests"
)
product=" sysio datafiles filestreams bulletin cli "
facilities=" sysio/testing testsupport "

# part_of PATH: sets part to the part of the tree a path from its top is in.
part_of() {
  part=${1%%/*}
  case ${1##*/} in
    *_test.cpp | *_test_fixture.h) part+=-tests ;;
    *_fixture.h) if [[ $product == *" $part "* ]]; then part+=-tests; fi ;;
    *) if [[ $1 == sysio/testing/* ]]; then part=sysio/testing; fi ;;
  esac
}

case ${1-} in
  --table)
    for p in "${!links[@]}"; do
      for q in ${links[$p]}; do printf '%s\t%s\n' "$p" "$q"; done
    done | LC_ALL=C sort
    exit 0
    ;;
  --parts)
    while IFS= read -r path; do
      part_of "$path"
      printf '%s\t%s\n' "$path" "$part"
    done
    exit 0
    ;;
esac

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

libraries='^(gtest|gmock|benchmark|nlohmann|CLI)/'
found=0
# breach FILE LINE WHY INCLUDE
breach() {
  echo "$1:$2: $3: $4"
  found=1
}

# check_quoted FILE LINE INCLUDE INCLUDED OWN: an include of the tree's own,
# INCLUDED spelled from the top of the tree, in a file of part OWN.
check_quoted() {
  local file=$1 number=$2 include=$3 included=$4 own=$5
  if [[ $included != */* || -z ${links[${included%%/*}]+x} ]]; then
    breach "$file" "$number" "not spelled from the top of the tree" "$include"
    return
  fi
  # A public header of sysio would hand what it includes to every layer above.
  if [[ $file =~ ^sysio/[^/]+\.h$ && $file != *_fixture.h ]]; then
    case $included in
      sysio/internal/* | sysio/posix/* | sysio/windows/*)
        breach "$file" "$number" "a public header of sysio hands ${included%/*}/ to every layer above" "$include"
        return
        ;;
    esac
  fi
  if [[ $file != sysio/* ]]; then
    case $included in
      sysio/internal/*)
        breach "$file" "$number" "sysio/internal/ is sysio's own; nothing outside sysio/ includes it" "$include"
        return
        ;;
      sysio/posix/* | sysio/windows/* | sysio/testing/posix/* | sysio/testing/windows/*)
        breach "$file" "$number" "${included%/*}/ is a host folder; nothing outside sysio/ includes it" "$include"
        return
        ;;
    esac
  fi
  part_of "$included"
  [[ " ${links[$own]} " == *" $part "* ]] && return
  if [[ $product == *" $own "* && ($facilities == *" $part "* || $part == *-tests) ]]; then
    breach "$file" "$number" "$own is product code and $part is for the tests, built only with them" "$include"
  else
    breach "$file" "$number" "$own does not link $part (it links ${links[$own]})" "$include"
  fi
}

files=()
while IFS= read -r -d '' file; do
  part_of "$file"
  if [[ -n ${links[$part]+x} ]]; then
    files+=("$file")
  else
    breach "$file" 1 "no part $part in the table of scripts/check_layers.sh" "give it the parts it links"
  fi
done < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -type f -printf '%P\0' | LC_ALL=C sort -z)

# One grep for the whole tree: FILE:LINE:#include ...
while IFS= read -r line; do
  file=${line%%:*}
  line=${line#*:}
  number=${line%%:*}
  include=${line#*:}
  part_of "$file"
  if [[ $include =~ ^#include\ \"([^\"]+)\" ]]; then
    check_quoted "$file" "$number" "$include" "${BASH_REMATCH[1]}" "$part"
  elif [[ $include =~ ^#include\ \<([^>]+)\> && $file != sysio/* ]]; then
    header=${BASH_REMATCH[1]}
    if [[ $header == *.* || $header == */* ]] && ! [[ $header =~ $libraries ]]; then
      breach "$file" "$number" "a host header outside sysio/" "$include"
    fi
  fi
done < <(((${#files[@]})) && printf '%s\0' "${files[@]}" | xargs -0 grep -Hn '^[[:space:]]*#[[:space:]]*include' |
  sed 's/^\([^:]*:[0-9]*\):[[:space:]]*#[[:space:]]*include[[:space:]]*/\1:#include /')

if ((found)); then
  echo "check_layers: includes that break the layers (see above)" >&2
  exit 1
fi
echo "check_layers: every include keeps to its layer"
