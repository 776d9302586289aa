#!/usr/bin/env bash
# Installs what the player needs, builds it and starts it. Arguments pass through to the program
# (for example: scripts/run.sh --scan ~/Karaoke).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
BUILD_DIR="${TAVORN_RUN_BUILD_DIR:-build-release}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVORN_BUILD_TESTS=OFF -DTAVORN_BUILD_BENCHMARKS=OFF
cmake --build "$BUILD_DIR" -j "$(nproc)" --target TavornCDGPlayer
exec "$BUILD_DIR/bin/TavornCDGPlayer" "$@"
