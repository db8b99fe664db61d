#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit tests and end-to-end tests
# of the real program under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DBUILD_TESTING=ON
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure --timeout 2400
