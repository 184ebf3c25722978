# Shared by scripts/run and scripts/test: package set-up and the configure-and-build step.
# Sourced, not run.

KVR_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The processors this machine lets us use: nproc, or fewer when a container's CPU quota says so
# (nproc shows the host's processors there, and a build as wide as those would only queue up and
# fill the memory).
kvr_processors() {
  local count quota="" period=""
  count=$(nproc)
  if [ -r /sys/fs/cgroup/cpu.max ]; then
    read -r quota period </sys/fs/cgroup/cpu.max
  elif [ -r /sys/fs/cgroup/cpu/cpu.cfs_quota_us ] && [ -r /sys/fs/cgroup/cpu/cpu.cfs_period_us ]; then
    quota=$(cat /sys/fs/cgroup/cpu/cpu.cfs_quota_us)
    period=$(cat /sys/fs/cgroup/cpu/cpu.cfs_period_us)
  fi
  if [[ $quota =~ ^[0-9]+$ && $period =~ ^[0-9]+$ ]] && [ "$quota" -gt 0 ] && [ "$period" -gt 0 ]; then
    local allowed=$(((quota + period - 1) / period))
    [ "$allowed" -lt "$count" ] && count=$allowed
  fi
  echo "$count"
}
KVR_JOBS=${KVR_JOBS:-$(kvr_processors)}

# ccache hits across clones of the repository (CI builds a fresh clone in another folder).
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$KVR_ROOT}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}

# Installs the Debian packages of scripts/packages.txt that are missing.
kvr_install_packages() {
  local wanted missing=()
  wanted=$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$KVR_ROOT/scripts/packages.txt" | awk '{print $1}')
  for pkg in $wanted; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing Debian packages: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# kvr_configure BUILD_DIR [cmake options...]
kvr_configure() {
  local dir=$1
  shift
  cmake -S "$KVR_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
}

# kvr_build BUILD_DIR [targets...]
kvr_build() {
  local dir=$1
  shift
  local targets=()
  for t in "$@"; do targets+=(--target "$t"); done
  cmake --build "$dir" -j "$KVR_JOBS" "${targets[@]}"
}

# The tests of every kvr_run_ctest so far that passed and that failed.
kvr_tests_passed=0
kvr_tests_failed=0

# kvr_run_ctest [COMMAND... --] BUILD_DIR [ctest args...]: runs ctest in BUILD_DIR, inside
# COMMAND when one is given (an X display, a window manager), and adds its counts to
# kvr_tests_passed and kvr_tests_failed; ctest's status is the function's.
kvr_run_ctest() {
  local runner=()
  if [[ " $* " == *" -- "* ]]; then
    while [ "$1" != -- ]; do
      runner+=("$1")
      shift
    done
    shift
  fi
  local dir=$1 log status=0 line
  shift
  log=$(mktemp)
  (cd "$dir" && "${runner[@]}" ctest --output-on-failure "$@") 2>&1 | tee "$log" || status=$?
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  rm -f "$log"
  if [ -n "$line" ]; then
    local failed total
    failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    kvr_tests_passed=$((kvr_tests_passed + total - failed))
    kvr_tests_failed=$((kvr_tests_failed + failed))
  fi
  return $status
}

# kvr_demo_copy BUILD_DIR [NAME]: brings BUILD_DIR/run/NAME up to date with the built demo game
# BUILD_DIR/demo/NAME ("game" by default) and prints its path. The engine writes the player's
# data (skip map, error reports, saves) into the game folder it runs; running a copy keeps the
# build output as the build made it, so the next build has nothing to redo. Files of the copy
# newer than the build's (the player's skip map) are kept.
kvr_demo_copy() {
  local game=$1/demo/${2:-game} copy=$1/run/${2:-game}
  mkdir -p "$copy"
  cp -a -u "$game/." "$copy/"
  echo "$copy"
}

# kvr_run_engine BUILD_DIR [GAME_FOLDER] [engine options...]: starts the built engine. Without a
# game folder (no argument, or a first argument that is an option) it runs a copy of the demo; a
# demo game of the build (BUILD_DIR/demo/NAME) also runs from its copy.
kvr_run_engine() {
  local dir=$1 game
  shift
  if [ $# -gt 0 ] && [[ $1 != -* ]]; then
    game=$1
    shift
    local demos
    demos=$(cd "$dir/demo" 2>/dev/null && pwd -P) || demos=""
    if [ -n "$demos" ] && [ -d "$game" ] && [ "$(cd "$game/.." && pwd -P)" = "$demos" ]; then
      game=$(kvr_demo_copy "$dir" "$(basename "$(cd "$game" && pwd -P)")")
    fi
  else
    game=$(kvr_demo_copy "$dir")
  fi
  exec "$dir/kvr" "$game" "$@"
}
