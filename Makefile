# The two commands of the README, and the ones the CI script uses.
JOBS ?= $(shell nproc)

.PHONY: setup build demo test build-asan test-asan test-valgrind build-fuzz fuzz soak clean \
        format format-check tidy \
        windows test-windows windows-dist test-interop test-samba

setup:
	@scripts/setup.sh tests

build: setup
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

# Only the three programs the demo runs, in a build without the tests and the
# benchmarks, so that it needs none of their packages.
demo:
	@scripts/setup.sh demo
	cmake --preset demo >/dev/null
	cmake --build --preset demo -j $(JOBS) --target tarvelin bbsdata make_sample_system
	@scripts/demo.sh build/demo

test: build
	ctest --preset default -j $(JOBS)

build-asan: setup
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)

test-asan: build-asan
	ctest --preset asan -j $(JOBS)

# Every test binary, the programs they start and the soak's short mode under
# valgrind's memcheck (see scripts/memcheck.sh); logs in build/valgrind/.
test-valgrind: build
	@scripts/setup.sh valgrind
	scripts/memcheck.sh build/default build/valgrind $(JOBS)

# libFuzzer targets (clang). FUZZ_SECONDS per target, FUZZ_JOBS at once; the
# corpus grows in build/fuzz/fuzz-corpus and failing inputs land in
# build/fuzz/fuzz-findings.
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 4
build-fuzz: setup
	@scripts/setup.sh fuzz
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)

fuzz: build-fuzz
	FUZZ_JOBS=$(FUZZ_JOBS) fuzz/run_fuzzers.sh build/fuzz $(FUZZ_SECONDS)

# The soak for SOAK_SECONDS (the figures of the README come from 600).
SOAK_SECONDS ?= 600
soak: build
	build/default/soak/soak --seconds $(SOAK_SECONDS)

# The Windows build with mingw-w64; its tests run under Wine in a prefix of
# the build directory, whose wineserver stays up for the run and is ended after
# it, whatever the tests' outcome.
WINE_PREFIX = build/windows/wineprefix
windows:
	@scripts/setup.sh windows
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)

test-windows: windows
	ctest --preset windows -j $(JOBS); status=$$?; \
	  scripts/wine_run.sh --stop $(WINE_PREFIX); exit $$status

# The Linux programs and the Windows ones under Wine at once on one system
# (interop/interop_test.cpp), in a prefix of their own: a Wine server that
# is ended (the Windows suite's stop) ends every program it runs with status
# 1 and nothing said, and the two must not end each other's.
INTEROP_PREFIX = build/windows/interop-prefix
test-interop: build windows
	build/default/interop/interop_test --prefix $(INTEROP_PREFIX) build/windows; status=$$?; \
	  scripts/wine_run.sh --stop $(INTEROP_PREFIX); exit $$status

# The README's Samba share block under Debian's smbd on 127.0.0.1, with
# impacket's SMB2/3 client as a node on another machine
# (interop/samba_test.py). As root, which smbd needs to serve a share.
test-samba: build
	@scripts/setup.sh samba
	/usr/bin/python3 interop/samba_test.py build/default README.md

# build/windows/tarvelin-VERSION-windows.zip: both programs, the sysop's
# README.txt, a sample TARVELIN.CFG, the manual pages as text and the tasks.
# Only the two programs are built for it.
windows-dist:
	@scripts/setup.sh windows
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS) --target tarvelin bbsdata
	scripts/windows_dist.sh build/windows

# Every C++ file in the style of .clang-format; format-check only reports.
format:
	@scripts/setup.sh format
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i --style=file

format-check:
	@scripts/setup.sh format
	scripts/check_format.sh

# clang-tidy with the checks of .clang-tidy over every C++ file the default
# build compiles (the Windows host's files and the fuzz targets are not among
# them), JOBS at once; any warning fails it. Only the configure is needed.
tidy: setup
	@scripts/setup.sh tidy
	cmake --preset default >/dev/null
	@sed -n 's/^ *"file": "\(.*\)",\{0,1\}$$/\1/p' build/default/compile_commands.json | sort -u | \
	  xargs -P $(JOBS) -n 1 clang-tidy -p build/default --quiet >build/default/tidy.log 2>&1; \
	  status=$$?; grep -v '^[0-9][0-9a-z ]* generated\.$$' build/default/tidy.log; \
	  if [ $$status -eq 0 ]; then echo "tidy: no warning"; else echo "tidy: see the warnings above" >&2; fi; \
	  exit $$status

clean:
	rm -rf build
