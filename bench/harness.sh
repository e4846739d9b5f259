# The harness every comparison script sources (not run on its own). It times
# one program of ours against the tool a user would pick instead, both as
# whole processes on the same input:
#  - one untimed run of each first (warm cache), then at least five rounds;
#    odd rounds run ours first, even rounds the peer first;
#  - each run under /usr/bin/time: wall, user + system CPU, peak memory;
#  - each run's answer checked against the peer's (the script says how an
#    output becomes an answer), so a fast wrong answer fails the script;
#  - one line per figure, medians of the rounds:
#    NAME: wall R cpu R memory R (ours W s / C s / M MiB, peer W s / C s / M MiB, load L)
#    R is ours / peer; L the median one-minute load average seen before runs.
#
# Settings (environment):
#   BENCH_ROUNDS   rounds, at least 5 (default 5)
#   BENCH_CPUS     run both sides pinned to these processors (taskset -c list)
#   BENCH_SAMPLE   seconds a timed sample lasts at least (default 0.5): a run
#                  shorter than that is repeated back to back inside one
#                  sample and the figures divided, since /usr/bin/time
#                  counts in hundredths of a second
#   BENCH_SIZES    tree sizes in entries for the scripts that build trees
#                  (default "50000 500000")
#
# A script sets OURS and PEER (arrays: the two commands) and may define:
#   bench_before SIDE            untimed, before every run of SIDE (ours|peer)
#   bench_answer SIDE OUT ANSWER turns a run's output into its answer (default: as is)
#   bench_after SIDE             untimed, after every run; fails if the run left a wrong result
# then calls bench_compare NAME.

set -euo pipefail
BENCH_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BENCH_ROUNDS="${BENCH_ROUNDS:-5}"
BENCH_SAMPLE="${BENCH_SAMPLE:-0.5}"
BENCH_SIZES="${BENCH_SIZES:-50000 500000}"
if [ "$BENCH_ROUNDS" -lt 5 ]; then
  echo "BENCH_ROUNDS must be at least 5" >&2
  exit 2
fi
[ -x /usr/bin/time ] || { echo "GNU time is missing (scripts/setup.sh installs it)" >&2; exit 1; }

# bench_programs BUILD_DIR NAME... : the bench programs of a build folder,
# which must exist already (the harness never builds). Sets BENCH_BUILD.
bench_programs() {
  BENCH_BUILD="$(cd "$1" 2>/dev/null && pwd)" || { echo "no build folder $1" >&2; exit 1; }
  shift
  local name
  for name in "$@"; do
    if [ ! -x "$BENCH_BUILD/bench/$name" ]; then
      echo "missing $BENCH_BUILD/bench/$name: build it first (cmake --build $BENCH_BUILD --target $name)" >&2
      exit 1
    fi
  done
}

# A folder for trees and outputs under ${TMPDIR:-/tmp}, removed on exit,
# with whatever the script added to BENCH_ON_EXIT run first.
BENCH_ON_EXIT=""
bench_exit() {
  eval "$BENCH_ON_EXIT"
  [ -n "${BENCH_WORK:-}" ] && rm -rf "$BENCH_WORK"
  return 0
}
BENCH_WORK="$(mktemp -d "${TMPDIR:-/tmp}/nimbral-bench-XXXXXX")"
trap bench_exit EXIT

bench_before() { :; }
bench_after() { :; }
bench_answer() { cp "$2" "$3"; }

bench_load() { cut -d' ' -f1 /proc/loadavg; }

bench_median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One timed sample of SIDE: REPEAT runs back to back; appends "wall cpu KiB"
# per run to the side's figures and checks the answer of the last run.
bench_run() { # side repeat
  local side="$1" repeat="$2"
  local -n cmd="${side^^}"
  local pin=()
  [ -n "${BENCH_CPUS:-}" ] && pin=(taskset -c "$BENCH_CPUS")
  echo "$(bench_load)" >>"$BENCH_WORK/load"
  bench_before "$side"
  # Each repeat writes the output afresh; the last one's is checked.
  if ! "${pin[@]}" /usr/bin/time -f '%e %U %S %M' -o "$BENCH_WORK/time" \
      bash -c 'out=$1 n=$2; shift 2; for ((i = 0; i < n; i++)); do "$@" >"$out" || exit; done' \
      _ "$BENCH_WORK/$side.out" "$repeat" "${cmd[@]}" 2>"$BENCH_WORK/$side.err"; then
    echo "$side failed: ${cmd[*]}" >&2
    tail -20 "$BENCH_WORK/$side.err" >&2
    exit 1
  fi
  bench_after "$side" || { echo "$side left a wrong result" >&2; exit 1; }
  bench_answer "$side" "$BENCH_WORK/$side.out" "$BENCH_WORK/$side.answer"
  read -r wall user sys kib <"$BENCH_WORK/time"
  awk -v w="$wall" -v u="$user" -v s="$sys" -v m="$kib" -v n="$repeat" \
    'BEGIN { printf "%.4f %.4f %d\n", w / n, (u + s) / n, m }' >>"$BENCH_WORK/$side.figures"
}

# Both answers must be the same; the peer's warm answer is the reference.
bench_check() { # when
  if ! cmp -s "$BENCH_WORK/ours.answer" "$BENCH_WORK/peer.reference"; then
    echo "$BENCH_NAME: our answer differs from the peer's ($1):" >&2
    diff "$BENCH_WORK/ours.answer" "$BENCH_WORK/peer.reference" | head -20 >&2 || true
    exit 1
  fi
  if ! cmp -s "$BENCH_WORK/peer.answer" "$BENCH_WORK/peer.reference"; then
    echo "$BENCH_NAME: the peer's answer changed between runs ($1)" >&2
    exit 1
  fi
}

# How many runs make one sample of SIDE, from its warm-up's wall time.
bench_repeat_for() { # side
  if [ -n "${BENCH_REPEAT:-}" ]; then
    echo "$BENCH_REPEAT"
    return
  fi
  local wall
  wall=$(tail -1 "$BENCH_WORK/$1.figures" | cut -d' ' -f1)
  awk -v w="$wall" -v s="$BENCH_SAMPLE" 'BEGIN { n = (w > 0 ? int(s / w) + 1 : 20); if (n > 20) n = 20; print n }'
}

bench_compare() { # name
  BENCH_NAME="$1"
  rm -f "$BENCH_WORK"/*.figures "$BENCH_WORK/load"
  # Warm-up: untimed for the figures, but its answers must agree too.
  bench_run ours 1
  bench_run peer 1
  cp "$BENCH_WORK/peer.answer" "$BENCH_WORK/peer.reference"
  bench_check warm-up
  local ours_repeat peer_repeat round
  ours_repeat=$(bench_repeat_for ours)
  peer_repeat=$(bench_repeat_for peer)
  rm -f "$BENCH_WORK"/*.figures "$BENCH_WORK/load"
  for ((round = 1; round <= BENCH_ROUNDS; round++)); do
    if ((round % 2)); then
      bench_run ours "$ours_repeat"
      bench_run peer "$peer_repeat"
    else
      bench_run peer "$peer_repeat"
      bench_run ours "$ours_repeat"
    fi
    bench_check "round $round"
  done
  local side column
  declare -A median
  for side in ours peer; do
    for column in 1 2 3; do
      median[$side$column]=$(cut -d' ' -f"$column" "$BENCH_WORK/$side.figures" | bench_median)
    done
  done
  awk -v name="$BENCH_NAME" -v ow="${median[ours1]}" -v oc="${median[ours2]}" -v om="${median[ours3]}" \
      -v pw="${median[peer1]}" -v pc="${median[peer2]}" -v pm="${median[peer3]}" \
      -v load="$(bench_median <"$BENCH_WORK/load")" -v rounds="$BENCH_ROUNDS" \
      -v repeats="$ours_repeat/$peer_repeat" 'function r(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "n/a" }
    BEGIN {
      printf "%s: wall %s cpu %s memory %s (ours %.3f s / %.3f s / %.1f MiB, peer %.3f s / %.3f s / %.1f MiB, load %.2f)\n",
        name, r(ow, pw), r(oc, pc), r(om, pm), ow, oc, om / 1024, pw, pc, pm / 1024, load
      printf "  medians of %d rounds, runs per sample ours/peer %s\n", rounds, repeats > "/dev/stderr"
    }'
}

# The blocks of the folders (and links) themselves under each child of
# ROOT, as "name<TAB>bytes", sorted: what `du` counts beyond the files.
bench_folder_blocks() { # root
  find "$1" -mindepth 1 \( -type d -o -type l \) -printf '%P\t%b\n' \
    | awk -F '\t' '{ split($1, p, "/"); b[p[1]] += $2 * 512 } END { for (k in b) printf "%s\t%d\n", k, b[k] }' \
    | sort
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)${BENCH_CPUS:+ (pinned to processors $BENCH_CPUS)}" >&2
