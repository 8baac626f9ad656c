# The two commands of the README, and the ones the CI script uses.
JOBS ?= $(shell nproc)

.PHONY: setup build demo test build-asan test-asan clean

setup:
	@scripts/setup.sh

build: setup
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

demo: build
	@scripts/demo.sh build/default

test: build
	ctest --preset default -j $(JOBS)

build-asan: setup
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)

test-asan: build-asan
	ctest --preset asan -j $(JOBS)

clean:
	rm -rf build
