#!/usr/bin/env bash
# The launcher's performance benchmark, run on demand (it is not part of scripts/test.sh):
# start-up time to the first map and to the first complete paint, and peak memory, beside a
# bare GTK+ 2 program, decoding and window construction (Google Benchmark), the hand-off to
# the player, the instruction count of the start-up (callgrind), and the wait for the file
# chooser, from the open button to its rows listed, beside the same chooser opened by the bare
# program, in a /home/ of ten entries and of 20 000, and the first start from a cold page cache
# (dropped before each start) with what each program read from the disk. Everything runs on a
# private Xvfb without a window manager, in a private mount namespace that provides
# /etc/tulmar_version and a stand-in player (so it needs root): the X server of the end-to-end
# tests (tests/support/xserver.py) and the namespace of scripts/namespace.sh.
#
#   bash bench/run.sh [--runs N] [--callgrind-runs N] [--skip-callgrind]
#                     [--only start-up|construction|handoff|callgrind|chooser|cold]
#                     [--launcher PATH] [--baseline PATH]
#
# --runs: rounds of start-ups, hand-offs and chooser openings (default 21); --launcher: measure
# another build of the launcher instead of the one built here; --baseline: also time another
# build (an older one, say) in the same rounds (start-up, the chooser's wait, the cold start), to
# see what a change did.
#
# Build folder: $BENCH_BUILD_DIR (default /tmp/tulmar-bench-build); the figures are printed
# and kept in $BENCH_OUT_DIR (default <build folder>/results): summary.txt and results.json.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh \
  libbenchmark-dev        `# Google Benchmark` \
  valgrind                `# callgrind, callgrind_annotate` \
  libx11-dev libxtst-dev  `# the X watcher and its XTEST key presses` \
  xvfb x11-xserver-utils  `# the display and xrdb` \
  python3 util-linux      `# the driver; unshare` \
  binutils                `# strip: the programs as installed, for the cold start`

build=${BENCH_BUILD_DIR:-/tmp/tulmar-bench-build}
out=${BENCH_OUT_DIR:-$build/results}
cmake -S bench -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)"
mkdir -p "$out"
# The driver runs in the namespace of scripts/namespace.sh, with the stand-in player and an empty
# tmpfs over /home, the folder the file chooser opens, for the one file of the hand-off and the
# entries the chooser lists (the driver empties /home only when it is this tmpfs, by its name).
# At a raised priority, so that other work on the machine (builds, tests) disturbs the figures
# less; a desktop that starts the launcher is mostly idle.
ns_root=$(mktemp -d /tmp/tulmar-bench-ns.XXXXXX)
status=0
nice -n -10 unshare -m --propagation private -- /bin/sh scripts/namespace.sh \
  --player "$build/stamp_player" --setup 'mount -t tmpfs -o mode=0755 tulmar-bench-home /home' \
  "$ns_root" /usr/bin/python3 bench/driver.py --build "$build" --out "$out" "$@" || status=$?
rmdir "$ns_root"
exit "$status"
