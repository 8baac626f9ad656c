#!/usr/bin/env bash
# Fails when an include points up a layer, or when a host header appears
# outside sysio/. The layers, from the bottom:
#
#   sysio < datafiles < filestreams < bulletin < cli
#
# A file may include its own layer and those below it. Outside sysio/, an
# angle include is a standard C++ header (no extension) or one of the
# libraries the project builds with; a host header (<unistd.h>, <sys/stat.h>,
# <windows.h>) there would put a second platform layer beside sysio.
#
#   scripts/check_layers.sh [ROOT]     (ROOT defaults to the project's)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

declare -A rank=([sysio]=0 [datafiles]=1 [filestreams]=2 [bulletin]=3 [cli]=4)
libraries='^(gtest|gmock|benchmark|nlohmann|CLI)/'
found=0

while IFS= read -r -d '' file; do
  layer=${file%%/*}
  while IFS= read -r line; do
    number=${line%%:*}
    include=${line#*:}
    if [[ $include =~ ^#include\ \"([a-z_]+)/ ]]; then
      target=${BASH_REMATCH[1]}
      own=${rank[$layer]-}
      up=${rank[$target]-}
      if [[ -n $own && -n $up ]] && ((up > own)); then
        echo "$file:$number: $layer includes $target, a layer above it: $include"
        found=1
      fi
    elif [[ $include =~ ^#include\ \<([^>]+)\> && $layer != sysio ]]; then
      header=${BASH_REMATCH[1]}
      if [[ $header == *.* || $header == */* ]] && ! [[ $header =~ $libraries ]]; then
        echo "$file:$number: a host header outside sysio/: $include"
        found=1
      fi
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" | sed 's/:[[:space:]]*#[[:space:]]*include[[:space:]]*/:#include /')
done < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -type f -printf '%P\0' | sort -z)

if ((found)); then
  echo "check_layers: includes that break the layers (see above)" >&2
  exit 1
fi
echo "check_layers: every include keeps to its layer"
