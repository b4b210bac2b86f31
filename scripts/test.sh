#!/usr/bin/env bash
# Installs what is needed, builds from scratch (plain and with sanitizers) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
status=0
for variant in release sanitize; do
  dir="build/test-$variant"
  rm -rf "$dir"
  if [ "$variant" = release ]; then
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release
  else
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DZV_SANITIZE=ON -DZV_BUILD_BENCH=OFF
  fi
  cmake --build "$dir" -j"$jobs"
  echo "== ctest ($variant)"
  if ! (cd "$dir" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --output-on-failure -j"$jobs"); then
    status=1
  fi
done
exit $status
