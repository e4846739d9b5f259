#!/usr/bin/env bash
# Runs a command on an Xvfb of its own, as xvfb-run does, with DISPLAY set.
# Its display number is taken the way X servers and xvfb-run take one: the
# lock file /tmp/.X<n>-lock, made atomically and naming this script, and no
# socket /tmp/.X11-unix/X<n>. Two of these started together, or beside other
# X servers, never share a number, and others see the one held here.
#   WithXServer.sh [-s "<server arguments>"] <command> [arguments...]
set -euo pipefail

server_args=(-screen 0 1280x1024x24)
if [ "${1:-}" = "-s" ]; then
  read -r -a server_args <<<"$2"
  shift 2
fi
[ $# -gt 0 ] || { echo "usage: $0 [-s \"<server arguments>\"] <command> [arguments...]" >&2; exit 2; }

# Guards against a hang only: a loaded machine may take long to start Xvfb.
limit=120
lock=
server=
log="$(mktemp "${TMPDIR:-/tmp}/xvfb-XXXXXX.log")"
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  # Only the lock written here: one found stale and taken over is another's.
  if [ -n "$lock" ] && [ "$(cat "$lock" 2>/dev/null)" = "$(printf '%10d' $$)" ]; then
    rm -f "$lock"
  fi
  rm -f "$log"
}
trap cleanup EXIT

first=100 numbers=900 failures=0
offset=$(($$ % numbers))
started=$SECONDS
for ((i = 0; i < numbers && SECONDS - started < limit; i++)); do
  n=$((first + (offset + i) % numbers))
  [ -e "/tmp/.X11-unix/X$n" ] && continue
  # noclobber opens with O_EXCL: of two takers one fails.
  if ! (set -o noclobber; printf '%10d\n' $$ >"/tmp/.X$n-lock") 2>/dev/null; then
    continue
  fi
  lock="/tmp/.X$n-lock"
  # Looked at again with the lock held: a server that takes no lock may have
  # come in between.
  if [ -e "/tmp/.X11-unix/X$n" ]; then
    rm -f "$lock"; lock=
    continue
  fi
  # Told its number, Xvfb takes no lock of its own; it writes the number to
  # the descriptor once it accepts connections. Without -noreset it resets
  # whenever its last client leaves, and a client connecting just then is
  # turned away ("could not connect to display"), which a loaded machine
  # makes likely.
  coproc XVFB { exec Xvfb ":$n" -displayfd 1 -nolisten tcp -noreset "${server_args[@]}" 2>"$log"; }
  server=$XVFB_PID
  ready=
  read -r -t "$((limit - (SECONDS - started) > 1 ? limit - (SECONDS - started) : 1))" ready <&"${XVFB[0]}" || true
  if [ "$ready" = "$n" ]; then
    export DISPLAY=":$n"
    status=0
    "$@" || status=$?
    exit "$status"
  fi
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  server=
  echo "WithXServer: Xvfb on :$n did not start; its output:" >&2
  cat "$log" >&2
  rm -f "$lock"; lock=
  failures=$((failures + 1))
  # A server that fails this often on numbers no one holds is broken.
  [ "$failures" -lt 3 ] || break
done
echo "WithXServer: no X server could be started" >&2
exit 1
