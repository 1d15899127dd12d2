#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#
#   bash scripts/test.sh            the format check (scripts/format.sh), then the normal build
#                                   (./build or $ZELOX_BUILD_DIR) and its tests, then the same tests
#                                   built with AddressSanitizer and UndefinedBehaviorSanitizer
#                                   (./build-sanitize or $ZELOX_SANITIZE_BUILD_DIR)
#   bash scripts/test.sh ARGS...    the normal build and the tests ARGS choose (ctest arguments,
#                                   e.g. -R TestLogger); no format check, and the sanitizer tree
#                                   only with ZELOX_SANITIZE=1
#   bash scripts/test.sh --stress [ARGS...]
#                                   builds both trees once, then runs the normal tests 5 times
#                                   ($ZELOX_STRESS_ROUNDS) at twice as many jobs as there are
#                                   processors, each time with the sanitizer tests running beside
#                                   them; stops at the first failure and prints its output
#   ZELOX_STRESS_LOAD=1 bash scripts/test.sh --stress [ARGS...]
#                                   the same while one busy loop a processor keeps every core busy
#                                   beside the suites (as a parallel build or another program would)
#
# ZELOX_SKIP_SANITIZE=1 leaves the sanitizer tree out of a whole run.
set -euo pipefail
cd "$(dirname "$0")/.."

stress=0
if [ "${1:-}" = --stress ]; then
  stress=1
  shift
fi

build=${ZELOX_BUILD_DIR:-build}
sanitize=${ZELOX_SANITIZE_BUILD_DIR:-build-sanitize}
jobs=$(nproc)

if [ $stress = 1 ] || [ $# -eq 0 ]; then
  sanitizer=$([ "${ZELOX_SKIP_SANITIZE:-}" = 1 ] && echo 0 || echo 1)
else
  sanitizer=$([ "${ZELOX_SANITIZE:-}" = 1 ] && echo 1 || echo 0)
fi

bash scripts/packages.sh --tests

if [ $stress = 0 ] && [ $# -eq 0 ]; then
  echo "== format (clang-format) of src, tests, tools, bench and fuzz"
  bash scripts/format.sh
fi

build_sanitize_tree() {
  echo "== the tests under AddressSanitizer and UndefinedBehaviorSanitizer ($sanitize)"
  ZELOX_BUILD_DIR=$sanitize bash scripts/build.sh -DCMAKE_BUILD_TYPE=Sanitize -DZELOX_SANITIZE=ON
}

if [ $stress = 0 ]; then
  bash scripts/build.sh
  (cd "$build" && ctest --output-on-failure --no-tests=error -j"$jobs" "$@")
  if [ $sanitizer = 1 ]; then
    build_sanitize_tree
    (cd "$sanitize" && ctest --output-on-failure --no-tests=error -j"$jobs" "$@")
  fi
  exit 0
fi

# ---- Stress: the suite under load, round after round ----
rounds=${ZELOX_STRESS_ROUNDS:-5}
bash scripts/build.sh
if [ $sanitizer = 1 ]; then build_sanitize_tree; fi
logs=$build/stress
rm -rf "$logs"
mkdir -p "$logs"

# A full load beside the suites: one busy loop a processor, each in the background for as long as
# the rounds run, stopped however the script ends.
loaders=()
stop_load() {
  if [ ${#loaders[@]} -gt 0 ]; then kill "${loaders[@]}" 2>/dev/null || true; fi
}
trap stop_load EXIT
if [ "${ZELOX_STRESS_LOAD:-}" = 1 ]; then
  for _ in $(seq "$jobs"); do
    (while :; do :; done) &
    loaders+=($!)
  done
  echo "== stress: $jobs busy loops keep every core busy"
fi
started_at=$(date +%s)

# Starts ctest in folder $1 with log file $2 and the remaining arguments, in a session of its own
# so that the whole run can be stopped at once; sets `started` to the session's id.
start_suite() {
  local dir=$1 log=$2
  shift 2
  (cd "$dir" && exec setsid ctest --output-on-failure --no-tests=error --stop-on-failure "$@") \
    >"$log" 2>&1 &
  started=$!
}

stop_suite() {
  kill -- "-$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

report_failure() {
  echo "== stress round $1 of $rounds: $2 failed; its output ($3):"
  cat "$3"
  exit 1
}

for round in $(seq "$rounds"); do
  echo "== stress round $round of $rounds: $build at -j$((2 * jobs))$([ $sanitizer = 1 ] && echo ", $sanitize beside it at -j$jobs")"
  normal_log=$logs/round-$round-normal.log
  sanitize_log=$logs/round-$round-sanitize.log
  start_suite "$build" "$normal_log" -j$((2 * jobs)) "$@"
  normal=$started
  san=
  if [ $sanitizer = 1 ]; then
    start_suite "$sanitize" "$sanitize_log" -j"$jobs" "$@"
    san=$started
  fi

  # Whichever ends first decides whether the other may go on.
  pending=("$normal" $san)
  while [ ${#pending[@]} -gt 0 ]; do
    set +e
    wait -n -p ended "${pending[@]}"
    status=$?
    set -e
    if [ "$ended" = "$normal" ]; then name=normal log=$normal_log other=$san; else name=sanitizer log=$sanitize_log other=$normal; fi
    if [ $status -ne 0 ]; then
      if [ -n "$other" ]; then stop_suite "$other"; fi
      report_failure "$round" "the $name suite" "$log"
    fi
    remaining=()
    for pid in "${pending[@]}"; do [ "$pid" != "$ended" ] && remaining+=("$pid"); done
    pending=("${remaining[@]}")
  done
  grep -h "tests passed" "$normal_log" $([ $sanitizer = 1 ] && echo "$sanitize_log") | sed 's/^/   /'
done
echo "== stress: $rounds rounds passed in $(( $(date +%s) - started_at )) s (logs in $logs)"
