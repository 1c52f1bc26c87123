# Front door. Every target first installs the Debian packages it is missing
# (scripts/ensure-packages: as root, or through sudo; otherwise it prints the command to run),
# then configures its preset from CMakePresets.json, builds and runs. That is how a fresh
# machine runs the README's two commands.
# CI=true builds with warnings as errors; each configure passes the choice, so it is never
# left behind in a build folder's cache.

# The Debian packages each target needs are named by group (build, wine, ...); the groups'
# lists are in scripts/lib.sh.
STRICT := -DSTRICT_WARNINGS=$(if $(CI),ON,OFF)
# The release keys make dist signs with, when given (scripts/sign-release).
export MINISIGN_KEY MINISIGN_PASSWORD_FILE AUTHENTICODE_PFX AUTHENTICODE_PASSWORD_FILE \
       AUTHENTICODE_TIMESTAMP_URL AUTHENTICODE_URL
FUZZ_SECONDS ?= 60
PREFIX ?= /usr/local

# $(call build_preset,PRESET,GROUPS[,TARGETS]): installs the packages that are missing,
# configures the preset (its report hidden; warnings, such as a missing scdoc, still show)
# and builds it, or only TARGETS.
define build_preset
	@scripts/ensure-packages $(2)
	@cmake --preset $(1) $(STRICT) >/dev/null
	@cmake --build --preset $(1) $(if $(3),--target $(3))
endef

.PHONY: all deps build test demo install bench sanitize memcheck fuzz fuzz-merge windows test-windows \
        screenshot check-hardening arm64 test-arm64 dist test-dist check-reproducible argon2-vectors clean

all: build

deps:
	@scripts/ensure-packages build

build:
	$(call build_preset,release,build)

test: build
	@ctest --preset release

demo: build
	@scripts/demo build/release build/demo

# The programs, man pages and documentation under PREFIX (default /usr/local); DESTDIR is
# put before every installed path.
install: build
	@DESTDIR="$(DESTDIR)" cmake --install build/release --prefix "$(PREFIX)"

bench:
	$(call build_preset,bench,build bench)
	@scripts/bench build/bench

sanitize:
	$(call build_preset,sanitize,build)
	@ctest --preset sanitize

# The demo and the end-to-end tests with the programs under Valgrind.
memcheck: build
	$(call build_preset,memcheck,memcheck)
	@scripts/memcheck build/memcheck build/release

# Each fuzz target for FUZZ_SECONDS, from the seeds in fuzz/corpus.
fuzz:
	$(call build_preset,fuzz,build fuzz)
	@scripts/fuzz build/fuzz $(FUZZ_SECONDS)

# Folds what the fuzz runs found, and any folders of <target>/ inputs named in FUZZ_MERGE_FROM,
# into fuzz/corpus, keeping only the inputs that add coverage.
fuzz-merge:
	$(call build_preset,fuzz,build fuzz)
	@scripts/fuzz-merge build/fuzz $(FUZZ_MERGE_FROM)

windows:
	$(call build_preset,windows,windows)

# The end-to-end runners are Linux programs that start the .exe files under Wine.
test-windows: windows
	$(call build_preset,release,build wine)
	@scripts/test-windows build/windows build/release

# docs/guided-window.png, the README's picture of the guided window, from the real .exe under
# Wine on a virtual display.
screenshot: build windows
	@scripts/ensure-packages wine screenshot
	@scripts/screenshot build/windows build/release docs/guided-window.png

# Linux arm64, cross-compiled against Debian's arm64 packages, which are unpacked into
# build/arm64-sysroot (none is installed: scripts/arm64-sysroot).
arm64:
	@scripts/ensure-packages build arm
	@scripts/arm64-sysroot build/arm64-sysroot
	$(call build_preset,arm64,build arm)

# The arm64 build's tests on Debian's arm64 kernel in a virtual machine, sandbox in force.
test-arm64: arm64
	@scripts/test-arm64 build/arm64

# The shipped programs of every build: hardening-check's properties and the PE header's.
check-hardening: build windows arm64
	@scripts/ensure-packages hardening
	@scripts/check-hardening build/release build/windows build/arm64

# The release files in dist/: the .deb and the Linux tarball for x86-64 and for arm64, the
# Windows zip, the build-info file, bills of materials, provenance, SHA256SUMS and
# SHA512SUMS, byte for byte the same on any Debian 12 machine. Signed with
# MINISIGN_KEY=FILE [MINISIGN_PASSWORD_FILE=FILE] (the sums and the provenance, FILE.minisig) and
# AUTHENTICODE_PFX=FILE AUTHENTICODE_PASSWORD_FILE=FILE [AUTHENTICODE_TIMESTAMP_URL=URL]
# [AUTHENTICODE_URL=URL] (the .exe files), each when given.
dist:
	$(call build_preset,dist,build dist sign)
	$(call build_preset,windows-dist,windows)
	@scripts/ensure-packages arm
	@scripts/arm64-sysroot build/arm64-sysroot
	$(call build_preset,arm64-dist,build arm)
	@scripts/dist build/dist build/windows-dist dist build/arm64-dist

# Installs into a scratch DESTDIR, unpacks every release file and runs the whole exchange
# with each: the Linux programs natively, the Windows ones under Wine; checks the bills of
# materials against their official schemas (from npm) and them, the provenance and both sum
# lists against the files; then signs a release with throwaway keys and checks the signatures.
test-dist: dist
	@scripts/ensure-packages wine sign sbom
	@scripts/test-dist dist build/dist build/windows-dist build/arm64-dist

# Two make dist runs from two fresh clones of HEAD, in different folders, umasks, time
# zones and times; any difference fails and is shown.
check-reproducible:
	@scripts/ensure-packages repro
	@scripts/check-reproducible

# The independent Argon2id tags in tests/crypto/argon2_test.cpp, from Go's x/crypto.
argon2-vectors:
	@scripts/ensure-packages vectors
	@GO111MODULE=off GOPATH=/usr/share/gocode GOCACHE="$(CURDIR)/build/go-cache" \
	  go run tests/crypto/argon2_vectors.go

clean:
	rm -rf build dist
