#!/usr/bin/env bash
# Sets up, builds (Release) and starts the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
bash "$top/scripts/build.sh" "$top/build" -DCMAKE_BUILD_TYPE=Release
exec "$top/build/bin/quillary" "$@"
