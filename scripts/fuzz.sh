#!/usr/bin/env bash
# Long fuzzing run: builds the fuzz targets with clang (build/fuzz) and runs
# every target at once for the given seconds (default 600), one process each,
# from its seeds and what earlier runs kept in build/fuzz/fuzz-work.
# Prints each target's executions and coverage; findings go to
# build/fuzz/fuzz-findings. Usage: bash scripts/fuzz.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift || true
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  targets=(instrument preset project wav engine_message router mailbox)
fi

bash scripts/setup.sh
dir=build/fuzz
if [ ! -f "$dir/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_FUZZ=ON -DZV_BUILD_BENCH=OFF
fi
cmake --build "$dir" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

logs="$dir/fuzz-logs"
mkdir -p "$logs"
pids=()
for t in "${targets[@]}"; do
  # The ctest case's command line, with the long time in place of the short one.
  args=$(cd "$dir" && ctest -R "^test_fuzz_${t}\$" --show-only=json-v1 |
         python3 -c 'import json,sys; t=json.load(sys.stdin)["tests"][0]; print("\0".join(t["command"]))' | tr '\0' '\n')
  mapfile -t cmd <<<"$args"
  cmd=("${cmd[@]/-max_total_time=*/-max_total_time=$seconds}")
  (cd "$dir/fuzz-work" && ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
     UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "${cmd[@]}" >"../fuzz-logs/$t.log" 2>&1) &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "fuzz_${targets[$i]}: FINDING (see $logs/${targets[$i]}.log and $dir/fuzz-findings)"
    status=1
  fi
done
for t in "${targets[@]}"; do
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$logs/$t.log" | awk '{print $2}')
  cov=$(grep -E '#[0-9]+.*(DONE|pulse|NEW|REDUCE)' "$logs/$t.log" | tail -1 | grep -o 'cov: [0-9]* ft: [0-9]*' || true)
  echo "fuzz_$t: ${runs:-?} executions, ${cov:-no coverage line}"
done
exit $status
