#!/usr/bin/env bash
# Installs what a command needs from Debian's packages, and only what is
# missing, so that `make demo` and `make test` work on a fresh machine.
#   scripts/setup.sh demo       the two programs and the sample generator,
#                               all that `make demo` builds
#   scripts/setup.sh [tests]    also what the tests and the benchmarks use
#   scripts/setup.sh fuzz       also clang and its libFuzzer runtime
#   scripts/setup.sh valgrind   also valgrind
#   scripts/setup.sh windows    also the mingw-w64 cross compiler, GoogleTest's
#                               sources for it, Wine to run the tests, and groff
#                               for the zip's text manual pages
#   scripts/setup.sh format     also clang-format, for make format and its check
#   scripts/setup.sh tidy       also clang-tidy, for make tidy
#   scripts/setup.sh samba      also Samba's server and impacket's SMB2 client,
#                               for the test of the README's share block
#   scripts/setup.sh --list GROUP...   prints the packages, installs nothing
set -euo pipefail
list=
if [ "${1-}" = --list ]; then list=1; shift; fi

demo=(cmake ninja-build g++ libcli11-dev nlohmann-json3-dev)
# dpkg-dev: dpkg-shlibdeps, which gives the Debian package its dependencies.
# chromium: the headless browser that renders the who's-online page in its test.
# lintian: Debian's checks of the package, which its test runs.
# systemd, strace, libxml2-utils: systemd-analyze, which verifies and rates
# the example units, strace, which lists the system calls their filter must
# allow, and xmllint, which reads the example Windows tasks.
tests=(libgtest-dev libgmock-dev libbenchmark-dev dpkg-dev chromium lintian systemd strace libxml2-utils)
[ $# -eq 0 ] && set -- tests
hold_services=
packages=("${demo[@]}")
for group in "$@"; do
  case "$group" in
    demo) ;;
    tests) packages+=("${tests[@]}") ;;
    fuzz) packages+=(clang libclang-rt-dev) ;;
    valgrind) packages+=(valgrind) ;;
    format) packages+=(clang-format) ;;
    tidy) packages+=(clang-tidy) ;;
    windows) packages+=(g++-mingw-w64-x86-64 googletest wine wine64 groff-base) ;;
    samba) packages+=(samba python3-impacket); hold_services=1 ;;
    *) echo "setup: unknown group '$group' (demo, tests, fuzz, valgrind, format, tidy, windows, samba)" >&2; exit 2 ;;
  esac
done
if [ -n "$list" ]; then printf '%s\n' "${packages[@]}"; exit 0; fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}" >&2
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO=sudo; else
    echo "setup: run as root, or install: ${missing[*]}" >&2; exit 1
  fi
else SUDO=; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# Debian starts a server package's daemons as it installs them: Samba's would
# answer on every interface, while its test runs a private smbd on loopback
# alone. A policy that refuses every start keeps them down, where the machine
# has no policy of its own.
if [ -n "$hold_services" ] && [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod 755 /usr/sbin/policy-rc.d
  trap '$SUDO rm -f /usr/sbin/policy-rc.d' EXIT
fi
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
