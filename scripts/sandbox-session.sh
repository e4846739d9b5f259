#!/usr/bin/env bash
# Runs a command inside a D-Bus session of its own whose environment is a
# throw-away home: every service that bus starts on demand (the keyring
# daemon, gvfs, a notification server) gets that home and its XDG folders,
# never the caller's. The folder is short and under /tmp, so the sockets of
# those services fit whatever TMPDIR is.
#   scripts/sandbox-session.sh <command> [arguments...]
set -euo pipefail

SESSION_SANDBOX="$(mktemp -d /tmp/nimbral-session-XXXXXX)"
cleanup() { rm -rf "$SESSION_SANDBOX"; }
trap cleanup EXIT

mkdir -p "$SESSION_SANDBOX/home/.cache" "$SESSION_SANDBOX/home/.config" \
  "$SESSION_SANDBOX/home/.local/share" "$SESSION_SANDBOX/home/.local/state" "$SESSION_SANDBOX/runtime"
chmod 700 "$SESSION_SANDBOX/runtime"
export NIMBRAL_SESSION_SANDBOX="$SESSION_SANDBOX"
export HOME="$SESSION_SANDBOX/home"
export XDG_CACHE_HOME="$HOME/.cache" XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share" XDG_STATE_HOME="$HOME/.local/state"
export XDG_RUNTIME_DIR="$SESSION_SANDBOX/runtime"
# Nothing of the caller's desktop session is reachable from inside.
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY XDG_ACTIVATION_TOKEN DESKTOP_STARTUP_ID

status=0
dbus-run-session -- "$@" || status=$?
exit "$status"
