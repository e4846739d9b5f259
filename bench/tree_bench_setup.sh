# Shared set-up of the comparison scripts that time a program of ours on a
# synthetic tree: sourced, not run. Needs BIN (the program) and TARGET (its
# build target); takes the tree folder as the script's first argument, or
# makes one in a temporary folder removed on exit. Leaves the tree in TREE.
cd "$(dirname "${BASH_SOURCE[0]}")/.."
BUILD="${NIMBRAL_BUILD_DIR:-build}"
BIN="$BUILD/bench/$TARGET"

if [ ! -x "$BIN" ]; then
  cmake -S . -B "$BUILD" -G Ninja >/dev/null
  cmake --build "$BUILD" --target "$TARGET" >/dev/null
fi

CLEANUP=""
TREE="${1:-}"
if [ -z "$TREE" ]; then
  WORK="$(mktemp -d)"
  CLEANUP="$WORK"
  TREE="$WORK/tree"
fi
trap '[ -n "$CLEANUP" ] && rm -rf "$CLEANUP"' EXIT
[ -d "$TREE" ] || "$BIN" --make-tree "$TREE"

now() { date +%s%N; }
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
