#!/usr/bin/env bash
# Runs inside a private session bus (see test.sh): starts a throw-away
# Secret Service, then CTest.
set -euo pipefail
BUILD_DIR="$1"

SANDBOX="$(mktemp -d "${TMPDIR:-/tmp}/nimbral-session-XXXXXX")"
cleanup() {
  if [ -n "${KEYRING_PID:-}" ]; then kill "$KEYRING_PID" 2>/dev/null || true; fi
  rm -rf "$SANDBOX"
}
trap cleanup EXIT

# The keyring daemon keeps its files under this sandbox, never the real home.
mkdir -p "$SANDBOX/home" "$SANDBOX/runtime"
chmod 700 "$SANDBOX/runtime"
export XDG_RUNTIME_DIR="$SANDBOX/runtime"
if command -v gnome-keyring-daemon >/dev/null; then
  # Kept in the foreground of a background job so its PID is known and it is
  # always stopped with the session; its inherited descriptors are closed.
  printf 'nimbral-throwaway' | HOME="$SANDBOX/home" XDG_DATA_HOME="$SANDBOX/home/.local/share" \
    gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- &
  KEYRING_PID=$!
  for _ in $(seq 1 30); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
      # Keyring tests run only against this throw-away keyring, never a real one.
      export NIMBRAL_THROWAWAY_KEYRING=1
      break
    fi
    sleep 0.2
  done
fi

ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
