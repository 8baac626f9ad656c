#!/usr/bin/env bash
# The layer check passes on the tree as it stands; its table of what each part
# links is the one the build has; and on a copy of the tree with breaches
# planted it fails, naming each breach's file, line and reason, and nothing
# else.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check="$root/scripts/check_layers.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$check" "$root" >"$work/tree.out" || fail "the tree as it stands breaks its layers: $(cat "$work/tree.out")"

# The build's links: the tree configured with every optional part, CMake
# writing what each of its targets compiles and links.
cmake -S "$root" -B "$work/build" -G Ninja -DTARVELIN_TESTS=ON -DTARVELIN_BENCH=ON -DTARVELIN_FUZZ=ON \
  -DCMAKE_PROJECT_TOP_LEVEL_INCLUDES="$root/scripts/check_layers_links.cmake" \
  -DLAYER_LINKS="$work/links" >"$work/configure.log" 2>&1 ||
  fail "the tree does not configure: $(tail -20 "$work/configure.log")"
awk '$1 == "source" { print $2 }' "$work/links" | "$check" --parts >"$work/parts"
# A file may include the parts of every file that a target compiling it links.
awk -F'\t' 'FNR == NR { part[$1] = $2; next }
  { split($0, fact, " ") }
  fact[1] == "source" { compiles[fact[3]] = compiles[fact[3]] " " fact[2] }
  fact[1] == "link" { links[fact[2]] = links[fact[2]] " " fact[3] }
  END {
    for (target in compiles) {
      n = split(compiles[target], own, " ")
      m = split(links[target], linked, " ")
      for (j = 1; j <= m; j++) {
        k = split(compiles[linked[j]], theirs, " ")
        for (i = 1; i <= n; i++)
          for (l = 1; l <= k; l++) pair[part[own[i]] "\t" part[theirs[l]]] = 1
      }
    }
    for (p in pair) print p
  }' "$work/parts" "$work/links" | LC_ALL=C sort >"$work/build_table"
"$check" --table >"$work/check_table"
diff "$work/check_table" "$work/build_table" >"$work/table.diff" ||
  fail "the table of scripts/check_layers.sh is not the build's (< the table alone, > the build alone):
$(cat "$work/table.diff")"

copy="$work/tree"
mkdir "$copy"
find "$root" -mindepth 1 -maxdepth 1 ! -name build ! -name .git -exec cp -r {} "$copy/" \;

# FILE | INCLUDE planted before its first include | the reason the check gives.
# Each file takes one breach, so that each line number is known.
plants=(
  'bulletin/main.cpp|#include "sysio/posix/host_call.h"|sysio/posix/ is a host folder; nothing outside sysio/ includes it'
  'fuzz/seeds.cpp|#include "sysio/windows/host_call.h"|sysio/windows/ is a host folder; nothing outside sysio/ includes it'
  'soak/soak.cpp|#include "sysio/testing/posix/child_process.cpp"|sysio/testing/posix/ is a host folder; nothing outside sysio/ includes it'
  'sysio/stream.h|#include "sysio/internal/stream_core.h"|a public header of sysio hands sysio/internal/ to every layer above'
  'sysio/lock.h|#include "sysio/posix/host_call.h"|a public header of sysio hands sysio/posix/ to every layer above'
  'cli/copy_command.cpp|#include "sysio/internal/stream_core.h"|sysio/internal/ is sysio'"'"'s own; nothing outside sysio/ includes it'
  'cli/index_rebuild.cpp|#include "../sysio/internal/text_mode.h"|not spelled from the top of the tree'
  'datafiles/record_file.cpp|#include "sysio/testing/child_process.h"|datafiles is product code and sysio/testing is for the tests, built only with them'
  'filestreams/text_reader.cpp|#include "testsupport/temp_dir.h"|filestreams is product code and testsupport is for the tests, built only with them'
  'cli/main.cpp|#include "cli/end_to_end_fixture.h"|cli is product code and cli-tests is for the tests, built only with them'
  'sysio/stream.cpp|#include "sysio/testing/stream_closer.h"|sysio is product code and sysio/testing is for the tests, built only with them'
  'bulletin/online_walk.cpp|#include "filestreams/text_reader.h"|bulletin does not link filestreams'
  'filestreams/copy_file.cpp|#include "bulletin/configuration.h"|filestreams does not link bulletin'
  'sysio/fault.cpp|#include "bulletin/bulletin_writer.h"|sysio does not link bulletin'
  'datafiles/shared_open.cpp|#include "cli/text_table.h"|datafiles does not link cli'
  'tools/make_sample_system.cpp|#include "sysio/testing/test_files.h"|tools does not link sysio/testing'
  'fuzz/fuzz_system.cpp|#include "sysio/testing/child_process.h"|fuzz does not link sysio/testing'
  'testsupport/temp_dir.cpp|#include "filestreams/copy_file.h"|testsupport does not link filestreams'
  'datafiles/record_walk.cpp|#include <unistd.h>|a host header outside sysio/'
)
expected=()
for plant in "${plants[@]}"; do
  IFS='|' read -r file include reason <<<"$plant"
  [[ -f $copy/$file ]] || fail "no $file to plant a breach in"
  number=$(grep -n -m1 '^#include' "$copy/$file" | cut -d: -f1)
  sed -i "${number}i $include" "$copy/$file"
  expected+=("$file:$number: $reason|: $include")
done

set +e
"$check" "$copy" >"$work/planted.out" 2>&1
status=$?
set -e
((status == 1)) || fail "planted breaches passed (status $status): $(cat "$work/planted.out")"
for line in "${expected[@]}"; do
  start=${line%%|*}
  end=${line#*|}
  awk -v start="$start" -v end="$end" 'index($0, start) == 1 && substr($0, length($0) - length(end) + 1) == end { found = 1 }
    END { exit !found }' "$work/planted.out" ||
    fail "not named as \"$start...$end\": $(cat "$work/planted.out")"
done
named=$(grep -c '^[^ ]*:[0-9]*: ' "$work/planted.out")
((named == ${#plants[@]})) || fail "more named than was planted: $(cat "$work/planted.out")"
echo "layer check: passes on the tree, its table is the build's, fails on each planted breach"
