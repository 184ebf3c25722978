#!/usr/bin/env bash
# scripts/run after its build: which game folder the engine gets, and that the build's demo is
# left as the build made it. A stand-in "kvr" records its arguments and writes a skip map into
# the game folder it is given, as the engine does at shutdown.
set -euo pipefail
source "$(dirname "$0")/../../scripts/common.sh"

build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
mkdir -p "$build/demo/game" "$build/demo/game-gdi"
echo "built map" >"$build/demo/game/skip.map"
echo "built gdi map" >"$build/demo/game-gdi/skip.map"
echo "built agi" >"$build/demo/game/kvr.agi"
cat >"$build/kvr" <<'STANDIN'
#!/usr/bin/env bash
printf '%s\n' "$@" >"$(dirname "$0")/args.txt"
echo "player map" >"$1/skip.map"
STANDIN
chmod +x "$build/kvr"

failures=0
# expect NAME "ARGUMENTS THE ENGINE GOT, ONE A LINE" RUN-ARGUMENTS...
expect() {
  local name=$1 wanted=$2
  shift 2
  rm -f "$build/args.txt"
  (kvr_run_engine "$build" "$@") >/dev/null
  local got
  got=$(cat "$build/args.txt")
  if [ "$got" != "$wanted" ]; then
    echo "FAILED: $name: the engine got:"$'\n'"$got"$'\n'"wanted:"$'\n'"$wanted"
    failures=$((failures + 1))
  fi
}

mkdir -p "$build/other"
expect "no arguments run the demo copy" "$build/run/game"
expect "options alone run the demo copy with them" \
  "$build/run/game"$'\n'"--headless"$'\n'"--frames"$'\n'"5" --headless --frames 5
expect "a game folder comes first" "$build/other"$'\n'"--headless" "$build/other" --headless
expect "a demo game of the build runs from its copy" "$build/run/game-gdi" "$build/demo/game-gdi/"

if [ "$(cat "$build/demo/game/skip.map")" != "built map" ] ||
  [ "$(cat "$build/demo/game-gdi/skip.map")" != "built gdi map" ] || [ -e "$build/--headless" ]; then
  echo "FAILED: a run changed the build's demo or made files in the build folder"
  failures=$((failures + 1))
fi
if [ "$(cat "$build/run/game/skip.map")" != "player map" ]; then
  echo "FAILED: the player's skip map in the copy was not kept"
  failures=$((failures + 1))
fi
# A rebuilt demo file reaches the copy.
echo "rebuilt agi" >"$build/demo/game/kvr.agi"
touch -d '+1 minute' "$build/demo/game/kvr.agi"
expect "after a rebuild" "$build/run/game"
if [ "$(cat "$build/run/game/kvr.agi")" != "rebuilt agi" ]; then
  echo "FAILED: the rebuilt start-up file did not reach the copy"
  failures=$((failures + 1))
fi
[ $failures -eq 0 ] && echo "scripts/run: all cases passed"
exit $failures
