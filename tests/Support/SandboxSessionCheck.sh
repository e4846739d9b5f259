#!/usr/bin/env bash
# A service that the session bus of scripts/sandbox-session.sh starts on
# demand gets the session's throw-away home and XDG folders, not the caller's
# (as the keyring daemon or gvfs would be started), and the session's folder
# is gone afterwards.
#   SandboxSessionCheck.sh <path of sandbox-session.sh>
set -euo pipefail
SESSION="$1"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/nimbral-session-check-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

mkdir -p "$WORK/share/dbus-1/services" "$WORK/caller-home"
cat >"$WORK/probe" <<PROBE
#!/bin/sh
printf '%s\n' "\$HOME" "\$XDG_CONFIG_HOME" "\$XDG_DATA_HOME" "\$XDG_CACHE_HOME" "\$XDG_STATE_HOME" \
  "\$XDG_RUNTIME_DIR" >"$WORK/service-saw"
PROBE
chmod +x "$WORK/probe"
printf '[D-BUS Service]\nName=com.nimbral.test.EnvironmentProbe\nExec=%s\n' "$WORK/probe" \
  >"$WORK/share/dbus-1/services/com.nimbral.test.EnvironmentProbe.service"

caller_home="$WORK/caller-home"
HOME="$caller_home" XDG_CONFIG_HOME="$caller_home/.config" XDG_DATA_HOME="$caller_home/.local/share" \
  XDG_DATA_DIRS="$WORK/share:/usr/share" "$SESSION" sh -c '
    printf "%s\n" "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" \
      "$XDG_RUNTIME_DIR" >"$1/command-saw"
    # The probe ends without taking its name: the call fails, the start is what counts.
    dbus-send --session --print-reply --dest=com.nimbral.test.EnvironmentProbe / \
      org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 || true' sh "$WORK"

fail() { echo "SandboxSessionCheck: $*" >&2; exit 1; }
[ -s "$WORK/service-saw" ] || fail "the session bus did not start the service"
cmp -s "$WORK/command-saw" "$WORK/service-saw" ||
  fail "the service's environment differs from the session's: $(paste -d' ' "$WORK/command-saw" "$WORK/service-saw")"
home="$(sed -n 1p "$WORK/service-saw")"
case "$home" in
  "$caller_home"*) fail "the service got the caller's home $home" ;;
  /tmp/nimbral-session-*/home) ;;
  *) fail "unexpected home $home" ;;
esac
while read -r folder; do
  case "$folder" in "${home%/home}"/*) ;; *) fail "$folder is outside the session's sandbox" ;; esac
done <"$WORK/service-saw"
[ ! -e "${home%/home}" ] || fail "the session's folder ${home%/home} was left behind"
[ -z "$(ls -A "$caller_home")" ] || fail "something was written to the caller's home"
echo "SandboxSessionCheck: the service ran in the session's throw-away home"
