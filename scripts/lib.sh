# Pieces the scripts share: the programs' names, the Debian packages each target needs, the
# project's version and release file names, the DLLs a Windows program may import, reporting
# checks, and starting Wine. Sourced (`. "$top/scripts/lib.sh"`), never run.

# ---- Programs ------------------------------------------------------------------------------
# The package is named for the signer; the tool plays the pool's side.
name=challenge-signer
signer_program=$name
tool_program=pinproof-tool
programs="$signer_program $tool_program"

# ---- Debian packages -----------------------------------------------------------------------
# What each make target installs: `scripts/ensure-packages GROUP...` takes these groups'
# names (packages_<group>). The libraries the programs link decide a release's bytes and
# their licence texts ship with it, so the release's build-info names them too.
libraries_linux="libgcrypt20-dev libgpg-error-dev libsodium-dev libseccomp-dev"
libraries_windows="libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev"
packages_build="cmake ninja-build g++ $libraries_linux libgtest-dev gdb strace scdoc"
packages_bench="libbenchmark-dev libsodium-dev libargon2-dev argon2 hyperfine valgrind"
packages_fuzz="clang-19 libclang-rt-19-dev"
packages_memcheck="valgrind"
# libsodium for Windows is built from Debian's source package of the Linux version
# (cmake/libsodium-mingw.sh): libsodium-dev names that version, the rest fetch and build it.
libsodium_source_build="libsodium-dev dpkg-dev autoconf automake libtool"
# The signer's icon is drawn from an SVG (rsvg-convert) and packed into an .ico (icotool).
packages_windows="cmake ninja-build mingw-w64 $libraries_windows $libsodium_source_build
  libgtest-dev googletest librsvg2-bin icoutils"
packages_wine="wine wine64"
# The picture of the guided window: Wine's Explorer on a virtual display, taken by import.
packages_screenshot="xvfb imagemagick"
packages_hardening="devscripts binutils binutils-mingw-w64-x86-64"
packages_dist="scdoc lintian zip unzip git man-db python3"
packages_repro="git diffoscope-minimal"
packages_sign="minisign osslsigncode openssl"
# test-dist validates the bills of materials with Debian's jsonschema against the official
# schemas, which npm packages carry (schema_packages below); npm comes with NodeSource's
# nodejs where that is installed, and from Debian otherwise.
packages_sbom="python3-jsonschema $(command -v npm >/dev/null 2>&1 || echo npm)"
packages_vectors="golang-go golang-golang-x-crypto-dev"
# Linux arm64: the cross compilers, the virtual machine that runs the tests on a real arm64
# kernel, and qemu-user for quick runs with the sandbox off. The arm64 libraries, kernel and
# busybox come from Debian's archive into a sysroot (scripts/arm64-sysroot), not onto the system.
packages_arm="gcc-aarch64-linux-gnu g++-aarch64-linux-gnu googletest qemu-system-arm
  qemu-user-static cpio"
# What scripts/arm64-sysroot unpacks from Debian's arm64 packages: the libraries the programs
# link, their run-time packages (the tests link libseccomp's shared one), and the virtual
# machine's busybox; the kernel image is added by name. Apart from those, in SYSROOT/vm, the
# programs the end-to-end tests run (bash, strace, and gdb for the memory dump at exit) with
# every package they depend on.
sysroot_arm64_packages="$libraries_linux libgcrypt20 libgpg-error0 libsodium23 libseccomp2
  busybox-static"
vm_arm64_programs="bash strace gdb"
# The packages whose versions decide a release's bytes, for its build-info file: the linked
# libraries, the tools that build Windows's libsodium, the compilers and linkers, and the
# archive tools.
packages_release="$libraries_linux $libraries_windows $libsodium_source_build binutils
  binutils-mingw-w64-x86-64 cmake dpkg g++-12 g++-mingw-w64-x86-64-posix gcc-12 gcc-12-base gcc-mingw-w64-base
  gcc-mingw-w64-x86-64-posix gzip libc6-dev liblzma5 libstdc++-12-dev mingw-w64-common
  mingw-w64-x86-64-dev ninja-build scdoc tar zip librsvg2-bin icoutils
  binutils-aarch64-linux-gnu gcc-12-aarch64-linux-gnu g++-12-aarch64-linux-gnu
  libc6-dev-arm64-cross libstdc++-12-dev-arm64-cross"
# The licence, as an SPDX expression, of the project and of each Debian source package
# whose code the link maps find in a program (scripts/release-documents): one a line. A
# linked package without a line here stops make dist.
linked_licences="$name MIT
libsodium ISC
libgcrypt20 LGPL-2.1-or-later
libgpg-error LGPL-2.1-or-later
glibc LGPL-2.1-or-later
gcc-12 GPL-3.0-or-later WITH GCC-exception-3.1
gcc-mingw-w64 GPL-3.0-or-later WITH GCC-exception-3.1
cross-toolchain-base LGPL-2.1-or-later
gcc-12-cross GPL-3.0-or-later WITH GCC-exception-3.1
mingw-w64 ZPL-2.1 AND MIT AND BSD-3-Clause"
# The npm packages whose official schemas test-dist checks the bills of materials against:
# CycloneDX 1.6 (with the SPDX licence list and JSF it refers to) and SPDX 3.0.1.
schema_packages="@cyclonedx/cyclonedx-library@10.5.1 @cyclonedx/cdxgen@12.8.9"

# ---- Reporting checks ----------------------------------------------------------------------
# One line a check; `fail` counts into $failed, which a checking script exits with.
failed=0
pass() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failed=$((failed + 1)); }

# ---- Fuzzing -------------------------------------------------------------------------------
# The targets a fuzz build ($1) made, one a line, from the list the build writes.
fuzz_targets() {
  if [ ! -r "$1/fuzz/targets" ]; then
    echo "$1/fuzz/targets is missing (cmake --preset fuzz && cmake --build --preset fuzz)" >&2
    return 1
  fi
  cat "$1/fuzz/targets"
}

# ---- Version and release files -------------------------------------------------------------

# Where program $1 sits in the Windows zip: the signer at the top, where a holder looks; the
# pool's side under tools\.
zip_exe() {
  if [ "$1" = "$tool_program" ]; then echo "tools/$1.exe"; else echo "$1.exe"; fi
}

# The value the configured build at $2 keeps for $1 in its CMakeCache.txt, of whatever type;
# nothing if it has none.
cache_entry() {
  sed -n "s/^$1:[A-Z]*=//p" "$2/CMakeCache.txt" 2>/dev/null
}

# The project version a configured build was made with (CMake knows it from project()).
project_version() {
  v=$(cache_entry CMAKE_PROJECT_VERSION "$1")
  [ -n "$v" ] || { echo "no project version in $1/CMakeCache.txt" >&2; return 1; }
  echo "$v"
}

# A choice the build at $2 took from its target's file in cmake/targets/, such as
# TARGET_DEB_ARCH.
build_choice() {
  v=$(cache_entry "$1" "$2")
  [ -n "$v" ] || { echo "no $1 in $2/CMakeCache.txt" >&2; return 1; }
  echo "$v"
}

# The platform the build at $2 makes programs for, as the release names it: system $1
# (linux or windows) and the target's architecture (cmake/targets/), such as linux-x86_64.
release_platform() {
  echo "$1-$(build_choice TARGET_RELEASE_ARCH "$2")"
}

# Sets deb and tarball: the names of the .deb and the tarball of the Linux build at $2, for
# version $1, from its target's architecture names (cmake/targets/).
linux_release_names() {
  deb=${name}_$1_$(build_choice TARGET_DEB_ARCH "$2").deb
  tarball=$name-$1-$(release_platform linux "$2").tar.gz
}

# Sets deb and tarball (those of the Linux build at $2), zipfile (the Windows build's at $3),
# buildinfo (named for the machine that builds the release), the bills of materials sbom_cdx
# and sbom_spdx, and provenance: the release files' names for version $1.
release_names() {
  linux_release_names "$1" "$2"
  zipfile=$name-$1-$(release_platform windows "$3").zip
  buildinfo=${name}_$1_$(dpkg --print-architecture).buildinfo
  sbom_cdx=$name-$1.cdx.json
  sbom_spdx=$name-$1.spdx.json
  provenance=$name-$1.intoto.json
}

# ---- Windows imports -----------------------------------------------------------------------
# The DLLs a shipped Windows program may import: the system's own.
system_dlls='kernel32\.dll|msvcrt\.dll|ucrtbase\.dll|api-ms-win-crt-.*\.dll|advapi32\.dll|ws2_32\.dll|user32\.dll|shell32\.dll|bcrypt\.dll|version\.dll'

# Sets dlls (what .exe $1 imports, sorted) and extra_dlls (those not in system_dlls).
dll_imports() {
  dlls=$(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort)
  extra_dlls=$(echo "$dlls" | grep -v -i -x -E "$system_dlls" || true)
}

# ---- Wine ----------------------------------------------------------------------------------
# `wine` for the tests: every script that sources this file lives beside run-wine.
run_wine=$(cd "$(dirname "$0")" && pwd)/run-wine

# Starts Wine for a run of tests with the prefix $1: a UTF-8 locale, or Wine mangles
# non-ASCII arguments and keys; a server that lingers between runs, so no run waits for it to
# let go of its streams; the prefix made here (seconds), outside any test. Stop it with
# stop_wine.
start_wine() {
  export WINEPREFIX="$1" WINEDEBUG=-all LC_ALL=C.UTF-8
  mkdir -p "$WINEPREFIX"
  wineserver -p30 </dev/null >/dev/null 2>&1 || true
  "$run_wine" cmd /c exit </dev/null >/dev/null 2>&1
}

stop_wine() {
  [ -z "${WINEPREFIX:-}" ] || wineserver -k >/dev/null 2>&1 || true
}

# ---- The exchange --------------------------------------------------------------------------
# The main job end to end in the current folder, with relative paths (which both Linux and
# Wine programs take): a clear-key wallet, a fresh challenge from the pool's side, the proof,
# and the pool's check of it, whose verdict must name the wallet's address. RUNNER (empty,
# wine, or Valgrind's command) goes before every run of TOOL and SIGNER. Shows each step and
# fails at the first one that goes wrong. Sets address.
demo_exchange() {
  runner=$1 tool=$2 signer=$3
  echo "== A clear-key wallet"
  address=$($runner "$tool" wallet -out wallet.json) || return 1
  echo "$address"
  echo
  echo "== The pool issues a challenge that expires in 10 minutes"
  $runner "$tool" issue -wallet wallet.json -ttl 600 > challenge.json || return 1
  cat challenge.json
  echo
  echo "== The holder signs it"
  echo "\$ $signer_program -wallet wallet.json -challenge challenge.json"
  $runner "$signer" -wallet wallet.json -challenge challenge.json > proof.json || return 1
  cat proof.json
  echo
  echo "== The pool checks the proof"
  verdict=$($runner "$tool" verify -challenge challenge.json -proof proof.json) || return 1
  echo "$verdict"
  [ "$verdict" = "proof verified for $address" ] || { echo "verify printed \"$verdict\""; return 1; }
}
