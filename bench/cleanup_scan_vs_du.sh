#!/usr/bin/env bash
# Times the Smart Cleanup scan (all seven kinds) against `du -s` over the same
# folders of one synthetic home of about 200,000 files (warm cache), and
# prints the ratio. usage: bench/cleanup_scan_vs_du.sh [ROOT]
# Builds with the project in $NIMBRAL_BUILD_DIR (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${NIMBRAL_BUILD_DIR:-build}"
BIN="$BUILD/bench/cleanup_scan"
RUNS="${RUNS:-15}"
source bench/du_compare.sh
ensure_bench "$BUILD" cleanup_scan

CLEANUP=""
ROOT="${1:-}"
if [ -z "$ROOT" ]; then
  ROOT="$(mktemp -d)"
  CLEANUP="$ROOT"
fi
trap '[ -n "$CLEANUP" ] && rm -rf "$CLEANUP"' EXIT
if [ ! -d "$ROOT/home" ]; then
  "$BIN" --make-home "$ROOT" >/dev/null
fi
FOLDERS=(home/.cache home/Library/Caches home/Library/Developer/Xcode/DerivedData home/Library/Logs
         home/.local/share/Trash/files home/Downloads tmp)
PATHS=()
for f in "${FOLDERS[@]}"; do PATHS+=("$ROOT/$f"); done

# Warm the cache, and show what each side counts.
du_bytes="$(du -s --block-size=1 "${PATHS[@]}" | awk '{s+=$1} END {printf "%.0f", s}')"
echo "scan: $("$BIN" --scan "$ROOT")"
echo "du -s over the same folders: $du_bytes bytes (folders' own blocks and recent downloads included)"

time_against_du "$RUNS" "${PATHS[@]}" -- "$BIN" --scan "$ROOT"
awk -v d="$du_ns" -v o="$our_ns" 'BEGIN {
  printf "du -s: %.1f ms   scan (whole process): %.1f ms   ratio: %.2f\n", d/1e6, o/1e6, o/d }'

# The in-process figure, without process start-up.
NIMBRAL_BENCH_HOME="$ROOT" "$BIN" --benchmark_filter=BM_CleanupScan --benchmark_format=console 2>/dev/null \
  | grep BM_CleanupScan | awk -v d="$du_ns" '{ printf "scan in process: %s ms   ratio to du -s: %.2f\n", $2, ($2*1e6)/d }'
