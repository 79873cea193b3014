#!/usr/bin/env bash
# Builds the engine and its demo content, then plays it from build/game/.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
tarox_install_deps

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAROX_TESTS=OFF -DTAROX_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
mkdir -p build/game
cd build/game
if [ -z "${DISPLAY:-}" ]; then
  echo "No display found: running under Xvfb."
  exec xvfb-run -a -s "-screen 0 1024x768x24" ../release/tarox "$@"
fi
exec ../release/tarox "$@"
