#!/usr/bin/env bash
# The large-files walk against `find DIR -type f -size +100M` on synthetic
# trees of BENCH_SIZES entries, a few of them files over 100 MiB (allocated,
# not written). Answers: the same list of files.
# usage: bench/large_files_vs_find.sh [build-dir]   (settings: see bench/harness.sh)
source "$(dirname "$0")/harness.sh"
bench_programs "${1:-$BENCH_ROOT/build}" large_files
PROGRAM="$BENCH_BUILD/bench/large_files"

bench_answer() { sort "$2" >"$3"; }

for entries in $BENCH_SIZES; do
  TREE="$BENCH_WORK/tree"
  "$PROGRAM" --make-tree "$TREE" "$entries"
  OURS=("$PROGRAM" --walk "$TREE" 100)
  PEER=(find "$TREE" -type f -size +100M)
  bench_compare "large files vs find, $entries entries"
  rm -rf "$TREE"
done
