#!/usr/bin/env bash
# One disk map of a folder with 20 children against `du -d1 -x` over the
# same folder, on synthetic trees of BENCH_SIZES entries. The disk map sizes
# children on several threads, so its wall ratio is lower than its CPU ratio.
# Answers: each child's bytes must be du's less the child's folders' own blocks.
# usage: bench/disk_map_vs_du.sh [build-dir]   (settings: see bench/harness.sh)
source "$(dirname "$0")/harness.sh"
bench_programs "${1:-$BENCH_ROOT/build}" DiskMapBench
PROGRAM="$BENCH_BUILD/bench/DiskMapBench"
export QT_QPA_PLATFORM=offscreen

bench_answer() {
  if [ "$1" = ours ]; then
    sort "$2" >"$3"
  else
    # "bytes<TAB>path" per child and the folder itself last, which goes.
    awk -F '\t' -v root="$TREE" 'NR == FNR { own[$1] = $2; next }
      $2 != root { n = $2; sub(/.*\//, "", n); printf "%s\t%.0f\n", n, $1 - own[n] }' \
      "$BENCH_WORK/own" "$2" | sort >"$3"
  fi
}

for entries in $BENCH_SIZES; do
  TREE="$BENCH_WORK/tree"
  "$PROGRAM" --make-tree "$TREE" "$entries" >/dev/null
  bench_folder_blocks "$TREE" >"$BENCH_WORK/own"
  OURS=("$PROGRAM" --map "$TREE")
  PEER=(du -d1 -x -B1 "$TREE")
  bench_compare "disk map vs du -d1 -x, $entries entries"
  rm -rf "$TREE"
done
