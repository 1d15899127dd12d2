#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# Extra arguments go to ctest, e.g.  bash scripts/test.sh -R TestLogger
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/packages.sh --tests
bash scripts/build.sh
cd "${ZELOX_BUILD_DIR:-build}"
ctest --output-on-failure -j"$(nproc)" "$@"
