#!/usr/bin/env bash
# Times the README test command as CI runs it: a fresh clone of HEAD, no
# compiler cache, restricted to two cores. Prints minutes for set-up, build
# and tests, the build's CPU time, and the ten slowest build steps.
# Usage: bench/ci_time.sh [cores]   (default 0,1)
set -euo pipefail
SRC="$(cd "$(dirname "$0")/.." && pwd)"
CORES="${1:-0,1}"
NCORES=$(( $(tr -cd ',' <<<"$CORES" | wc -c) + 1 ))
WORK="$(mktemp -d "${TMPDIR:-/tmp}/nimbral-ci-time-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

git clone -q "$SRC" "$WORK/clone"
cd "$WORK/clone"
LOG="$WORK/run.log"
# A cache of earlier compiles would hide the real cost.
unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER
export CMAKE_BUILD_PARALLEL_LEVEL="$NCORES"

TIMEFORMAT='%R %U %S'
{ time taskset -c "$CORES" ./scripts/test.sh >"$LOG" 2>&1; } 2>"$WORK/times" || {
  # The clone goes with the run; its log is kept for the post-mortem.
  KEPT="${TMPDIR:-/tmp}/nimbral-ci-time-failed.log"
  cp "$LOG" "$KEPT"
  grep -A25 -E "^\[  FAILED  \]|: Failure$" "$LOG" | head -60
  tail -20 "$LOG"; echo "ci_time: the test command failed; whole log in $KEPT" >&2; exit 1; }
read -r wall user sys <"$WORK/times"

minutes() { awk -v s="$1" 'BEGIN { printf "%.1f", s / 60 }'; }
for phase in setup build tests; do
  s=$(sed -n "s/^test.sh: $phase took \([0-9]*\) s$/\1/p" "$LOG")
  echo "$phase: $(minutes "${s:-0}") min"
done
echo "total: $(minutes "$wall") min on $NCORES cores (CPU: user $(minutes "$user") min, system $(minutes "$sys") min)"
echo "slowest build steps (s):"
awk 'NR > 1 { printf "%8.1f  %s\n", ($2 - $1) / 1000, $4 }' build/.ninja_log | sort -rn | sed -n 1,10p
