#!/usr/bin/env bash
# Installs what the build needs from Debian's packages, and only what is missing,
# so `make demo` and `make test` work on a fresh machine.
#   scripts/setup.sh            the build, the tests and the benchmarks
#   scripts/setup.sh fuzz       also clang and its libFuzzer runtime
#   scripts/setup.sh valgrind   also valgrind
#   scripts/setup.sh windows    also the mingw-w64 cross compiler, GoogleTest's
#                               sources for it, Wine to run the tests, and groff
#                               for the zip's text manual pages
#   scripts/setup.sh samba      also Samba's server and impacket's SMB2 client,
#                               for the test of the README's share block
set -euo pipefail

# dpkg-dev: dpkg-shlibdeps, which gives the Debian package its dependencies.
# chromium: the headless browser that renders the who's-online page in its test.
# lintian: Debian's checks of the package, which its test runs.
packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev
          dpkg-dev chromium lintian)
for extra in "$@"; do
  case "$extra" in
    fuzz) packages+=(clang libclang-rt-dev) ;;
    valgrind) packages+=(valgrind) ;;
    windows) packages+=(g++-mingw-w64-x86-64 googletest wine wine64 groff-base) ;;
    samba) packages+=(samba python3-impacket) ;;
    *) echo "setup: unknown group '$extra' (fuzz, valgrind, windows, samba)" >&2; exit 2 ;;
  esac
done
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
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
