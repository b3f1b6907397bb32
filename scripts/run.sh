#!/usr/bin/env bash
# Sets up, builds (Release) and starts the program. Only the program, its effect plug-ins
# and its language packs are built here; scripts/test.sh builds the tests and benchmarks.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir="$top/build"
bash "$top/scripts/setup.sh"
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$dir" --parallel "$(nproc)" --target quillary quillary_fx quillary_langpacks
exec "$dir/bin/quillary" "$@"
