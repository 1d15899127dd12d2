#!/usr/bin/env bash
# Builds the benchmarks (in ./build-bench, optimised) and runs every one of them, or those whose
# name matches the first argument. Inputs are generated under the build folder on first use.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/packages.sh --tests
build=${ZELOX_BENCH_BUILD_DIR:-build-bench}
ZELOX_BUILD_DIR=$build bash scripts/build.sh -DCMAKE_BUILD_TYPE=Release -DZELOX_BUILD_BENCH=ON
export ZELOX_BUILD_DIR=$PWD/$build
for bench in "$build"/bench/*Bench; do
  name=$(basename "$bench")
  if [ -n "${1:-}" ] && [[ $name != *$1* ]]; then continue; fi
  echo "== $name"
  "$bench"
done
