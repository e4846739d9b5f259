#!/usr/bin/env bash
# Our duplicate scan against `jdupes -r -q -A` (hidden files left out, as
# our scan leaves them out) on synthetic trees that fit the page cache.
# Answers: the same groups (ours are the 500 that waste the most; at that
# cut only the wastes must agree, since equal wastes may be cut either way).
#
# usage: bench/duplicate_scan_compare.sh [build-dir] [--all | TREE-KIND...]
#   tree kinds (default: few-sizes huge):
#     few-sizes    20,000 files, 2 GB, 40 lengths, copies that mostly differ late
#     small-files  300,000 files of 1-16 KiB, 2.5 GB, about 150 per length
#     huge         two equal files of 1 GiB
#   Trees are built under a temporary folder and removed after.
#   Settings: see bench/harness.sh.
source "$(dirname "$0")/harness.sh"
BUILD_ARG="$BENCH_ROOT/build"
if [ $# -gt 0 ] && [ -d "$1" ]; then BUILD_ARG="$1"; shift; fi
bench_programs "$BUILD_ARG" duplicate_scan
PROGRAM="$BENCH_BUILD/bench/duplicate_scan"
command -v jdupes >/dev/null || { echo "jdupes is missing (scripts/setup.sh installs it)" >&2; exit 1; }
MAX_GROUPS=500

kinds=("$@")
if [ "${#kinds[@]}" -eq 0 ]; then kinds=(few-sizes huge); fi
if [ "${kinds[0]}" = "--all" ]; then kinds=(few-sizes small-files huge); fi

# Groups as "waste<TAB>path<TAB>path...", paths sorted, the 500 with the most
# waste; a group whose waste equals the 500th's is its waste alone.
bench_answer() {
  local raw="$2"
  awk 'BEGIN { g = 0 } NF == 0 { g++; next } { print g "\t" $0 }' "$raw" \
    | sort -t "$(printf '\t')" -k1,1n -k2 \
    | awk -F '\t' '!started || $1 != last { if (started) print line; line = $2; last = $1; started = 1; next }
                   { line = line "\t" $2 } END { if (started) print line }' >"$raw.groups"
  cut -f1 "$raw.groups" | xargs -r -d '\n' stat -c %s >"$raw.sizes"
  paste "$raw.sizes" "$raw.groups" \
    | awk -F '\t' '{ printf "%.0f", $1 * (NF - 2); for (i = 2; i <= NF; i++) printf "\t%s", $i; printf "\n" }' \
    | sort -t "$(printf '\t')" -k1,1nr -k2 | awk -v n="$MAX_GROUPS" 'NR <= n' >"$raw.waste"
  local cut=""
  [ "$(wc -l <"$raw.waste")" -eq "$MAX_GROUPS" ] && cut=$(tail -1 "$raw.waste" | cut -f1)
  awk -F '\t' -v cut="$cut" '$1 == cut { print $1; next } { print }' "$raw.waste" | sort >"$3"
}

for kind in "${kinds[@]}"; do
  TREE="$BENCH_WORK/$kind"
  echo "building the $kind tree ..." >&2
  "$PROGRAM" --make-tree "$kind" "$TREE"
  find "$TREE" -type f -print0 | xargs -0 cat >/dev/null
  OURS=("$PROGRAM" --scan "$TREE")
  PEER=(jdupes -r -q -A "$TREE")
  bench_compare "duplicates vs jdupes, $kind"
  rm -rf "$TREE"
done
