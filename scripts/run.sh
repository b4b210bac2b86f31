#!/usr/bin/env bash
# Installs what is needed, builds and runs the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/run -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_TESTS=OFF -DZV_BUILD_BENCH=OFF
cmake --build build/run -j"$(nproc)"
exec ./build/run/Zephrovalune "$@"
