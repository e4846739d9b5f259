#!/usr/bin/env bash
# The app at rest, against a bare Qt Quick window measured in the same run.
#  - For each state (dashboard, performance, cleanup, help, and the window
#    closed to the tray): the app's CPU from /proc/<pid>/stat and its frames
#    (QSG_RENDER_TIMING) over the measuring time, nothing touched, then the
#    same for a bare window that redraws one changing number every 2 s.
#  - Start to first frame, timed from outside (process start to the frame,
#    loading included), the dashboard against a window with one Text, median
#    of several alternating launches, offscreen and on a virtual X display.
# It only runs what the build folder holds; it never builds.
# Usage: bench/app_at_rest.sh [build-dir] [seconds] [launches]
# Prints one line per state:
#   state NAME: cpu P% frames F/s reference P%
# and one first-frame line per platform with the ratio to the reference.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="$(cd "${1:-build}" && pwd)"
SECONDS_PER_STATE="${2:-60}"
LAUNCHES="${3:-5}"
SETTLE=5
APP="$BUILD_DIR/src/nimbral"
REF="$BUILD_DIR/bench/quick_reference/quick_reference_window"
for program in "$APP" "$REF"; do
  [ -x "$program" ] || { echo "missing $program: build it first (cmake --build $BUILD_DIR)" >&2; exit 1; }
done

# Everything below runs on one virtual X display, so the processes measured
# are started here and their pids are known without matching names, and on a
# session bus of its own: the app is one per session, and other copies of it
# may run on this machine.
if [ "${APP_AT_REST_INNER:-}" != 1 ]; then
  export APP_AT_REST_INNER=1
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$BUILD_DIR" "$SECONDS_PER_STATE" "$LAUNCHES"
fi

# A throw-away home: the app never sees real settings, caches or Trash.
SANDBOX="$(mktemp -d)"
CHILD=""
cleanup() {
  if [ -n "$CHILD" ]; then kill "$CHILD" 2>/dev/null || true; wait "$CHILD" 2>/dev/null || true; fi
  rm -rf "$SANDBOX"
}
trap cleanup EXIT
mkdir -p "$SANDBOX/runtime" "$SANDBOX/tmp" && chmod 700 "$SANDBOX/runtime"
export HOME="$SANDBOX" XDG_CONFIG_HOME="$SANDBOX/.config" XDG_CACHE_HOME="$SANDBOX/.cache" \
       XDG_DATA_HOME="$SANDBOX/.local/share" XDG_STATE_HOME="$SANDBOX/.local/state" \
       XDG_RUNTIME_DIR="$SANDBOX/runtime" TMPDIR="$SANDBOX/tmp"

now_ms() { date +%s%3N; }
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
frames() { grep -ci 'frame rendered' "$1" 2>/dev/null || true; }
HZ=$(getconf CLK_TCK)

# Starts a program in the background with its stderr in $2, waits for its
# first frame and leaves its pid in CHILD.
start() {
  local log=$1; shift
  "$@" 2>"$log" &
  CHILD=$!
  for _ in $(seq 1 600); do
    grep -q 'first-frame-ms' "$log" && return 0
    kill -0 "$CHILD" 2>/dev/null || break
    sleep 0.1
  done
  echo "no first frame from $1" >&2; cat "$log" >&2; exit 1
}

stop() { kill "$CHILD" 2>/dev/null || true; wait "$CHILD" 2>/dev/null || true; CHILD=""; }

# Measures the running CHILD: prints "cpu-percent frames-per-second".
measure() {
  local log=$1 c0 c1 f0 f1 t0 t1
  sleep "$SETTLE"
  c0=$(ticks "$CHILD"); f0=$(frames "$log"); t0=$(now_ms)
  sleep "$SECONDS_PER_STATE"
  c1=$(ticks "$CHILD"); f1=$(frames "$log"); t1=$(now_ms)
  awk -v c="$((c1 - c0))" -v hz="$HZ" -v f="$((f1 - f0))" -v ms="$((t1 - t0))" \
    'BEGIN { printf "%.2f %.2f\n", 100 * (c / hz) / (ms / 1000), f / (ms / 1000) }'
}

# QSG_RENDER_TIMING covers the OpenGL render loops only; the software render
# loop logs its frames under this category.
TIMING_RULES="qt.scenegraph.time.renderloop.debug=true"

# Leaves the reference window's CPU in REFERENCE.
reference() {
  local log="$SANDBOX/reference.log"
  start "$log" env QSG_RENDER_TIMING=1 QT_LOGGING_RULES="$TIMING_RULES" "$REF" --tick
  read -r REFERENCE _ < <(measure "$log")
  stop
}

echo "== at rest, ${SECONDS_PER_STATE} s per state, load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for state in dashboard performance cleanup help tray; do
  log="$SANDBOX/$state.log"
  section=$state; hide=()
  if [ "$state" = tray ]; then section=dashboard; hide=(NIMBRAL_PROBE_HIDE=1); fi
  start "$log" env QSG_RENDER_TIMING=1 QT_LOGGING_RULES="$TIMING_RULES" NIMBRAL_LAUNCH_PROBE=stay "${hide[@]}" "$APP" --section "$section"
  read -r cpu fps < <(measure "$log")
  samples=$(grep -c 'samples=' "$log" || true)
  stop
  # The app reports every tenth sample, one sample every 2 s.
  if [ $((SETTLE + SECONDS_PER_STATE)) -ge 25 ] && [ "$samples" -eq 0 ]; then
    echo "warning: the app reported no metrics samples in state $state" >&2
  fi
  reference
  echo "state $state: cpu ${cpu}% frames ${fps}/s reference ${REFERENCE}%"
done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Process start to first frame, from outside: the wall clock before the
# launch against the one the program reports with its first frame.
launch_ms() {
  local log="$SANDBOX/launch.log" t0 wall
  t0=$(now_ms)
  "$@" 2>"$log" || true
  wall=$(sed -nE 's/.*first-frame-ms=[0-9.]+ wall-ms=([0-9]+).*/\1/p' "$log" | head -n1)
  [ -n "$wall" ] || { echo "no first frame: $*" >&2; cat "$log" >&2; exit 1; }
  echo $((wall - t0))
}

for platform in offscreen xcb; do
  apps=(); refs=()
  for _ in $(seq 1 "$LAUNCHES"); do
    apps+=("$(launch_ms env QT_QPA_PLATFORM=$platform NIMBRAL_LAUNCH_PROBE=quit "$APP" --section dashboard)")
    refs+=("$(launch_ms env QT_QPA_PLATFORM=$platform "$REF" --quit)")
  done
  a=$(median "${apps[@]}"); r=$(median "${refs[@]}")
  name=$platform; [ "$platform" = xcb ] && name=xvfb
  awk -v n="$name" -v a="$a" -v r="$r" -v all="${apps[*]} / ${refs[*]}" \
    'BEGIN { printf "first frame %s: app %d ms reference %d ms ratio %.2f (runs %s)\n", n, a, r, a / r, all }'
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
