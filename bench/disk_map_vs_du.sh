#!/usr/bin/env bash
# Times one disk map of a folder with 20 children (200,000 entries, warm
# cache) against `du -d1 -x` over the same folder, both as whole processes,
# and prints the ratio. usage: bench/disk_map_vs_du.sh [TREE_DIR]
set -euo pipefail
RUNS="${RUNS:-11}"
TARGET=DiskMapBench
# shellcheck source=bench/tree_bench_setup.sh
source "$(dirname "$0")/tree_bench_setup.sh"

export QT_QPA_PLATFORM=offscreen
# Warm the cache and show both totals.
du_total=$(du -d1 -x -B1 "$TREE" | tail -1 | cut -f1)
ours=$("$BIN" --map "$TREE")
echo "du -d1 -x: $du_total bytes (the folder itself included); disk map: $ours"

du_times=(); our_times=()
for _ in $(seq "$RUNS"); do
  t0=$(now); du -d1 -x "$TREE" >/dev/null; t1=$(now)
  "$BIN" --map "$TREE" >/dev/null; t2=$(now)
  du_times+=($(( t1 - t0 ))); our_times+=($(( t2 - t1 )))
done
du_ns=$(median "${du_times[@]}")
our_ns=$(median "${our_times[@]}")
awk -v d="$du_ns" -v o="$our_ns" 'BEGIN {
  printf "du -d1 -x: %.1f ms   disk map (whole process): %.1f ms   ratio: %.2f\n", d/1e6, o/1e6, o/d }'
