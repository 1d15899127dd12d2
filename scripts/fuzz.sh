#!/usr/bin/env bash
# Fuzzes the hand-written readers of outside bytes with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer: every target fuzz/<target>.cpp, with its dictionary
# fuzz/<target>.dict and the seeds of its seed maker fuzz/seeds/<target>.cpp.
#
#   bash scripts/fuzz.sh [SECONDS]     each target for SECONDS (default 60), side by side
#
# Installs clang (libFuzzer) when missing, builds the targets into ./build-fuzz (or
# $ZELOX_FUZZ_BUILD_DIR) with clang, makes each target's seeds afresh in build-fuzz/seeds/<target>,
# and runs it on them and on what earlier runs kept in build-fuzz/corpus/<target>. Prints one line
# a target and exits non-zero on any finding:
#   <target>: <N> runs in <S> s, clean
#   <target>: <what it found> (<path of the crashing input>)
# A run's whole output is in build-fuzz/logs/<target>.log; a crashing input replays under the
# regression build with build/tests/TestFuzz_<target> <path>.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]] || [ $# -gt 1 ]; then
  echo "usage: bash scripts/fuzz.sh [SECONDS]" >&2
  exit 2
fi
build=${ZELOX_FUZZ_BUILD_DIR:-build-fuzz}

bash scripts/packages.sh --fuzz

mapfile -t targets < <(find fuzz -maxdepth 1 -name '*.cpp' -printf '%f\n' | sed 's/\.cpp$//' | sort)
mkdir -p "$build/logs"
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Fuzz -DZELOX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++-14 &&
  cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"; } >"$build/logs/build.log" 2>&1; then
  tail -n 40 "$build/logs/build.log" >&2
  echo "fuzz.sh: the build failed (all of it in $build/logs/build.log)" >&2
  exit 1
fi

# AddressSanitizer's quarantine of freed memory (256 MB by default) and the freed memory it keeps
# would count against the 512 MB limit of a run as if the target held them: a smaller quarantine,
# and freed pages given back, keep the limit the target's own. Options given in ASAN_OPTIONS win.
export ASAN_OPTIONS=quarantine_size_mb=8:allocator_release_to_os_interval_ms=200${ASAN_OPTIONS:+:$ASAN_OPTIONS}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 LANG=C.UTF-8

# Runs one target: its seeds first, then the fuzzing; its exit status goes to logs/<target>.status.
fuzz_target() {
  local target=$1 log=$build/logs/$1.log
  local seeds=$build/seeds/$target corpus=$build/corpus/$target findings=$build/findings/$target
  rm -rf "$seeds"
  mkdir -p "$corpus" "$findings"
  local status=0
  if ! "$build/fuzz/$target" --make-seeds "$seeds" >"$log" 2>&1; then
    echo seeds >"$build/logs/$target.status"
    return
  fi
  # Seeds beyond max_len are read cut short: the whole ones are the regression test's.
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=512 -max_len=65536 \
    -dict="fuzz/$target.dict" -artifact_prefix="$findings/" -print_final_stats=1 \
    "$corpus" "$seeds" >>"$log" 2>&1 || status=$?
  echo $status >"$build/logs/$target.status"
}

# What the log of a run that stopped says it found, in a few words: a broken promise, a sanitizer's
# report (its source line), or libFuzzer's own (a time-out, too much memory, a leak, a signal).
finding_of() {
  local log=$1 line pattern
  for pattern in '^broken promise: ' 'runtime error: ' 'ERROR: libFuzzer: (timeout|out-of-memory)' \
    '^SUMMARY: ' 'ERROR: [A-Za-z]+: '; do
    line=$(grep -m1 -E "$pattern" "$log" || true)
    if [ -n "$line" ]; then
      # A sanitizer's report names the source file by its full path: the name is enough.
      echo "$line" | sed -E 's#^==[0-9]+== *##; s#^(SUMMARY|ERROR): ##; s#/[^ :]*/([^/ :]+:[0-9]+)#\1#g'
      return
    fi
  done
  echo "stopped without a report"
}

jobs=$(nproc)
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz_target "$target" &
done
wait

found=0
for target in "${targets[@]}"; do
  log=$build/logs/$target.log
  status=$(cat "$build/logs/$target.status" 2>/dev/null || echo missing)
  if [ "$status" = 0 ] && done_line=$(grep -E '^Done [0-9]+ runs in [0-9]+ second' "$log" | tail -n1); then
    read -r _ runs _ _ took _ <<<"$done_line"
    echo "$target: $runs runs in $took s, clean"
    continue
  fi
  found=1
  if [ "$status" = seeds ]; then
    echo "$target: its seeds could not be made: $(grep -m1 'seeds cannot be made' "$log" || tail -n1 "$log") ($log)"
    continue
  fi
  input=$(grep -oE '(Test unit|input) written to [^ ]+' "$log" | tail -n1 | awk '{print $NF}')
  echo "$target: $(finding_of "$log") (${input:-no input written: see $log})"
done
exit $found
