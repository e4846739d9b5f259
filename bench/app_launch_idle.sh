#!/usr/bin/env bash
# Start-up and idle cost of the app.
#  1. Time from starting the process to the main window's first frame
#     (offscreen, median of several launches), as the process reports it and
#     as seen from outside.
#  2. Time from switching section to the first frame of the new screen, on
#     a virtual X display (the monitoring screens, each reached three times).
#  3. CPU use of the idle app over a minute with its window open and the
#     metrics sampling every two seconds, on a virtual X display, and the
#     frames it drew meanwhile (the scene graph's own timing lines).
# Usage: bench/app_launch_idle.sh [build-dir] [idle-seconds] [section]
# With a section ("performance"), the app opens on it.
set -euo pipefail
cd "$(dirname "$0")/.."
# A private session bus: the app runs once per session, so on the desktop's
# bus every launch would only hand over to an app already running there.
if [ -z "${NIMBRAL_BENCH_PRIVATE_BUS:-}" ]; then
  exec env NIMBRAL_BENCH_PRIVATE_BUS=1 dbus-run-session -- "$0" "$@"
fi
BUILD_DIR="${1:-build}"
IDLE_SECONDS="${2:-60}"
SECTION_ARGS=()
[ -n "${3:-}" ] && SECTION_ARGS=(--section "$3")
APP="$BUILD_DIR/src/nimbral"
[ -x "$APP" ] || { echo "build the app first: cmake --build $BUILD_DIR --target nimbral" >&2; exit 1; }

# A throw-away home so the benchmark never touches real settings.
SANDBOX="$(mktemp -d)"
trap 'rm -rf "$SANDBOX"' EXIT
mkdir -p "$SANDBOX/runtime" && chmod 700 "$SANDBOX/runtime"
export HOME="$SANDBOX" XDG_CONFIG_HOME="$SANDBOX/.config" XDG_CACHE_HOME="$SANDBOX/.cache" \
       XDG_DATA_HOME="$SANDBOX/.local/share" XDG_STATE_HOME="$SANDBOX/.local/state" XDG_RUNTIME_DIR="$SANDBOX/runtime"

echo "== start to first frame (offscreen)"
inner=(); outer=()
for i in 1 2 3 4 5 6 7; do
  t0=$(date +%s%N)
  line=$(QT_QPA_PLATFORM=offscreen NIMBRAL_LAUNCH_PROBE=quit "$APP" "${SECTION_ARGS[@]}" 2>&1 | grep -m1 'first-frame-ms' || true)
  t1=$(date +%s%N)
  ms=$(sed -E 's/.*first-frame-ms=([0-9.]+).*/\1/' <<<"$line")
  inner+=("$ms"); outer+=("$(( (t1 - t0) / 1000000 ))")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "in-process first frame, ms: ${inner[*]}  median $(median "${inner[@]}")"
echo "launch to exit after first frame, ms: ${outer[*]}  median $(median "${outer[@]}")"

echo "== start to first frame on a virtual X display (Xvfb, no GPU)"
for backend in opengl software; do
  runs=()
  for i in 1 2 3; do
    line=$(QT_QUICK_BACKEND="$([ "$backend" = software ] && echo software)" NIMBRAL_LAUNCH_PROBE=quit \
      xvfb-run --auto-servernum "$APP" "${SECTION_ARGS[@]}" 2>&1 | grep -m1 'first-frame-ms' || true)
    runs+=("$(sed -E 's/.*first-frame-ms=([0-9.]+).*/\1/' <<<"$line")")
  done
  echo "$backend scene graph, in-process first frame, ms: ${runs[*]}  median $(median "${runs[@]}")"
done

echo "== switching section to its first frame (Xvfb, no GPU)"
SWITCHES="dashboard,performance,help,dashboard,performance,help,dashboard,performance"
log=$(NIMBRAL_PROBE_SWITCH="$SWITCHES" NIMBRAL_LAUNCH_PROBE=quit \
  xvfb-run --auto-servernum --server-args="-screen 0 1440x900x24" "$APP" --section help 2>&1 | grep 'switch-ms' || true)
for target in dashboard performance; do
  runs=($(grep "to=$target " <<<"$log" | sed -E 's/.*switch-ms=([0-9.]+).*/\1/'))
  echo "to $target, ms: ${runs[*]}  median $(median "${runs[@]}")"
done

echo "== idle CPU over ${IDLE_SECONDS} s (window open on Xvfb, sampling on)"
LOG="$SANDBOX/probe.log"
PIDFILE="$SANDBOX/app.pid"
# The app's own process id, written by the shell that then becomes the app:
# never another instance of the same program.
# The software render loop logs its frames under its own category.
NIMBRAL_LAUNCH_PROBE=stay QSG_RENDER_TIMING=1 QT_LOGGING_RULES="qt.scenegraph.time.renderloop.debug=true" xvfb-run --auto-servernum --server-args="-screen 0 1440x900x24" \
  bash -c 'echo $$ >"$0"; exec "$@"' "$PIDFILE" "$APP" "${SECTION_ARGS[@]}" 2>"$LOG" &
RUNNER=$!
pid=""
for _ in $(seq 1 100); do
  [ -s "$PIDFILE" ] && pid=$(cat "$PIDFILE")
  grep -q first-frame-ms "$LOG" 2>/dev/null && [ -n "$pid" ] && break
  sleep 0.1
done
[ -n "$pid" ] && [ -d "/proc/$pid" ] || { echo "the app did not start" >&2; cat "$LOG" >&2; exit 1; }
sleep 5 # let start-up work settle
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
frames() { grep -c -E 'Frame rendered|Frame prepared' "$LOG" || true; }
hz=$(getconf CLK_TCK)
f0=$(frames); c0=$(ticks "$pid"); t0=$(date +%s%N)
sleep "$IDLE_SECONDS"
c1=$(ticks "$pid"); t1=$(date +%s%N); f1=$(frames)
kill "$pid" 2>/dev/null || true
wait "$RUNNER" 2>/dev/null || true
awk -v c="$((c1 - c0))" -v hz="$hz" -v ns="$((t1 - t0))" \
  'BEGIN { printf "CPU: %.2f s of %.1f s wall = %.2f %% of one core\n", c / hz, ns / 1e9, 100 * (c / hz) / (ns / 1e9) }'
awk -v f="$((f1 - f0))" -v ns="$((t1 - t0))" \
  'BEGIN { printf "frames drawn while idle: %d (%.2f per second)\n", f, f / (ns / 1e9) }'
echo "metrics samples reported while running: $(grep -c 'samples=' "$LOG") x 10"
