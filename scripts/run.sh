#!/usr/bin/env bash
# Sets up the machine, builds Nimbral and starts it. Without a display it
# starts the app on a virtual one (Xvfb) and says so.
set -euo pipefail
cd "$(dirname "$0")/.."

# Only what the app needs to build and run.
./scripts/setup.sh app

BUILD_DIR="${NIMBRAL_BUILD_DIR:-build}"
./scripts/configure.sh "$BUILD_DIR"
cmake --build "$BUILD_DIR" --target nimbral -j "$(nproc)"

APP="$BUILD_DIR/src/nimbral"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found; starting Nimbral on a virtual display (Xvfb)." >&2
  exec xvfb-run --auto-servernum --server-args="-screen 0 1440x900x24" "$APP" "$@"
fi
exec "$APP" "$@"
