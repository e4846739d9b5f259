#!/usr/bin/env bash
# Sets up the machine, builds Nimbral and runs every test.
# The tests run inside a private D-Bus session with a throw-away keyring, so
# nothing reaches the desktop, the real keyring or the real home folder.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each phase's wall time goes to stderr, passed or failed, so slow phases
# show in CI logs.
phase=
phase_start=$SECONDS
phase_begin() {
  phase=$1
  phase_start=$SECONDS
}
phase_end() {
  echo "test.sh: $phase took $((SECONDS - phase_start)) s ($1)" >&2
  phase=
}
# A failing step ends the script here, with the time of the phase it was in.
trap 'status=$?; if [ -n "$phase" ]; then phase_end "failed, exit status $status"; fi' EXIT

# The app's packages and the tools the tests drive.
phase_begin setup
./scripts/setup.sh test
phase_end passed

phase_begin build
BUILD_DIR="${NIMBRAL_BUILD_DIR:-build}"
./scripts/configure.sh "$BUILD_DIR"
cmake --build "$BUILD_DIR"
# The QML module must lint clean.
cmake --build "$BUILD_DIR" --target nimbral_ui_qmllint
phase_end passed

phase_begin tests
./scripts/test-session.sh "$BUILD_DIR"
phase_end passed
