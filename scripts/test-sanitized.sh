#!/usr/bin/env bash
# Builds Nimbral in its own folder with the address and undefined-behaviour
# sanitizers and runs every test the way the README command does (inside a
# private D-Bus session with a throw-away keyring). Slow: not part of .ci/run;
# run it before closing work that touches the core.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh test

BUILD_DIR="${NIMBRAL_SANITIZED_BUILD_DIR:-build-asan}"
# GCC 12 reports optional<QString> members as maybe uninitialized once the
# address checks are in (a known false alarm); it stays a warning here.
SANITIZE="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -Wno-error=maybe-uninitialized"

# Qt and the system libraries are not built with the sanitizers: their own
# allocations at exit are not ours to report, and an ODR check across them
# only reports what we cannot change.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:detect_odr_violation=0:abort_on_error=1:strict_init_order=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNIMBRAL_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$SANITIZE" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$BUILD_DIR"

exec ./scripts/test-session.sh "$BUILD_DIR"
