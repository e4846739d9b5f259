#!/usr/bin/env bash
# Compares our duplicate scan with jdupes, each as a whole process on the same
# tree with a warm cache, runs alternated: wall time, CPU time (user + system)
# and peak resident memory, medians of RUNS runs. Fails when either tool
# fails or when our groups are not jdupes' groups with the most waste.
# Prints one line per tree: "tree NAME: wall R cpu R memory R" (ours / jdupes).
#
# usage: bench/duplicate_scan_compare.sh [--all | TREE-KIND...]   (default: few-sizes)
#   tree kinds: few-sizes (20,000 files, 2 GB), small-files (300,000 files of
#   1-64 KiB), huge (four files of 2 GiB); trees are built once under
#   ${TMPDIR:-/tmp}/nimbral-dup-KIND. RUNS (default 5), BUILD_DIR (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-${NIMBRAL_BUILD_DIR:-build}}"
RUNS="${RUNS:-5}"
PROGRAM="$BUILD_DIR/bench/duplicate_scan"
MAX_GROUPS=500

kinds=("$@")
if [ "${#kinds[@]}" -eq 0 ]; then kinds=(few-sizes); fi
if [ "${kinds[0]}" = "--all" ]; then kinds=(few-sizes small-files huge); fi

cmake --build "$BUILD_DIR" --target duplicate_scan >/dev/null
command -v jdupes >/dev/null || { echo "jdupes is missing (scripts/setup.sh installs it)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time is missing (scripts/setup.sh installs it)" >&2; exit 1; }

WORK="$(mktemp -d "${TMPDIR:-/tmp}/nimbral-dup-compare-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# One line per group: its paths sorted and joined by tabs, then its waste.
normalise() {
  awk 'BEGIN { g = 0 } NF == 0 { g++; next } { print g "\t" $0 }' "$1" \
    | sort -t "$(printf '\t')" -k1,1n -k2 \
    | awk -F '\t' '!started || $1 != last { if (started) print line "\t" n; line = $2; n = 1; last = $1; started = 1; next }
                   { line = line "\t" $2; n++ } END { if (NR > 0) print line "\t" n }' >"$1.groups"
  cut -f1 "$1.groups" | xargs -r -d '\n' stat -c %s >"$1.sizes"
  paste "$1.groups" "$1.sizes" | awk -F '\t' '{ n = $(NF - 1); s = $NF; $NF = ""; $(NF - 1) = "";
    sub(/[ \t]+$/, ""); printf "%d\t%s\n", s * (n - 1), $0 }' OFS='\t' >"$1.waste"
}

check_groups() { # ours jdupes
  normalise "$1"
  normalise "$2"
  local ours jd expected
  ours=$(wc -l <"$1.waste")
  jd=$(wc -l <"$2.waste")
  expected=$((jd < MAX_GROUPS ? jd : MAX_GROUPS))
  if [ "$ours" -ne "$expected" ]; then
    echo "groups: ours $ours, expected $expected (jdupes found $jd)" >&2
    return 1
  fi
  # Every group of ours is one of jdupes' ...
  if [ -n "$(comm -23 <(cut -f2- "$1.waste" | sort) <(cut -f2- "$2.waste" | sort))" ]; then
    echo "groups: some of ours are not jdupes' groups" >&2
    return 1
  fi
  # ... and they waste what jdupes' top groups waste (ties at the cut may differ).
  if ! cmp -s <(cut -f1 "$1.waste" | sort -rn) <(cut -f1 "$2.waste" | sort -rn | head -n "$expected"); then
    echo "groups: ours are not the ones with the most waste" >&2
    return 1
  fi
}

measure() { # label out-file command...
  local label="$1" out="$2"
  shift 2
  if ! /usr/bin/time -f '%e %U %S %M' -o "$WORK/time" "$@" >"$out" 2>"$WORK/stderr"; then
    echo "$label failed:" >&2
    cat "$WORK/stderr" >&2
    exit 1
  fi
  read -r wall user sys rss <"$WORK/time"
  echo "$wall $(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }') $rss" >>"$WORK/$label.times"
}

for kind in "${kinds[@]}"; do
  TREE="${TMPDIR:-/tmp}/nimbral-dup-$kind"
  if [ ! -f "$TREE/.complete" ]; then
    echo "building the $kind tree in $TREE ..." >&2
    rm -rf "$TREE"
    mkdir -p "$TREE"
    "$PROGRAM" --make-tree "$kind" "$TREE"
    touch "$TREE/.complete"
  fi
  # Warm the page cache so both tools read from memory.
  find "$TREE" -type f -name '*.bin' -print0 | xargs -0 cat >/dev/null
  rm -f "$WORK"/*.times
  for _ in $(seq "$RUNS"); do
    measure ours "$WORK/ours.txt" "$PROGRAM" --scan "$TREE"
    measure jdupes "$WORK/jdupes.txt" jdupes -r -q "$TREE"
  done
  check_groups "$WORK/ours.txt" "$WORK/jdupes.txt"
  ratio() { # column
    local o j
    o=$(cut -d' ' -f"$1" "$WORK/ours.times" | median)
    j=$(cut -d' ' -f"$1" "$WORK/jdupes.times" | median)
    awk -v o="$o" -v j="$j" 'BEGIN { printf "%.2f", (j > 0 ? o / j : 0) }'
  }
  for label in ours jdupes; do
    printf '%s %s: wall %s s, cpu %s s, memory %s KiB (medians of %s)\n' "$kind" "$label" \
      "$(cut -d' ' -f1 "$WORK/$label.times" | median)" "$(cut -d' ' -f2 "$WORK/$label.times" | median)" \
      "$(cut -d' ' -f3 "$WORK/$label.times" | median)" "$RUNS" >&2
  done
  echo "tree $kind: wall $(ratio 1) cpu $(ratio 2) memory $(ratio 3)"
done
