#!/bin/sh
# `cmake --install` under umask 077 into a scratch DESTDIR: every directory it makes and
# every program must come out 0755 and every other file 0644, so other users can run the
# programs and read the man pages and documentation whatever umask the installing shell
# had. A directory that was there before keeps its mode.
# Usage: install_modes.sh CMAKE BUILD_DIR
set -eu
cmake=$1 build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=opt/cs
mkdir -p "$scratch/root/opt"
chmod 2775 "$scratch/root/opt"  # as Debian's /usr/local is
(umask 077 && DESTDIR="$scratch/root" "$cmake" --install "$build" --prefix "/$prefix" >/dev/null)

cd "$scratch/root"
kept=$(stat -c %a opt)
[ "$kept" = 2775 ] || { echo "the existing opt/ became $kept"; exit 1; }
for installed in bin/challenge-signer bin/pinproof-tool share/doc/challenge-signer/README.md; do
  [ -f "$prefix/$installed" ] || { echo "not installed: $prefix/$installed"; exit 1; }
done
wrong=$(find "$prefix" \( \( -type d ! -perm 0755 \) -o \
                        \( -type f -path "$prefix/bin/*" ! -perm 0755 \) -o \
                        \( -type f ! -path "$prefix/bin/*" ! -perm 0644 \) -o \
                        \( ! -type d ! -type f \) \) -printf '%m %y %p\n')
if [ -n "$wrong" ]; then
  echo "installed with the wrong mode (mode, type, path):"
  echo "$wrong"
  exit 1
fi
