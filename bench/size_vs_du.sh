#!/usr/bin/env bash
# Times FS::size against `du -s` on the same synthetic tree (warm cache) and
# prints the ratio. usage: bench/size_vs_du.sh [TREE_DIR]
# Builds with the project (bench programs are on by default) in
# $NIMBRAL_BUILD_DIR (default: build).
set -euo pipefail
RUNS="${RUNS:-15}"
TARGET=fs_size_bench
# shellcheck source=bench/tree_bench_setup.sh
source "$(dirname "$0")/tree_bench_setup.sh"
source bench/du_compare.sh

# Warm the cache, and check both see the same files.
du -s "$TREE" >/dev/null
ours="$("$BIN" --size "$TREE")"
find_bytes="$(find "$TREE" -type f -printf '%b\n' | awk '{s+=$1} END {printf "%.0f", s*512}')"
echo "FS::size: $ours bytes; find -type f %b x 512: $find_bytes bytes"

time_against_du "$RUNS" "$TREE" -- "$BIN" --size "$TREE"
awk -v d="$du_ns" -v o="$our_ns" 'BEGIN {
  printf "du -s: %.1f ms   FS::size (whole process): %.1f ms   ratio: %.2f\n", d/1e6, o/1e6, o/d }'

# The in-process figure, without process start-up.
NIMBRAL_BENCH_TREE="$TREE" "$BIN" --benchmark_filter=BM_FsSize --benchmark_format=console 2>/dev/null | grep BM_FsSize \
  | awk -v d="$du_ns" '{ printf "FS::size in process: %s ms   ratio to du -s: %.2f\n", $2, ($2*1e6)/d }'
