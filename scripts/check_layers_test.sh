#!/usr/bin/env bash
# The layer check passes on the tree as it stands, and fails, naming the file
# and line, on a copy of it with an upward include and a host header planted.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check="$root/scripts/check_layers.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$check" "$root" >/dev/null || fail "the tree as it stands breaks its layers"

copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
for d in sysio datafiles filestreams bulletin cli; do cp -r "$root/$d" "$copy/"; done
sed -i '0,/^#include "/s//#include "bulletin\/bulletin_writer.h"\n#include "/' "$copy/sysio/fault.cpp"
sed -i '0,/^#include </s//#include <unistd.h>\n#include </' "$copy/datafiles/record_file.cpp"

set +e
out=$("$check" "$copy" 2>&1)
status=$?
set -e
((status == 1)) || fail "planted includes passed (status $status): $out"
grep -qE '^sysio/fault\.cpp:[0-9]+: sysio includes bulletin, a layer above it' <<<"$out" ||
  fail "the upward include is not named: $out"
grep -qE '^datafiles/record_file\.cpp:[0-9]+: a host header outside sysio/: #include <unistd\.h>' <<<"$out" ||
  fail "the host header is not named: $out"
echo "layer check: passes on the tree, fails on planted includes"
