#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test once, the cheap ones first:
#   1. the checks that take seconds: the layout (clang-format), the layering and include paths
#      of components/, cppcheck;
#   2. the Debian package, built with dpkg-buildpackage with its build tests (the unit tests)
#      and checked with lintian; its build also compiles each header of components/ on its own
#      (with only what its layer sees);
#   3. the launcher and the programs the tests run besides it (fake player, GTK modules...), in
#      the developer's build; from here on, in the background at a lower priority, clang-tidy
#      over the program's files (in parallel), then the sanitizer and fuzz builds;
#   4. the end-to-end tests of the real program under Xvfb (leak checks under valgrind and
#      stress runs among them), once, against the program as the package installs it (the
#      installed-package test of debian/tests, with the package unpacked into a private folder
#      instead of installed);
#   5. the packaging tests: the package's contents, a second build compared byte for byte,
#      the hardening of the built and the packaged program, accessibility, scripts/try-it.sh;
#   6. clang-tidy's verdict, the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer,
#      and a short run of every fuzz target.
# At the end (also on a failure) it prints how long each stage took.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

stages=()
stage() {  # stage NAME COMMAND...: runs the command, noting its time (also when it fails)
  local name=$1 start=$SECONDS status=0
  shift
  echo "=== $name"
  "$@" || status=$?
  local failed=''
  [ "$status" -eq 0 ] || failed=" (failed, status $status)"
  stages+=("$(printf '%6d s  %s%s' $((SECONDS - start)) "$name" "$failed")")
  return "$status"
}
background=''
background_log=$(mktemp)
packaged=$(mktemp -d)
finish() {
  local status=$?
  [ -z "$background" ] || kill -- "-$background" 2>/dev/null || true
  rm -rf "$packaged"
  echo "=== stage times (load average now: $(cut -d' ' -f1-3 /proc/loadavg)):"
  printf '%s\n' "${stages[@]}" "$(printf '%6d s  all' "$SECONDS")"
  rm -f "$background_log" "$background_log.times"
  exit "$status"
}
trap finish EXIT

stage "dependencies" bash scripts/install-deps.sh

# 1. Seconds: a configured build folder is all these need.
stage "configure" cmake -S . -B build -DBUILD_TESTING=ON --log-level=WARNING
stage "layout, layering and include paths, cppcheck" \
  ctest --test-dir build --output-on-failure -L quick

# 2. The Debian package, made once: the unit tests run in its build (dh_auto_test); the
#    packaging tests check this one and build a second to compare.
stage "package with its build tests, lintian" \
  env DEB_BUILD_OPTIONS="parallel=$jobs" bash scripts/package.sh build-deb
export TULMAR_DEB_DIR="$PWD/build-deb"

# 3. What the remaining tests run: the launcher of the developer's build (its hardening is
#    checked too) with its desktop files (cmake --install is tested), the demonstration player
#    and the test programs; not the unit tests again.
stage "build" cmake --build build -j"$jobs" \
  --target tulmarflashplayer desktop_files ico_to_png demo_player test_programs

# Meanwhile, at a lower priority: clang-tidy, and the builds with the sanitizers (the unit tests
# in one process, so that LeakSanitizer looks at the whole run at its end) and for fuzzing (the
# fuzz targets, with clang). A process group of its own (job control), so that a failure of the
# run ends it whole.
set -m
(
  renice -n 10 -p "$BASHPID" >/dev/null
  timed() {
    local name=$1 start=$SECONDS
    shift
    "$@" || { echo "FAILED: $name" >&2; return 1; }
    printf '%6d s  %s (in the background)\n' $((SECONDS - start)) "$name" >&3
  }
  exec 3>"$background_log.times"
  timed "clang-tidy" ctest --test-dir build --output-on-failure -R '^clang-tidy$'
  timed "sanitizer build" sh -c 'cmake -S . -B build-asan -DBUILD_TESTING=ON -DSANITIZE=ON &&
    cmake --build build-asan --target unit_tests -j"$1"' sh "$jobs"
  timed "fuzz build" env CC=clang CXX=clang++ sh -c \
    'cmake -S . -B build-fuzz -DFUZZ=ON -DBUILD_TESTING=ON &&
     cmake --build build-fuzz --target fuzzers -j"$1"' sh "$jobs"
) >"$background_log" 2>&1 </dev/null &
background=$!
set +m

# 4. The end-to-end tests, against the packaged program.
version=$(dpkg-parsechangelog -S Version)
dpkg-deb -x "build-deb/tulmarflashplayer_${version}_$(dpkg --print-architecture).deb" "$packaged"
stage "end-to-end tests, packaged program" \
  env TULMAR_PROGRAM="$packaged/usr/bin/tulmarflashplayer" TULMAR_TEST_BUILD="$PWD/build" \
  debian/tests/e2e

# 5. The packaging tests.
stage "packaging tests" \
  ctest --test-dir build --output-on-failure --verbose --timeout 2400 -R '^packaging\.'

# 6. What ran in the background, and the tests of its builds.
wait_background() {
  local status=0
  wait "$background" || status=$?
  background=''
  cat "$background_log"
  cat "$background_log.times" 2>/dev/null || true
  while IFS= read -r line; do stages+=("$line"); done <"$background_log.times"
  rm -f "$background_log.times"
  return "$status"
}
stage "waiting for clang-tidy and the sanitizer and fuzz builds" wait_background
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
stage "unit tests under the sanitizers" build-asan/tests/unit_tests
stage "fuzz smoke runs" ctest --test-dir build-fuzz --output-on-failure -L fuzz
