#!/usr/bin/env bash
# The large-files walk against `find DIR -type f -size +100M` over the same
# tree of about 200,000 entries, warm cache, runs alternated. Prints both
# medians and the ratio ours / find, and checks both list the same files.
# Usage: bench/large_files_vs_find.sh [build-dir] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/du_compare.sh
BUILD_DIR="${1:-build}"
RUNS="${2:-7}"
ensure_bench "$BUILD_DIR" large_files
PROGRAM="$BUILD_DIR/bench/large_files"

TREE="$(mktemp -d "${TMPDIR:-/tmp}/nimbral-large-XXXXXX")"
trap 'rm -rf "$TREE"' EXIT
"$PROGRAM" --make-tree "$TREE"

ours_list=$("$PROGRAM" --walk "$TREE" 100 | sort)
find_list=$(find "$TREE" -type f -size +100M | sort)
if [ "$ours_list" != "$find_list" ]; then
  echo "large_files_vs_find: the walk and find list different files" >&2
  diff <(echo "$ours_list") <(echo "$find_list") >&2 || true
  exit 1
fi
echo "entries: $(find "$TREE" | wc -l), files over 100 MiB: $(wc -l <<<"$find_list")"

# Warm the cache, then alternate.
find "$TREE" -type f -size +100M >/dev/null
find_times=() our_times=()
for _ in $(seq "$RUNS"); do
  t0=$(date +%s%N); find "$TREE" -type f -size +100M >/dev/null; t1=$(date +%s%N)
  "$PROGRAM" --walk "$TREE" 100 >/dev/null; t2=$(date +%s%N)
  find_times+=($(( t1 - t0 ))); our_times+=($(( t2 - t1 )))
done
find_ns=$(median "${find_times[@]}")
our_ns=$(median "${our_times[@]}")
awk -v o="$our_ns" -v f="$find_ns" -v n="$RUNS" 'BEGIN {
  printf "find: %.1f ms, large-files walk: %.1f ms (medians of %d); ratio %.2f\n", f / 1e6, o / 1e6, n, o / f }'
