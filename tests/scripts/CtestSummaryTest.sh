#!/usr/bin/env bash
# The counts that scripts/test sums up: every ctest run is counted, also one that runs inside
# another command (an X display, a window manager), and a run's status is ctest's. A stand-in
# ctest reports counts that depend on its labels, and records the folder it ran in.
set -euo pipefail
source "$(dirname "$0")/../../scripts/common.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/build"
cat >"$work/bin/ctest" <<'STANDIN'
#!/usr/bin/env bash
pwd >>"$WORK/ran-in.txt"
if [[ " $* " == *" -L xvfb "* ]]; then
  echo "97% tests passed, 2 tests failed out of 60"
  exit 8
fi
echo "100% tests passed, 0 tests failed out of 1607"
STANDIN
# A stand-in display: notes that it ran, then runs its command.
cat >"$work/bin/on-display" <<'STANDIN'
#!/usr/bin/env bash
echo "display" >>"$WORK/runners.txt"
exec "$@"
STANDIN
chmod +x "$work/bin/ctest" "$work/bin/on-display"
touch "$work/runners.txt"
export PATH="$work/bin:$PATH" WORK=$work

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

kvr_run_ctest "$work/build" -LE xvfb >/dev/null || fail "a passing run gave a failure status"
status=0
kvr_run_ctest on-display -- "$work/build" -L xvfb >/dev/null || status=$?
[ $status -eq 8 ] || fail "a run inside a display gave status $status, not ctest's 8"
kvr_run_ctest on-display env -- "$work/build" -L xvfb -R 'Desktop' >/dev/null || true
[ "$kvr_tests_passed" -eq $((1607 + 58 + 58)) ] || fail "passed: $kvr_tests_passed"
[ "$kvr_tests_failed" -eq 4 ] || fail "failed: $kvr_tests_failed"
[ "$(grep -c display "$work/runners.txt")" -eq 2 ] || fail "the display ran $(cat "$work/runners.txt")"
[ "$(sort -u "$work/ran-in.txt")" = "$work/build" ] || fail "ctest ran in $(cat "$work/ran-in.txt")"
[ $failures -eq 0 ] && echo "kvr_run_ctest: all cases passed"
exit $failures
