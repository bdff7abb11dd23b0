#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer
# on) and runs each for SECONDS (default 60) from its corpus in tests/reliability/corpus.
# New inputs found go to build-fuzz/corpus/<target>, so the kept corpus stays small;
# a crash leaves its input in build-fuzz/ and fails the script.
#   tests/reliability/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/../.."
SECONDS_EACH=${1:-60}
shift || true
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=(fuzz_scene_file fuzz_driver_line fuzz_flat_json fuzz_geo_answer)
if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  echo "fuzz: installing clang and its libFuzzer runtime"
  if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi
  "${SUDO[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -qq --no-install-recommends clang libclang-rt-dev
fi
BUILD=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLIFESPAN_FUZZ=ON -DLIFESPAN_BENCH=OFF \
  -DLIFESPAN_SANITIZE=address,undefined,fuzzer-no-link >/dev/null
cmake --build "$BUILD" -j"${FUZZ_JOBS:-8}" --target "${TARGETS[@]}" >/dev/null
status=0
for t in "${TARGETS[@]}"; do
  seeds=tests/reliability/corpus/${t#fuzz_}
  found=$BUILD/corpus/${t#fuzz_}
  mkdir -p "$found"
  log=$BUILD/$t.log
  if (cd "$BUILD" && "./$t" -max_total_time="$SECONDS_EACH" -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
        -print_final_stats=1 "../$found" "../$seeds" >"$t.log" 2>&1); then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    echo "fuzz: $t ok, $runs inputs in ${SECONDS_EACH} s"
  else
    status=1
    echo "fuzz: $t FAILED; see $log"
    tail -30 "$log"
  fi
done
exit $status
