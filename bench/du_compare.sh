#!/usr/bin/env bash
# Sourced by the scripts that time one of our programs against `du -s`.

# Builds the bench program $2 in the build folder $1 when it is missing.
ensure_bench() {
  if [ ! -x "$1/bench/$2" ]; then
    cmake -S . -B "$1" -G Ninja >/dev/null
    cmake --build "$1" --target "$2" >/dev/null
  fi
}

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# usage: time_against_du RUNS PATH... -- COMMAND...
# Runs `du -s PATH...` and COMMAND in turns, RUNS times, and sets du_ns and
# our_ns to the median wall times in nanoseconds.
time_against_du() {
  local runs=$1
  shift
  local paths=()
  while [ "$1" != "--" ]; do paths+=("$1"); shift; done
  shift
  local du_times=() our_times=() t0 t1 t2
  for _ in $(seq "$runs"); do
    t0=$(date +%s%N); du -s "${paths[@]}" >/dev/null; t1=$(date +%s%N)
    "$@" >/dev/null; t2=$(date +%s%N)
    du_times+=($(( t1 - t0 ))); our_times+=($(( t2 - t1 )))
  done
  du_ns=$(median "${du_times[@]}")
  our_ns=$(median "${our_times[@]}")
}
