#!/usr/bin/env bash
# Fails, naming each file, when a C++ file of the tree differs from what
# clang-format makes of it under .clang-format; `make format` mends them.
#   scripts/check_format.sh [ROOT]     (ROOT defaults to the project's)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
found=0
while IFS= read -r -d '' file; do
  if ! clang-format --style=file "$file" | cmp -s - "$file"; then
    echo "$file: not in the project's format"
    found=1
  fi
done < <(git ls-files -z '*.cpp' '*.h')
if ((found)); then
  echo "check_format: run make format (see above)" >&2
  exit 1
fi
echo "check_format: every C++ file is in the project's format"
