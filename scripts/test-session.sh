#!/usr/bin/env bash
# Starts a throw-away Secret Service inside a private session bus whose home
# is a throw-away one (see sandbox-session.sh), then runs CTest (one process
# per test) and every test program once as a whole.
set -euo pipefail
if [ -z "${NIMBRAL_SESSION_SANDBOX:-}" ]; then
  exec "$(dirname "$0")/sandbox-session.sh" "$0" "$@"
fi
BUILD_DIR="$(cd "$1" && pwd)"

SANDBOX="$(mktemp -d "${TMPDIR:-/tmp}/nimbral-session-XXXXXX")"
cleanup() {
  if [ -n "${KEYRING_PID:-}" ]; then kill "$KEYRING_PID" 2>/dev/null || true; fi
  rm -rf "$SANDBOX"
}
trap cleanup EXIT

# The keyring daemon keeps its files in the session's throw-away home and its
# socket in the session's runtime folder, never the real ones.
if command -v gnome-keyring-daemon >/dev/null; then
  # Kept in the foreground of a background job so its PID is known and it is
  # always stopped with the session; its inherited descriptors are closed.
  printf 'nimbral-throwaway' | \
    gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- &
  KEYRING_PID=$!
  # Until the daemon owns its name or ends; the limit only guards a hang.
  started=$SECONDS
  while [ $((SECONDS - started)) -lt 120 ] && kill -0 "$KEYRING_PID" 2>/dev/null; do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
      # Keyring tests run only against this throw-away keyring, never a real one.
      export NIMBRAL_THROWAWAY_KEYRING=1
      break
    fi
    sleep 0.2
  done
  if [ -z "${NIMBRAL_THROWAWAY_KEYRING:-}" ]; then
    echo "test-session: the throw-away keyring did not start; its tests are skipped" >&2
  fi
fi

# Each phase's wall time, passed or failed.
outcome() { if [ "$1" -eq 0 ]; then echo passed; else echo "failed, exit status $1"; fi; }

# A screen-reader session (X server, Orca, speech server and app) loads the
# machine like several tests: a quarter of the cores run them side by side,
# at least one (tests/CMakeLists.txt gives each such test an "orca" slot).
RESOURCES="$SANDBOX/resources.json"
orca_slots=$(($(nproc) / 4))
[ "$orca_slots" -ge 1 ] || orca_slots=1
printf '{"version": {"major": 1, "minor": 0}, "local": [{"orca": [{"id": "sessions", "slots": %d}]}]}\n' \
  "$orca_slots" >"$RESOURCES"

# One process per test, as CTest runs them...
status=0
started=$SECONDS
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" --resource-spec-file "$RESOURCES" || status=$?
echo "test-session: one process per test took $((SECONDS - started)) s ($(outcome "$status"))" >&2
started=$SECONDS

# ...and every test program once as a whole, the programs side by side: a
# test that passes only in a fresh process (a fixture sharing a folder, state
# left behind by an earlier test) fails here. Each run has its own limit.
WHOLE="$SANDBOX/whole"
mkdir -p "$WHOLE"
find "$BUILD_DIR/tests" -maxdepth 2 -type f -executable -name '*_tests' -print0 | sort -z |
  xargs -0 -r -P "$(nproc)" -I{} sh -c '
    name=$(basename "$2")
    if ! (cd "$1" && timeout -k 30 1500 "$2" --gtest_brief=1 >"$3/$name.log" 2>&1); then
      echo "$name" >>"$3/failed"
    fi' sh "$BUILD_DIR/tests" {} "$WHOLE"
whole=0
[ ! -s "$WHOLE/failed" ] || whole=1
echo "test-session: whole programs took $((SECONDS - started)) s ($(outcome "$whole"))" >&2
if [ -s "$WHOLE/failed" ]; then
  while read -r name; do
    echo "test-session: $name failed when run as a whole program:" >&2
    tail -n 60 "$WHOLE/$name.log" >&2
  done <"$WHOLE/failed"
  status=1
else
  echo "test-session: every test program passed when run as a whole" >&2
fi
exit "$status"
