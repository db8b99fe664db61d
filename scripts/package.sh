#!/usr/bin/env bash
# Builds the Debian source and binary packages of the launcher the way a distribution does, and
# checks them with lintian:
#   bash scripts/package.sh [OUTPUT_FOLDER]          (default: build-deb/)
# The tracked files of this tree, as they are in the work tree, are copied into a private
# temporary folder and built there with dpkg-buildpackage (which writes its results next to the
# source tree, so never in the work tree itself); the .deb files, the source package, .buildinfo
# and .changes end up in OUTPUT_FOLDER, replacing what was there. DEB_BUILD_OPTIONS is passed on
# (nocheck skips the build tests). Any lintian tag at any level, --pedantic included, that
# debian/ does not override fails the run. Install the result with:
#   apt install ./build-deb/tulmarflashplayer_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

out=$(realpath -m "${1:-build-deb}")

if [ "$(id -u)" -eq 0 ]; then
  bash scripts/install-deps.sh
fi

version=$(dpkg-parsechangelog -S Version)
work=$(mktemp -d "${TMPDIR:-/tmp}/tulmar-deb.XXXXXX")
# dpkg-buildflags gives no -ffile-prefix-map for a path with white space, and the build folder
# would then reach the program through its debugging data.
if [[ "$work" =~ [[:space:]] ]]; then
  rmdir "$work"
  echo "package.sh: the temporary folder '$work' has white space in its path; set TMPDIR" >&2
  exit 1
fi
trap 'rm -rf "$work"' EXIT
src="$work/tulmarflashplayer-$version"
mkdir "$src"
# The tracked files only: nothing from build folders, caches or local leftovers.
git ls-files -z --cached | tar --null --files-from=- --ignore-failed-read -cf - |
  tar -xf - -C "$src"

(cd "$src" && dpkg-buildpackage -us -uc -J)

rm -rf "$out"
mkdir -p "$out"
find "$work" -maxdepth 1 -type f -exec mv -t "$out" {} +
changes=$(ls "$out"/*.changes)
echo "built in $out:"
(cd "$out" && sha256sum -- *)
dpkg-deb --field "$out/tulmarflashplayer_${version}_$(dpkg --print-architecture).deb" \
  Package Version Architecture Depends

# Every tag fails the run unless debian/ overrides it with its reason.
lintian --pedantic --info --tag-display-limit 0 --fail-on error,warning,info,pedantic "$changes"
echo "lintian: clean (overrides: debian/*lintian-overrides)"
