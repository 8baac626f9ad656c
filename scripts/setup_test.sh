#!/usr/bin/env bash
# Checks that the setup fits the command: the demo's group brings what the two
# programs and the sample generator need and nothing the tests alone use (no
# browser, no GoogleTest, no Google Benchmark), the tests' group adds those;
# and that the demo's build configures with none of the tests' packages.
#   setup_test.sh SOURCE_DIR
set -uo pipefail
source=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

demo=$("$source/scripts/setup.sh" --list demo) || fail "setup.sh --list demo exited $?"
tests=$("$source/scripts/setup.sh" --list tests) || fail "setup.sh --list tests exited $?"
[[ $("$source/scripts/setup.sh" --list) == "$tests" ]] || fail "setup.sh without a group is not the tests' setup"
for package in cmake ninja-build g++ libcli11-dev nlohmann-json3-dev; do
  grep -qxF "$package" <<<"$demo" || fail "the demo's setup lacks $package, which its build needs"
done
for package in chromium libgtest-dev libgmock-dev libbenchmark-dev lintian; do
  grep -qxF "$package" <<<"$demo" && fail "the demo's setup installs $package, which only the tests use"
  grep -qxF "$package" <<<"$tests" || fail "the tests' setup lacks $package"
done
missing=$(comm -23 <(sort <<<"$demo") <(sort <<<"$tests"))
[[ -z $missing ]] || fail "the tests' setup lacks what the demo's has: $missing"
"$source/scripts/setup.sh" --list nosuchgroup >/dev/null 2>&1 && fail "setup.sh takes an unknown group"

# The demo's preset, as if GoogleTest and Google Benchmark were not installed.
if ! cmake --preset demo -S "$source" -B "$work/demo" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
     -DCMAKE_DISABLE_FIND_PACKAGE_GMock=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/configure.log" 2>&1; then
  fail "the demo's build does not configure without the tests' packages: $(tail -n 20 "$work/configure.log")"
else
  targets=$(cmake --build "$work/demo" --target help 2>/dev/null)
  for target in tarvelin bbsdata make_sample_system; do
    grep -q "^$target:" <<<"$targets" || fail "the demo's build has no target $target"
  done
fi

if [[ $failures -gt 0 ]]; then exit 1; fi
echo "setup: the demo's group fits its build"
