#!/usr/bin/env bash
# Configures the build folder the one way every command uses, so that
# run.sh and test.sh share their objects: whichever runs second builds only
# what the first did not (the tests and benchmarks).
#   scripts/configure.sh <build-dir>
# A compiler launcher such as ccache comes from the environment
# (CMAKE_CXX_COMPILER_LAUNCHER), never from here.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${1:?usage: scripts/configure.sh <build-dir>}"
# Line tables are enough for a backtrace with file and line from a failing
# test; full debug information made the whole build a third slower.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
