#!/usr/bin/env bash
# Configures and builds into ./build (or $ZELOX_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ZELOX_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
