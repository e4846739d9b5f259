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
  keyring_env="$(printf 'nimbral-throwaway' | HOME="$SANDBOX/home" XDG_DATA_HOME="$SANDBOX/home/.local/share" \
    gnome-keyring-daemon --unlock --components=secrets --daemonize 2>/dev/null || true)"
  KEYRING_PID="$(printf '%s\n' "$keyring_env" | sed -n 's/^GNOME_KEYRING_PID=//p')"
  if [ -z "$KEYRING_PID" ]; then
    # With only the secrets component the daemon prints nothing: ask the
    # private bus which process owns the Secret Service name.
    # The name can appear a moment after the daemon forks; a miss must not end the run.
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      KEYRING_PID="$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null \
        | sed -n 's/^ *uint32 //p' || true)"
      [ -n "$KEYRING_PID" ] && break
      sleep 0.3
    done
  fi
  # Keyring tests run only against this throw-away keyring, never a real one.
  if [ -n "$KEYRING_PID" ]; then export NIMBRAL_THROWAWAY_KEYRING=1; fi
fi

ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
