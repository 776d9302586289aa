#!/usr/bin/env bash
# Installs what the tests need, builds the player and its tests, and runs the whole suite headless.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
BUILD_DIR="${TAVORN_BUILD_DIR:-build}"
JOBS="$(nproc)"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j "$JOBS"
mkdir -p "$BUILD_DIR/test-tmp"
scripts/test-env.sh ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 600
