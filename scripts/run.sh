#!/usr/bin/env bash
# Installs what is missing, builds, and starts the launcher on the current display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DBUILD_TESTING=OFF
cmake --build build -j"$(nproc)"
# The launcher runs only where the marker file exists (whatever it holds, as the launcher itself
# tests it); elsewhere it shows nothing but its refusal, so say here why and what to do instead.
marker=/etc/tulmar_version
if [ ! -e "$marker" ]; then
  printf '%s\n' \
    "run.sh: $marker is missing, so this is not Tulmar Linux SE: the launcher only shows its" \
    "run.sh: refusal \"Требуется ОС Tulmar Linux SE!\" and ends. To try it on this machine, run" \
    "run.sh:   bash scripts/try-it.sh" \
    "run.sh: which runs it where the marker exists and a demonstration player takes the file," \
    "run.sh: leaving the machine's own /etc and /usr/bin untouched." >&2
fi
exec build/tulmarflashplayer "$@"
