#!/usr/bin/env bash
# Installs what is missing, builds, and starts the launcher on the current display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DBUILD_TESTING=OFF
cmake --build build -j"$(nproc)"
exec build/tulmarflashplayer "$@"
