#!/usr/bin/env bash
# Sets up, builds and runs every test.
#   test.sh              Release build in build/
#   test.sh --sanitize   address and undefined-behaviour sanitizer build in build-asan/
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
if [ "${1:-}" = "--sanitize" ]; then
  dir="$top/build-asan"
  bash "$top/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=Debug -DQUILLARY_SANITIZE=ON -DQUILLARY_BENCH=OFF
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$top/tests/support/lsan.supp
else
  dir="$top/build"
  bash "$top/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=Release
fi
cd "$dir"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
