#!/usr/bin/env bash
# Our removal road against the system's tools, on identical trees, in one run:
#  1. permanent removal of a 100,000-file tree vs `rm -rf` of a copy;
#  2. moving 10,000 items to the Trash vs `gio trash` on a copy.
# Each figure is the median wall time of RUNS runs; both sides start a process.
# Everything happens in a throw-away home (never the real home or Trash).
# usage: bench/removal_compare.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-${NIMBRAL_BUILD_DIR:-build}}"
RUNS="${RUNS:-5}"
FILES="${FILES:-100000}"
ITEMS="${ITEMS:-10000}"
PROGRAM="$BUILD_DIR/bench/removal"
[ -x "$PROGRAM" ] || cmake --build "$BUILD_DIR" --target removal

SANDBOX="$(mktemp -d "${TMPDIR:-/tmp}/nimbral-removal-bench-XXXXXX")"
trap 'rm -rf "$SANDBOX"' EXIT
mkdir -p "$SANDBOX/home/.cache" "$SANDBOX/home/.local/share" "$SANDBOX/runtime"
chmod 700 "$SANDBOX/runtime"
export HOME="$SANDBOX/home" XDG_CACHE_HOME="$SANDBOX/home/.cache" XDG_CONFIG_HOME="$SANDBOX/home/.config" \
       XDG_DATA_HOME="$SANDBOX/home/.local/share" XDG_STATE_HOME="$SANDBOX/home/.local/state" \
       XDG_RUNTIME_DIR="$SANDBOX/runtime" TMPDIR="$SANDBOX/tmp"
mkdir -p "$TMPDIR"
CACHE="$HOME/.cache"
TRASH="$XDG_DATA_HOME/Trash"

ms() { echo $(( ($2 - $1) / 1000000 )); }
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}'; }

"$PROGRAM" --make-tree "$SANDBOX/template" "$FILES"
# The machine may be shared: the figures mean little without its load.
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

echo "== permanent removal of a $FILES-file tree (median of $RUNS, ms)"
ours=(); theirs=()
for _ in $(seq "$RUNS"); do
  cp -a "$SANDBOX/template" "$CACHE/a"; cp -a "$SANDBOX/template" "$CACHE/b"; sync
  t0=$(date +%s%N); rm -rf "$CACHE/a"; t1=$(date +%s%N)
  theirs+=("$(ms "$t0" "$t1")")
  t0=$(date +%s%N); "$PROGRAM" --remove "$CACHE/b"; t1=$(date +%s%N)
  ours+=("$(ms "$t0" "$t1")")
  [ ! -e "$CACHE/b" ] || { echo "our removal left $CACHE/b behind" >&2; exit 1; }
done
o=$(median "${ours[@]}"); t=$(median "${theirs[@]}")
echo "rm -rf: ${t} ms   ours: ${o} ms   ratio: $(ratio "$o" "$t")"

if ! command -v gio >/dev/null || ! command -v dbus-run-session >/dev/null; then
  echo "gio or dbus-run-session missing: no Trash comparison"; exit 0
fi
echo "== moving $ITEMS items to the Trash (median of $RUNS, ms)"
ours=(); theirs=()
for _ in $(seq "$RUNS"); do
  # A "g" left from the last run would take the copy inside it as one item.
  rm -rf "$TRASH" "$CACHE/t" "$CACHE/g"; mkdir -p "$CACHE/t"
  "$PROGRAM" --make-tree "$CACHE/t/a" "$ITEMS"; mv "$CACHE/t/a"/d*/* "$CACHE/t/"; rm -rf "$CACHE/t/a"
  cp -a "$CACHE/t" "$CACHE/g"; sync
  t0=$(date +%s%N)
  dbus-run-session -- bash -c 'cd "$1" && find . -mindepth 1 -maxdepth 1 -print0 | xargs -0 gio trash' _ "$CACHE/g" 2>/dev/null
  t1=$(date +%s%N)
  theirs+=("$(ms "$t0" "$t1")")
  [ -z "$(ls -A "$CACHE/g")" ] || { echo "gio left items behind" >&2; exit 1; }
  [ "$(ls "$TRASH/files" | wc -l)" -eq "$ITEMS" ] || { echo "gio's Trash move is incomplete" >&2; exit 1; }
  rm -rf "$TRASH"
  t0=$(date +%s%N); "$PROGRAM" --trash "$CACHE/t"; t1=$(date +%s%N)
  ours+=("$(ms "$t0" "$t1")")
  [ "$(ls "$TRASH/files" | wc -l)" -eq "$ITEMS" ] || { echo "our Trash move is incomplete" >&2; exit 1; }
done
o=$(median "${ours[@]}"); t=$(median "${theirs[@]}")
echo "gio trash: ${t} ms   ours: ${o} ms   ratio: $(ratio "$o" "$t")"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
