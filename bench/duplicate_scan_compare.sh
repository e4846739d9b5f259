#!/usr/bin/env bash
# Times our duplicate scan against jdupes and rmlint on one synthetic tree
# (about 20,000 files, 2 GB, a third of them copies), warm cache, in one run.
# usage: bench/duplicate_scan_compare.sh [tree-dir] [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
TREE="${1:-${TMPDIR:-/tmp}/nimbral-duplicate-bench}"
BUILD_DIR="${2:-${NIMBRAL_BUILD_DIR:-build}}"
RUNS="${RUNS:-5}"
PROGRAM="$BUILD_DIR/bench/duplicate_scan"

[ -x "$PROGRAM" ] || cmake --build "$BUILD_DIR" --target duplicate_scan
if [ ! -f "$TREE/.complete" ]; then
  echo "building the tree in $TREE ..."
  rm -rf "$TREE"
  mkdir -p "$TREE"
  "$PROGRAM" --make-tree "$TREE"
  touch "$TREE/.complete"
fi
echo "tree: $(find "$TREE" -type f -name '*.bin' | wc -l) files, $(du -sh "$TREE" | cut -f1)"

# Warm the page cache so every tool reads from memory.
find "$TREE" -type f -name '*.bin' -print0 | xargs -0 cat > /dev/null

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
timed() { # runs "$@" RUNS times, prints the median wall time in seconds
  for _ in $(seq "$RUNS"); do
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null 2>&1
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }'
  done | median
}

ours_ms=$(NIMBRAL_DUP_TREE="$TREE" "$PROGRAM" --benchmark_repetitions="$RUNS" \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null \
  | awk -F, '/_median"?,/ { print $3 }')
ours=$(awk -v ms="$ours_ms" 'BEGIN { printf "%.6f", ms / 1000 }')
jdupes_s=$(timed jdupes -r -q "$TREE")
rmlint_s=$(timed rmlint -T df -o fdupes:/dev/null "$TREE")

printf 'nimbral duplicate scan: %.3f s\n' "$ours"
printf 'jdupes -r:              %.3f s\n' "$jdupes_s"
printf 'rmlint:                 %.3f s\n' "$rmlint_s"
awk -v o="$ours" -v j="$jdupes_s" -v r="$rmlint_s" \
  'BEGIN { printf "ratio nimbral / jdupes: %.2f\nratio nimbral / rmlint: %.2f\n", o / j, o / r }'
