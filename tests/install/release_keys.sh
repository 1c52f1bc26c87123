#!/bin/sh
# scripts/sign-release refuses a key that lies inside the source tree, however either is
# reached: the tree through a symbolic link to it (a checkout under a linked home, say) or
# directly, and the key through the link or directly. Refused before any signing tool runs.
# Usage: release_keys.sh SOURCE_DIR
set -eu
source=$(cd "$1" && pwd -P)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
ln -s "$source" "$scratch/link"
: > "$scratch/SHA256SUMS"
: > "$scratch/program.exe"
failed=0

for tree in "$source" "$scratch/link"; do
  for key in "$source/LICENSE" "$scratch/link/LICENSE"; do
    for kind in checksums exe; do
      if [ $kind = checksums ]; then
        set -- env MINISIGN_KEY="$key" "$tree/scripts/sign-release" checksums "$scratch/SHA256SUMS" c
      else
        set -- env AUTHENTICODE_PFX="$key" "$tree/scripts/sign-release" exe "$scratch/program.exe" d
      fi
      status=0
      "$@" > "$scratch/out" 2>&1 || status=$?
      if [ $status -ne 1 ] || ! grep -q 'inside the source tree; keep keys out of it' "$scratch/out"; then
        echo "not refused (exit $status): sign-release $kind from $tree with the key $key:"
        cat "$scratch/out"
        failed=1
      fi
    done
  done
done
exit $failed
