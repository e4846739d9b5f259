#!/usr/bin/env bash
# FS::size against `du -s` on synthetic trees of BENCH_SIZES entries (files
# mostly small, some hidden, links never followed). Answers: our bytes must
# be du's bytes less the folders' and links' own blocks.
# usage: bench/size_vs_du.sh [build-dir]   (settings: see bench/harness.sh)
source "$(dirname "$0")/harness.sh"
bench_programs "${1:-$BENCH_ROOT/build}" fs_size_bench
PROGRAM="$BENCH_BUILD/bench/fs_size_bench"

bench_answer() {
  if [ "$1" = ours ]; then
    cp "$2" "$3"
  else
    awk -v own="$FOLDER_BYTES" '{ printf "%.0f\n", $1 - own }' "$2" >"$3"
  fi
}

for entries in $BENCH_SIZES; do
  TREE="$BENCH_WORK/tree"
  "$PROGRAM" --make-tree "$TREE" "$entries" >/dev/null
  FOLDER_BYTES=$(bench_folder_blocks "$TREE" | awk -F '\t' '{ s += $2 } END { printf "%.0f", s }')
  FOLDER_BYTES=$((FOLDER_BYTES + $(stat -c %b "$TREE") * 512))
  OURS=("$PROGRAM" --size "$TREE")
  PEER=(du -s -B1 "$TREE")
  bench_compare "size vs du -s, $entries entries"
  rm -rf "$TREE"
done
