# Pieces the scripts share: the project's version and release file names, the DLLs a
# Windows program may import, and starting Wine. Sourced (`. "$top/scripts/lib.sh"`), never run.

# ---- Version and release files -------------------------------------------------------------
name=challenge-signer

# The project version a configured build was made with (CMake knows it from project()).
project_version() {
  v=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt" 2>/dev/null)
  [ -n "$v" ] || { echo "no project version in $1/CMakeCache.txt" >&2; return 1; }
  echo "$v"
}

# Sets deb, tarball, zipfile and buildinfo: the release files' names for version $1.
release_names() {
  deb=${name}_$1_amd64.deb
  tarball=$name-$1-linux-x86_64.tar.gz
  zipfile=$name-$1-windows-x86_64.zip
  buildinfo=${name}_$1_amd64.buildinfo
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
  echo "\$ challenge-signer -wallet wallet.json -challenge challenge.json"
  $runner "$signer" -wallet wallet.json -challenge challenge.json > proof.json || return 1
  cat proof.json
  echo
  echo "== The pool checks the proof"
  verdict=$($runner "$tool" verify -challenge challenge.json -proof proof.json) || return 1
  echo "$verdict"
  [ "$verdict" = "proof verified for $address" ] || { echo "verify printed \"$verdict\""; return 1; }
}
