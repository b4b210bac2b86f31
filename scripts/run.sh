#!/usr/bin/env bash
# Installs what is needed, builds and runs the program: for now the engine half,
# which opens the default sound device and answers on the two mailboxes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/run -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_TESTS=OFF -DZV_BUILD_BENCH=OFF
cmake --build build/run -j"$(nproc)" --target zephrovalune-engine
exec ./build/run/zephrovalune-engine
