#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Debian package built with
# dpkg-buildpackage (its build tests included) and checked with lintian; unit tests, end-to-end
# tests of the real program under Xvfb (leak checks under valgrind and stress runs among them),
# the packaging tests (a second build of the package compared byte for byte among them) and
# static analysis; the end-to-end tests again against the packaged program; then the unit tests
# under the sanitizers, and a short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# The Debian package, made once: the packaging tests check this one and build a second to compare.
bash scripts/package.sh build-deb
export TULMAR_DEB_DIR="$PWD/build-deb"

cmake -S . -B build -DBUILD_TESTING=ON
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure --timeout 2400
cd ..

# The end-to-end tests against the program as the package installs it (the installed-package
# test of debian/tests), unpacked into a private folder instead of installed into the machine.
packaged=$(mktemp -d)
trap 'rm -rf "$packaged"' EXIT
version=$(dpkg-parsechangelog -S Version)
dpkg-deb -x "build-deb/tulmarflashplayer_${version}_$(dpkg --print-architecture).deb" "$packaged"
TULMAR_PROGRAM="$packaged/usr/bin/tulmarflashplayer" TULMAR_TEST_BUILD="$PWD/build" debian/tests/e2e

# The unit tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer (a build
# folder of its own), in one process, so that LeakSanitizer looks at the whole run at its end.
# It needs no suppressions: what the toolkit allocates once stays reachable until the exit.
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake -S . -B build-asan -DBUILD_TESTING=ON -DSANITIZE=ON
cmake --build build-asan --target unit_tests -j"$(nproc)"
build-asan/tests/unit_tests

# The fuzz targets, built with clang (a build folder of its own), each run a few seconds over
# its committed corpus in fuzz/corpus/.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DFUZZ=ON -DBUILD_TESTING=ON
cmake --build build-fuzz --target fuzzers -j"$(nproc)"
ctest --test-dir build-fuzz --output-on-failure -L fuzz
