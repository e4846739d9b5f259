#!/usr/bin/env bash
# The Smart Cleanup scan (all seven kinds) against `du -s` over the folders
# it walks, in synthetic homes of BENCH_SIZES files. Answers: our bytes must
# be du's less the folders' own blocks and the recent small downloads the
# scan leaves alone.
# usage: bench/cleanup_scan_vs_du.sh [build-dir]   (settings: see bench/harness.sh)
source "$(dirname "$0")/harness.sh"
bench_programs "${1:-$BENCH_ROOT/build}" cleanup_scan
PROGRAM="$BENCH_BUILD/bench/cleanup_scan"

bench_answer() {
  if [ "$1" = ours ]; then
    awk '{ print $1 }' "$2" >"$3"
  else
    awk -v left="$NOT_OFFERED" '{ s += $1 } END { printf "%.0f\n", s - left }' "$2" >"$3"
  fi
}

for files in $BENCH_SIZES; do
  ROOT="$BENCH_WORK/root"
  mapfile -t PATHS < <("$PROGRAM" --make-home "$ROOT" "$files" | tail -n +2)
  # Folders and links count for du only; so do downloads younger than the
  # scan's age limit (the bench makes them either new or 200 days old).
  NOT_OFFERED=$( { find "${PATHS[@]}" \( -type d -o -type l \) -printf '%b\n'
                   find "$ROOT/home/Downloads" -type f -mtime -100 -printf '%b\n'; } \
                 | awk '{ s += $1 * 512 } END { printf "%.0f", s }')
  OURS=("$PROGRAM" --scan "$ROOT")
  PEER=(du -s -B1 "${PATHS[@]}")
  bench_compare "cleanup scan vs du -s, $files files"
  rm -rf "$ROOT"
done
