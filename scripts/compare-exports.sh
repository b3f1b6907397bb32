#!/bin/bash
# Compares the benchmark album's exports (DVD PAL .mpg and .avi, bench_output_exportfiles)
# of two builds: byte for byte, and frame by frame through ffmpeg's per-frame digests.
#   scripts/compare-exports.sh <reference build> <build> [slides] [reference lanes] [lanes...]
# Exits 0 when every file of the build matches the reference's.
set -euo pipefail
ref=$1
new=$2
slides=${3:-20}
refLanes=${4:-1}
shift $(( $# < 4 ? $# : 4 ))
lanes=("$@")
[ ${#lanes[@]} -gt 0 ] || lanes=(0 1 2 3)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() { # build lanes folder
    mkdir -p "$3"
    "$1/bench/bench_output_exportfiles" "$3" "$slides" "$2" >/dev/null
    for f in album.mpg album.avi; do
        ffmpeg -v error -i "$3/$f" -map 0 -f framemd5 "$3/$f.framemd5"
    done
}

run "$ref" "$refLanes" "$work/ref"
status=0
for l in "${lanes[@]}"; do
    run "$new" "$l" "$work/new$l"
    for f in album.mpg album.avi; do
        frames=$(grep -vc '^#' "$work/ref/$f.framemd5")
        if cmp -s "$work/ref/$f" "$work/new$l/$f"; then
            echo "lanes $l $f: identical bytes ($(stat -c %s "$work/new$l/$f") bytes), $frames frames and packets"
        else
            status=1
            echo "lanes $l $f: DIFFERENT bytes"
            diff <(grep -v '^#' "$work/ref/$f.framemd5") <(grep -v '^#' "$work/new$l/$f.framemd5") | head -5 || true
        fi
        if ! diff -q <(grep -v '^#' "$work/ref/$f.framemd5") <(grep -v '^#' "$work/new$l/$f.framemd5") >/dev/null; then
            status=1
            echo "lanes $l $f: frames differ"
        fi
    done
done
exit $status
