#!/bin/sh
# `cmake --install` under umask 077 into a scratch DESTDIR: every directory it makes and
# every program must come out 0755 and every other file 0644, so other users can run the
# programs and read the man pages and documentation whatever umask the installing shell
# had. A directory that was there before keeps its mode. A relative DESTDIR and a relative
# prefix are taken against the working directory, as CMake takes them, and the install ends.
# A ';' in DESTDIR or the prefix, which CMake would split into two folders, is refused
# before anything is made, and no folder that was there changes its mode.
# Usage: install_modes.sh CMAKE BUILD_DIR
set -eu
cmake=$1 build=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# install DESTDIR PREFIX: in $scratch, under umask 077, stopped if it does not end.
install() {
  (cd "$scratch" && umask 077 &&
   DESTDIR="$1" timeout 120 "$cmake" --install "$build" --prefix "$2" >/dev/null) ||
    { echo "cmake --install with DESTDIR=$1 and prefix $2 failed or did not end"; exit 1; }
}

# check PREFIX_DIR: what was installed there, with its modes.
check() {
  for installed in bin/challenge-signer bin/pinproof-tool share/doc/challenge-signer/README.md; do
    [ -f "$1/$installed" ] || { echo "not installed: $1/$installed"; exit 1; }
  done
  wrong=$(find "$1" \( \( -type d ! -perm 0755 \) -o \
                      \( -type f -path "$1/bin/*" ! -perm 0755 \) -o \
                      \( -type f ! -path "$1/bin/*" ! -perm 0644 \) -o \
                      \( ! -type d ! -type f \) \) -printf '%m %y %p\n')
  if [ -n "$wrong" ]; then
    echo "installed with the wrong mode (mode, type, path):"
    echo "$wrong"
    exit 1
  fi
}

mkdir -p "$scratch/root/opt"
chmod 2775 "$scratch/root/opt"  # as Debian's /usr/local is
install "$scratch/root" /opt/cs
kept=$(stat -c %a "$scratch/root/opt")
[ "$kept" = 2775 ] || { echo "the existing opt/ became $kept"; exit 1; }
check "$scratch/root/opt/cs"

# make install DESTDIR=stage, and PREFIX=relative.
install stage /opt/cs
check "$scratch/stage/opt/cs"
install stage2 relative
check "$scratch/stage2$scratch/relative"

# A sticky, world-writable folder (as /tmp) named before a ';': refused, left as it was.
mkdir -p "$scratch/shared"
chmod 1777 "$scratch/shared"
for case in "$scratch/shared;$scratch/stage3|/opt/cs" "$scratch/stage4|$scratch/shared;/opt/cs"; do
  destdir=${case%%|*} prefix=${case#*|}
  if said=$(cd "$scratch" && umask 077 &&
            DESTDIR="$destdir" timeout 120 "$cmake" --install "$build" --prefix "$prefix" 2>&1); then
    echo "cmake --install with DESTDIR=$destdir and prefix $prefix succeeded"; exit 1
  fi
  echo "$said" | grep -q "a ';' in DESTDIR or the install prefix" ||
    { echo "the refusal of DESTDIR=$destdir prefix=$prefix does not say why:"; echo "$said"; exit 1; }
  kept=$(stat -c %a "$scratch/shared")
  [ "$kept" = 1777 ] || { echo "the existing shared/ became $kept"; exit 1; }
  made=$(find "$scratch" -path "$scratch/stage[34]*" -o -path "$scratch/shared?*" | head -n 3)
  [ -z "$made" ] || { echo "a refused install made: $made"; exit 1; }
done
