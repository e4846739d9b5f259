#!/usr/bin/env bash
# Sets up the machine, builds Nimbral and runs every test.
# The tests run inside a private D-Bus session with a throw-away keyring, so
# nothing reaches the desktop, the real keyring or the real home folder.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each phase's wall time goes to stderr, so slow phases show in CI logs.
phase_start=$SECONDS
phase_done() {
  echo "test.sh: $1 took $((SECONDS - phase_start)) s" >&2
  phase_start=$SECONDS
}

# The app's packages and the tools the tests drive.
./scripts/setup.sh test
phase_done setup

BUILD_DIR="${NIMBRAL_BUILD_DIR:-build}"
./scripts/configure.sh "$BUILD_DIR"
cmake --build "$BUILD_DIR"
# The QML module must lint clean.
cmake --build "$BUILD_DIR" --target nimbral_ui_qmllint
phase_done build

./scripts/test-session.sh "$BUILD_DIR"
phase_done tests
