# Front door: each target installs what it is missing, configures, builds and runs.
# CI (CI=true) builds with warnings as errors.

BUILD_PACKAGES   := cmake ninja-build g++ libgcrypt20-dev libgtest-dev gdb libseccomp-dev strace
BENCH_PACKAGES   := libbenchmark-dev libsodium-dev hyperfine
FUZZ_PACKAGES    := clang-19 libclang-rt-19-dev
MEMCHECK_PACKAGES := valgrind
WINDOWS_PACKAGES := cmake ninja-build mingw-w64 libgcrypt-mingw-w64-dev libgtest-dev googletest
WINE_PACKAGES    := wine wine64
HARDENING_PACKAGES := devscripts binutils binutils-mingw-w64-x86-64

STRICT := $(if $(CI),-DSTRICT_WARNINGS=ON,)
FUZZ_SECONDS ?= 60

.PHONY: all deps build test demo bench sanitize memcheck fuzz windows test-windows check-hardening clean

all: build

deps:
	@scripts/ensure-packages $(BUILD_PACKAGES)

build: deps
	@cmake --preset release $(STRICT) >/dev/null
	@cmake --build --preset release

test: build
	@ctest --preset release

demo: build
	@scripts/demo build/release build/demo

bench: deps
	@scripts/ensure-packages $(BENCH_PACKAGES)
	@cmake --preset bench $(STRICT) >/dev/null
	@cmake --build --preset bench
	@scripts/bench build/bench

sanitize: deps
	@cmake --preset sanitize $(STRICT) >/dev/null
	@cmake --build --preset sanitize
	@ctest --preset sanitize

# The demo and the end-to-end tests with the programs under Valgrind.
memcheck: build
	@scripts/ensure-packages $(MEMCHECK_PACKAGES)
	@cmake --preset memcheck $(STRICT) >/dev/null
	@cmake --build --preset memcheck
	@scripts/memcheck build/memcheck build/release

# Each fuzz target for FUZZ_SECONDS, from the seeds in fuzz/corpus.
fuzz: deps
	@scripts/ensure-packages $(FUZZ_PACKAGES)
	@cmake --preset fuzz $(STRICT) >/dev/null
	@cmake --build --preset fuzz
	@scripts/fuzz build/fuzz $(FUZZ_SECONDS)

windows:
	@scripts/ensure-packages $(WINDOWS_PACKAGES)
	@cmake --preset windows $(STRICT) >/dev/null
	@cmake --build --preset windows

# The end-to-end runners are Linux programs that start the .exe files under Wine.
test-windows: windows deps
	@scripts/ensure-packages $(WINE_PACKAGES)
	@cmake --preset release $(STRICT) >/dev/null
	@cmake --build --preset release --target command_test hostile_input_test windows_console_test
	@scripts/test-windows build/windows build/release

# The shipped programs of both builds: hardening-check's properties and the PE header's.
check-hardening: build windows
	@scripts/ensure-packages $(HARDENING_PACKAGES)
	@scripts/check-hardening build/release build/windows

clean:
	rm -rf build
