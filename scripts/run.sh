#!/usr/bin/env bash
# Installs what is needed, builds and starts the program: the engine on the
# default sound device and the editor window. The working directory is the
# repository's root: "project_save.json" is read and written there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/run -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_TESTS=OFF -DZV_BUILD_BENCH=OFF
cmake --build build/run -j"$(nproc)" --target zephrovalune
exec ./build/run/zephrovalune
