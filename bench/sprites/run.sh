#!/bin/sh
# Sprite benchmark: the same scene in Marrow and in LÖVE 11.4 on the same machine and driver
# (SDL's offscreen GL on Mesa): one sprite drawn N times per frame, every copy rotating,
# timed over 200 frames (after 10 warm-up frames), vsync off. Prints sprites per second for
# both and their ratio, for 4 x 4 sprites (N = 40000) and 32 x 32 sprites (N = 10000).
# Usage: [RUNS=2] bench/sprites/run.sh [build dir, default build]
# Build first (./scripts/build.sh); `love` (LÖVE 11.4) must be installed.
set -e
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The Marrow game folder: the scene, and a package with both sprites made by our tool.
mkdir -p "$work/game/marrow"
cp "$here/marrow/marrow.cfg" "$work/game/"
cp "$here/marrow/marrow/main.lua" "$here/common.lua" "$here/clock.lua" "$work/game/marrow/"
cp "$here/sprite4.png" "$here/sprite32.png" "$work/"
cat > "$work/sprites.manifest" <<MANIFEST
version 3
pagesize 64
pagetype 1
frame 1 sprite4.png offset -2 -2
frame 2 sprite32.png offset -16 -16
state s4 1:-1
state s32 2:-1
MANIFEST
"$build/tools/marrow-spritepack" "$work/sprites.manifest" "$work/game/marrow/sprites.spr" >/dev/null

result() { grep '^RESULT' | tail -1; }
# The machine may be shared: each engine runs RUNS times (alternating) and keeps its best.
runs="${RUNS:-2}"
best() { sort -g -k5 | head -1; }
for case in "4 40000" "32 10000"; do
    set -- $case
    export BENCH_SIZE=$1 BENCH_COUNT=$2 BENCH_DIR="$here"
    ms=""; ls=""
    i=0
    while [ $i -lt "$runs" ]; do
        ms="$ms$(cd "$work/game" && "$build/src/app/marrow" 2>/dev/null | result)
"
        ls="$ls$(love "$here/love" 2>/dev/null | result)
"
        i=$((i + 1))
    done
    m=$(printf '%s' "$ms" | grep RESULT | best)
    l=$(printf '%s' "$ls" | grep RESULT | best)
    awk -v m="$m" -v l="$l" -v size="$1" -v n="$2" 'BEGIN {
        split(m, a, " "); split(l, b, " ");
        if (a[5] == "" || b[5] == "") { printf "%2dx%-2d N=%d: missing result (marrow: \"%s\", love: \"%s\")\n", size, size, n, m, l; exit 1 }
        ms = n * 200 / a[5]; ls = n * 200 / b[5]; mc = n * 200 / a[6]; lc = n * 200 / b[6];
        printf "%2dx%-2d N=%-6d  wall: marrow %8.0f love %8.0f sprites/s, ratio %.2f   cpu: marrow %8.0f love %8.0f sprites/cpu-s, ratio %.2f\n", size, size, n, ms, ls, ms / ls, mc, lc, mc / lc }'
done

# The same 4 x 4 scene on the null driver: the cost of the path from the script call through
# the library, the sprite state and its image to the driver, without any drawing.
# Unpaced (headlessFrameRate 0): a headless run otherwise holds itself to 60 frames a second.
sed -e 's/OpenGL/NULL/' -e 's/^}/\theadlessFrameRate = 0;\n}/' "$here/marrow/marrow.cfg" > "$work/game/marrow.cfg"
export BENCH_SIZE=4 BENCH_COUNT=40000
m=$(cd "$work/game" && "$build/src/app/marrow" 2>/dev/null | result)
echo "$m" | awk '{ if ($5 == "") { print "null driver: missing result"; exit 1 }
    printf " 4x4  N=%-6d  marrow on the null driver (script call to driver, no drawing): %.0f sprites/s, %.0f sprites/cpu-s\n", $4, $4 * 200 / $5, $4 * 200 / $6 }'
