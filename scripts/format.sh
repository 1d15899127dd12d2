#!/usr/bin/env bash
# Checks that every C++ file under src, tests, tools, bench and fuzz is as clang-format (with the
# repository's .clang-format) would write it, and names the ones that are not.
#   bash scripts/format.sh         check only (fails on any difference)
#   bash scripts/format.sh --fix   rewrite the files in place
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -d '' files < <(find src tests tools bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run -Werror "${files[@]}" 2>/dev/null; then
  echo "These files are not formatted (bash scripts/format.sh --fix rewrites them):" >&2
  for f in "${files[@]}"; do
    clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || echo "  $f" >&2
  done
  exit 1
fi
