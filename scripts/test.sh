#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: first the normal build
# (./build or $ZELOX_BUILD_DIR), then the same suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer (./build-sanitize or $ZELOX_SANITIZE_BUILD_DIR).
# Extra arguments go to ctest, e.g.  bash scripts/test.sh -R TestLogger
# ZELOX_SKIP_SANITIZE=1 runs the normal build only (for a quick look while working).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/packages.sh --tests

bash scripts/build.sh
(cd "${ZELOX_BUILD_DIR:-build}" && ctest --output-on-failure --no-tests=error -j"$(nproc)" "$@")

if [ "${ZELOX_SKIP_SANITIZE:-}" != 1 ]; then
  sanitize=${ZELOX_SANITIZE_BUILD_DIR:-build-sanitize}
  echo "== the same tests under AddressSanitizer and UndefinedBehaviorSanitizer ($sanitize)"
  ZELOX_BUILD_DIR=$sanitize bash scripts/build.sh -DCMAKE_BUILD_TYPE=Sanitize -DZELOX_SANITIZE=ON
  (cd "$sanitize" && ctest --output-on-failure --no-tests=error -j"$(nproc)" "$@")
fi
