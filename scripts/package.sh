#!/usr/bin/env bash
# Builds the Debian package of the launcher from this tree and checks it with lintian:
#   bash scripts/package.sh
# Installs what is missing (as root), builds in build-deb/ without the tests, packs with
# CPack's DEB generator (dependencies from dpkg-shlibdeps) and leaves the .deb in build-deb/.
# lintian must report no errors. Install the result with: apt install ./build-deb/<file>.deb
set -euo pipefail
cd "$(dirname "$0")/.."

# The build folder of the package, next to the lead's build/ and never shared with it.
build="build-deb"

if [ "$(id -u)" -eq 0 ]; then
  bash scripts/install-deps.sh
fi
cmake -S . -B "$build" -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB)

deb=$(ls "$build"/*.deb)
echo "package: $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends
# Errors fail the build; warnings and notes are shown for whoever reads them.
lintian --fail-on error --info --tag-display-limit 0 "$deb"
echo "lintian: no errors"
