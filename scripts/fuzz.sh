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
# A target may say more of its run in a last line `summary: <text>` (matroska_tail: how many of its
# searches crossed two windows or more), which follows a clean run's line in parentheses.
# A time-out is a finding unless its input keeps within the limit in three runs alone (see
# fuzz_target): then it was a busy machine's, and the fuzzing goes on for the time left.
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

# Whether the input a run timed out on takes less than the limit each time it runs alone again.
runs_in_time() {
  local target=$1 input=$2 try
  for try in 1 2 3; do
    "$build/fuzz/$target" -timeout=1 -rss_limit_mb=512 "$input" >/dev/null 2>&1 || return 1
  done
}

# Runs one target: its seeds first, then the fuzzing for SECONDS in all. Its exit status goes to
# logs/<target>.status, the runs and seconds of its fuzzing to logs/<target>.runs, the output of its
# last run of libFuzzer to logs/<target>.last.log (and all of it to logs/<target>.log).
#
# A time-out is a finding when its input takes too long again, run alone: on a machine that other
# work keeps busy, an ordinary input now and then overruns the limit, and repeats in a few
# milliseconds. The fuzzing then goes on for the time left, the input kept as busy-… beside the
# findings and named in the log.
fuzz_target() {
  local target=$1 log=$build/logs/$1.log last=$build/logs/$1.last.log
  local seeds=$build/seeds/$target corpus=$build/corpus/$target findings=$build/findings/$target
  rm -rf "$seeds"
  mkdir -p "$corpus" "$findings"
  local status=0 left=$seconds runs=0 started part input
  : >"$last"
  if ! "$build/fuzz/$target" --make-seeds "$seeds" >"$log" 2>&1; then
    echo seeds >"$build/logs/$target.status"
    return
  fi
  while [ "$left" -gt 0 ]; do
    started=$SECONDS
    status=0
    # Seeds beyond max_len are read cut short: the whole ones are the regression test's.
    "$build/fuzz/$target" -max_total_time="$left" -timeout=1 -rss_limit_mb=512 -max_len=65536 \
      -dict="fuzz/$target.dict" -artifact_prefix="$findings/" -print_final_stats=1 \
      "$corpus" "$seeds" >"$last" 2>&1 || status=$?
    cat "$last" >>"$log"
    left=$((left - (SECONDS - started)))
    # The runs: as the end of the run counts them, else as its last report of progress does.
    part=$(grep -E '^Done [0-9]+ runs' "$last" | tail -n1 | awk '{print $2}' || true)
    [ -n "$part" ] || part=$(grep -oE '^#[0-9]+' "$last" | tail -n1 | tr -d '#' || true)
    runs=$((runs + ${part:-0}))
    input=$(grep -oE 'Test unit written to [^ ]+' "$last" | tail -n1 | awk '{print $NF}' || true)
    if [ "$status" = 0 ] || ! grep -q 'ERROR: libFuzzer: timeout' "$last" || [ -z "$input" ] ||
      ! runs_in_time "$target" "$input"; then
      break
    fi
    mv "$input" "$findings/busy-$(basename "$input")"
    echo "fuzz.sh: $(basename "$input") overran the limit once, not when run alone: fuzzing on" >>"$log"
    status=0
  done
  echo "$runs $((seconds - left))" >"$build/logs/$target.runs"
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

# A target's summaries, one a run of libFuzzer: those that count (`<A> of <B> <what>`) added up.
summary_of() {
  { grep -E '^summary: ' "$1" || true; } | sed 's/^summary: //' | awk '
    { lines[++n] = $0 }
    $1 ~ /^[0-9]+$/ && $2 == "of" && $3 ~ /^[0-9]+$/ {
      what = $0; sub(/^[0-9]+ of [0-9]+ /, "", what)
      if (counted == 0 || what == kind) { a += $1; b += $3; kind = what; counted++ }
    }
    END {
      if (n == 0) exit
      if (counted == n) print a " of " b " " kind
      else { out = lines[1]; for (i = 2; i <= n; i++) out = out "; " lines[i]; print out }
    }'
}

found=0
for target in "${targets[@]}"; do
  log=$build/logs/$target.log
  status=$(cat "$build/logs/$target.status" 2>/dev/null || echo missing)
  if [ "$status" = 0 ]; then
    read -r runs took <"$build/logs/$target.runs"
    summary=$(summary_of "$log")
    echo "$target: $runs runs in $took s, clean${summary:+ ($summary)}"
    continue
  fi
  found=1
  if [ "$status" = seeds ]; then
    echo "$target: its seeds could not be made: $(grep -m1 'seeds cannot be made' "$log" || tail -n1 "$log") ($log)"
    continue
  fi
  input=$(grep -oE '(Test unit|input) written to [^ ]+' "$build/logs/$target.last.log" | tail -n1 |
    awk '{print $NF}' || true)
  echo "$target: $(finding_of "$build/logs/$target.last.log") (${input:-no input written: see $log})"
done
exit $found
