#!/usr/bin/env bash
# Every tool the README names is built by scripts/run (it is part of the kvr-tools target), and
# the README says where: the path under build/release/ that the build gives it.
#   ReadmeToolsTest.sh SOURCE_DIR BUILD_DIR   (a Ninja build)
set -euo pipefail
source_dir=$1
build_dir=$2

inputs=$(ninja -C "$build_dir" -t query tools/kvr-tools | sed -n '/input:/,/outputs:/p')
failures=0
for tool in $(grep -o 'kvr-[a-z][a-z-]*' "$source_dir/README.md" | sort -u); do
  [ "$tool" = kvr-tools ] && continue
  # The engine's programs that kvr and kvr-headless run (kvr-engine, kvr-headless-engine) lie
  # beside them, as the README says; they are built with them.
  [[ $tool == *-engine ]] && continue
  path=$(grep -E "^ +[^ ]*/$tool\$" <<<"$inputs" | tr -d ' ' || true)
  if [ -z "$path" ]; then
    echo "FAILED: the README names $tool, which scripts/run does not build (kvr-tools)"
    failures=$((failures + 1))
  elif ! grep -q "build/release/$path" "$source_dir/README.md"; then
    echo "FAILED: the README does not say that $tool is built as build/release/$path"
    failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] && echo "every tool the README names is built where it says"
exit $failures
