#!/usr/bin/env bash
# Installs what is needed, builds from scratch (plain, with sanitizers, and with clang for the
# fuzz targets) and runs every test; the fuzz targets run ZV_FUZZ_SECONDS (20) each.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
status=0
for variant in release sanitize fuzz; do
  dir="build/test-$variant"
  rm -rf "$dir"
  labels=()
  if [ "$variant" = release ]; then
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release
  elif [ "$variant" = sanitize ]; then
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DZV_SANITIZE=ON -DZV_BUILD_BENCH=OFF
  else
    # Everything built with clang; only the fuzz targets run, each for a short bounded time.
    CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_FUZZ=ON -DZV_BUILD_BENCH=OFF
    labels=(-L fuzz)
  fi
  cmake --build "$dir" -j"$jobs"
  echo "== ctest ($variant)"
  if ! (cd "$dir" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --output-on-failure -j"$jobs" "${labels[@]}"); then
    status=1
  fi
done
exit $status
