#!/bin/sh
# Builds libsodium as a static MinGW-w64 library from Debian's own source package, the
# version given (that of the installed libsodium-dev), so that the Windows programs run the
# same code as the Linux ones. Debian ships no MinGW build of it.
#
#   libsodium-mingw.sh VERSION PREFIX
#
# apt fetches the source through a private configuration under PREFIX.work: its own
# sources list (the machine's Debian archive entries, as deb-src, with their own keys),
# lists, cache and state. Nothing on the system changes and no root is needed; apt checks
# the files against the archive's signed index. The library and headers land in PREFIX
# (lib/libsodium.a, include/), with the Debian source version in PREFIX/VERSION and the
# licence record (Debian's copyright file) in PREFIX/copyright; the work folder is removed once
# they are there.
set -eu
version=$1
prefix=$2
work=$prefix.work
host=x86_64-w64-mingw32

rm -rf "$work" "$prefix"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/parts" \
         "$work/apt/preferences.d" "$work/src"
: >"$work/apt/status"

# The machine's Debian archive entries, each turned into a deb-src entry with the same key.
sources=$work/apt/sources.list
: >"$sources"
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$list" ] || continue
  sed -n 's|^deb \(.*/debian\(-security\)\{0,1\}/\{0,1\} .*\)$|deb-src \1|p' "$list" >>"$sources"
done
for list in /etc/apt/sources.list.d/*.sources; do
  [ -f "$list" ] || continue
  # deb822 stanzas whose URIs name a Debian archive, with Types set to deb-src.
  awk 'BEGIN { RS = ""; ORS = "\n\n" }
       /\nURIs:[^\n]*\/debian(-security)?\/?(\n| )/ || /^URIs:[^\n]*\/debian(-security)?\/?(\n| )/ {
         sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$list" \
    >"$work/apt/parts/$(basename "$list")"
done

cat >"$work/apt/apt.conf" <<EOF
Dir::Etc::SourceList "$sources";
Dir::Etc::SourceParts "$work/apt/parts";
Dir::Etc::PreferencesParts "$work/apt/preferences.d";
Dir::State::Lists "$work/apt/lists";
Dir::State::status "$work/apt/status";
Dir::Cache "$work/apt/cache";
Debug::NoLocking "true";
APT::Sandbox::User "$(id -un)";
EOF
export APT_CONFIG="$work/apt/apt.conf"
apt-get -qq update
(cd "$work/src" && apt-get -qq source "libsodium=$version" >/dev/null)

source_dir=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'libsodium-*' | head -n 1)
[ -n "$source_dir" ] || { echo "libsodium-mingw: no unpacked source for $version" >&2; exit 1; }

# Build paths are mapped away, archives are written without times or owners: the same
# version gives the same library in any folder.
cd "$source_dir"
autoreconf -fi >/dev/null 2>&1  # Debian's source carries configure.ac only
./configure --quiet --host="$host" --prefix="$prefix" --disable-shared --enable-static \
  --disable-dependency-tracking --disable-pie \
  CC="$host-gcc-posix" AR="$host-ar" RANLIB="$host-ranlib" \
  CFLAGS="-O2 -ffile-prefix-map=$source_dir=libsodium" AR_FLAGS=crD >/dev/null
make -s -j"$(nproc)" >/dev/null
make -s install >/dev/null
"$host-ranlib" -D "$prefix/lib/libsodium.a"
cp debian/copyright "$prefix/copyright"  # Debian's record of the licences, as on Linux
echo "$version" >"$prefix/VERSION"
rm -rf "$work"
