#!/usr/bin/env bash
# Our removal road against the system's tools, in a throw-away home (never
# the real home or Trash):
#  1. permanent removal of a tree of BENCH_SIZES small files vs `rm -rf`;
#  2. moving ITEMS items (default 10,000) to the Trash in one process vs one
#     `gio trash` over all of them;
#  3. with strace, the system calls each side makes a removed file, and the
#     calls our emptying of the Trash makes an item (what an empty Trash
#     costs taken off);
#  4. emptying a Trash of TRASH_ITEMS items (default 100,000; each a small
#     file with its record), scan and clean as Smart Cleanup does them, vs
#     `rm -rf` of its two folders, and the memory our emptying takes an item.
#     Run it with TMPDIR on a tmpfs (/dev/shm) to time the work itself.
# One session bus and gvfs are started before anything is timed, so `gio`
# pays for neither. Each run gets a fresh copy, made untimed.
# usage: bench/removal_compare.sh [build-dir]   (settings: see bench/harness.sh)
set -euo pipefail
if [ -z "${NIMBRAL_BENCH_SANDBOX:-}" ]; then
  command -v dbus-run-session >/dev/null || { echo "dbus-run-session is missing" >&2; exit 1; }
  SANDBOX="$(mktemp -d "${TMPDIR:-/tmp}/nimbral-removal-bench-XXXXXX")"
  trap 'rm -rf "$SANDBOX"' EXIT
  mkdir -p "$SANDBOX/home/.cache" "$SANDBOX/home/.local/share" "$SANDBOX/runtime" "$SANDBOX/tmp"
  chmod 700 "$SANDBOX/runtime"
  BUILD_DIR="$(cd "${1:-$(dirname "$0")/../build}" && pwd)"
  # The bus, and the gvfs it starts, see the throw-away home too; what they
  # print goes nowhere, the script's own messages go to fd 3.
  env NIMBRAL_BENCH_SANDBOX="$SANDBOX" HOME="$SANDBOX/home" XDG_CACHE_HOME="$SANDBOX/home/.cache" \
    XDG_CONFIG_HOME="$SANDBOX/home/.config" XDG_DATA_HOME="$SANDBOX/home/.local/share" \
    XDG_STATE_HOME="$SANDBOX/home/.local/state" XDG_RUNTIME_DIR="$SANDBOX/runtime" TMPDIR="$SANDBOX/tmp" \
    dbus-run-session -- "$0" "$BUILD_DIR" 3>&2 2>/dev/null
  exit
fi
exec 2>&3 3>&-

source "$(dirname "$0")/harness.sh"
bench_programs "$1" removal
PROGRAM="$BENCH_BUILD/bench/removal"
ITEMS="${ITEMS:-10000}"
CACHE="$HOME/.cache"
TRASH="$XDG_DATA_HOME/Trash"
BENCH_REPEAT=1

count() { find "$1" -mindepth 1 -maxdepth 1 | wc -l; }

# The system calls a command makes, all its threads counted.
calls() {
  strace -f -c -o "$BENCH_WORK/strace" "$@" >/dev/null
  awk '$NF == "total" { print $(NF - 2) }' "$BENCH_WORK/strace"
}
# calls_each WHAT N EMPTY FULL: the calls of FULL less those of EMPTY, over N.
calls_each() {
  awk -v what="$1" -v n="$2" -v e="$3" -v f="$4" 'BEGIN { printf "%s: %.2f system calls each (%d over %d)\n", what, (f - e) / n, f - e, n }'
}

# 1. Permanent removal.
bench_before() { cp -a "$BENCH_WORK/template" "$CACHE/$1"; }
bench_after() { [ ! -e "$CACHE/$1" ]; }
for files in $BENCH_SIZES; do
  rm -rf "$BENCH_WORK/template"
  "$PROGRAM" --make-tree "$BENCH_WORK/template" "$files"
  OURS=("$PROGRAM" --remove "$CACHE/ours")
  PEER=(rm -rf "$CACHE/peer")
  bench_compare "permanent removal vs rm -rf, $files files"
done
if command -v strace >/dev/null; then
  files="${BENCH_SIZES%% *}"
  mkdir "$CACHE/none"
  for side in ours peer; do
    cp -a "$BENCH_WORK/template" "$CACHE/$side"
    if [ "$side" = ours ]; then
      empty=$(calls "$PROGRAM" --remove "$CACHE/none")
      full=$(calls "$PROGRAM" --remove "$CACHE/ours")
    else
      mkdir "$CACHE/none"
      empty=$(calls rm -rf "$CACHE/none")
      full=$(calls rm -rf "$CACHE/peer")
    fi
    calls_each "permanent removal, $side, a file of $files" "$files" "$empty" "$full"
  done
fi
rm -rf "$BENCH_WORK/template"

# 4. Emptying the Trash against `rm -rf` of its folders. The answer: what is
# left in them (nothing, on either side).
TRASH_ITEMS="${TRASH_ITEMS:-100000}"
"$PROGRAM" --make-trash "$BENCH_WORK/trash" "$TRASH_ITEMS"
bench_before() { rm -rf "$TRASH"; cp -a "$BENCH_WORK/trash" "$TRASH"; }
bench_after() { :; }
bench_answer() { find "$TRASH" -mindepth 2 | wc -l >"$3"; }
OURS=("$PROGRAM" --empty-trash)
PEER=(rm -rf "$TRASH/files" "$TRASH/info")
bench_compare "emptying the Trash vs rm -rf, $TRASH_ITEMS items"
# Memory an item: the median peak of the runs above less that of emptying
# an empty Trash.
rm -rf "$TRASH"
mkdir -p "$TRASH/files" "$TRASH/info"
/usr/bin/time -f '%M' -o "$BENCH_WORK/empty-kib" "$PROGRAM" --empty-trash >/dev/null
full_kib=$(cut -d' ' -f3 "$BENCH_WORK/ours.figures" | bench_median)
awk -v f="$full_kib" -v e="$(cat "$BENCH_WORK/empty-kib")" -v n="$TRASH_ITEMS" \
  'BEGIN { printf "emptying the Trash: %.0f bytes of memory an item (peak %.1f MiB, empty Trash %.1f MiB)\n", (f - e) * 1024 / n, f / 1024, e / 1024 }'
rm -rf "$BENCH_WORK/trash" "$TRASH"
bench_before() { :; }
bench_answer() { cp "$2" "$3"; }

# 2. The Trash: ITEMS files side by side, each one item.
command -v gio >/dev/null || { echo "gio is missing: no Trash comparison" >&2; exit 0; }
"$PROGRAM" --make-tree "$BENCH_WORK/made" "$ITEMS"
mkdir "$BENCH_WORK/items"
find "$BENCH_WORK/made" -type f -exec mv -t "$BENCH_WORK/items" {} +
rm -rf "$BENCH_WORK/made"
mapfile -t NAMES < <(ls "$BENCH_WORK/items")
gio info "$HOME" >/dev/null # starts gvfs on this bus
if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.ListNames 2>/dev/null | grep -q org.gtk.vfs.Daemon; then
  echo "gvfs runs on the session bus" >&2
fi

bench_before() {
  rm -rf "$TRASH" "$CACHE/$1"
  cp -a "$BENCH_WORK/items" "$CACHE/$1"
}
bench_after() {
  [ "$(count "$CACHE/$1")" -eq 0 ] && [ "$(count "$TRASH/files")" -eq "$ITEMS" ] \
    && [ "$(count "$TRASH/info")" -eq "$ITEMS" ]
}
OURS=("$PROGRAM" --trash "$CACHE/ours")
PEER=(env -C "$CACHE/peer" gio trash -- "${NAMES[@]}")
bench_compare "Trash move vs gio trash, $ITEMS items"

# 3. Emptying the Trash: what one item costs.
if command -v strace >/dev/null; then
  rm -rf "$TRASH"
  empty=$(calls "$PROGRAM" --empty-trash)
  rm -rf "$CACHE/ours"
  cp -a "$BENCH_WORK/items" "$CACHE/ours"
  "$PROGRAM" --trash "$CACHE/ours"
  full=$(calls "$PROGRAM" --empty-trash)
  [ "$(count "$TRASH/files")" -eq 0 ] && [ "$(count "$TRASH/info")" -eq 0 ] \
    || { echo "emptying the Trash left something" >&2; exit 1; }
  calls_each "emptying the Trash, an item of $ITEMS" "$ITEMS" "$empty" "$full"
else
  echo "strace is missing: no count of system calls" >&2
fi
