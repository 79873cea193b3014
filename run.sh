#!/usr/bin/env bash
# Builds the engine and its demo content, then plays it from build/game/
# (scripts/launch.sh says what runs with a display and without one).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
tarox_install_deps

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAROX_TESTS=OFF -DTAROX_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
mkdir -p build/game
exec scripts/launch.sh build/release/tarox build/game "$@"
