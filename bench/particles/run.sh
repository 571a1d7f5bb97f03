#!/bin/sh
# Particle benchmark: the same scene in Marrow (`particles` library) and in LÖVE 11.4
# (ParticleSystem) on the same machine: N live particles of one 4 x 4 sprite, moving, turning
# and fading, replaced as they end (bench/particles/common.lua). Two measurements per N:
#   update  the particle update alone over 200 frames: Marrow's particles.update on the null
#           driver, LÖVE's ParticleSystem:update (nothing drawn on either side);
#   draw    whole frames that update and draw, both on SDL's offscreen GL driver, vsync off.
# Prints particle updates per second (N x frames / seconds) of both and their ratio.
# Usage: [RUNS=2] [COUNTS="10000 50000"] bench/particles/run.sh [build dir, default build]
# Build first (./scripts/build.sh); `love` (LÖVE 11.4) must be installed.
set -e
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Shared by both engines: the scene, the clocks (from the sprite benchmark) and the sprite.
mkdir -p "$work/shared" "$work/game/marrow"
cp "$here/common.lua" "$root/bench/sprites/clock.lua" "$work/shared/"
cp "$root/bench/sprites/sprite4.png" "$work/shared/sprite.png"
export BENCH_DIR="$work/shared" BENCH_SPRITE="$work/shared/sprite.png"

# The Marrow game: the scene, a sprite package and a particle package made by our tools.
cp "$here/marrow/marrow/main.lua" "$work/game/marrow/"
cat > "$work/sprites.manifest" <<MANIFEST
version 3
pagesize 16
pagetype 1
frame 1 $work/shared/sprite.png offset -2 -2
state s 1:-1
MANIFEST
"$build/tools/marrow-spritepack" "$work/sprites.manifest" "$work/game/marrow/bench.spr" >/dev/null
cat > "$work/effects.txt" <<EFFECTS
effect p
    sprites     s
    speed       20 60
    angle_a     0 360
    lifetime    1000 2000
    birth_color 255 255 255 255
    death_color 255 255 255 0
    rotation    180
end
EFFECTS
"$build/tools/marrow-particlepack" "$work/effects.txt" "$work/game/marrow/bench.ppk" >/dev/null

runs="${RUNS:-2}"
best() { grep RESULT | sort -g -k5 | head -1; }
for n in ${COUNTS:-10000 50000}; do
    for mode in update draw; do
        export BENCH_COUNT=$n BENCH_MODE=$mode
        if [ $mode = update ]; then driver=NULL; else driver=OpenGL; fi
        sed "s/OpenGL/$driver/" "$here/marrow/marrow.cfg" > "$work/game/marrow.cfg"
        ms=""; ls=""
        i=0
        while [ $i -lt "$runs" ]; do
            ms="$ms$(cd "$work/game" && "$build/src/app/marrow" 2>/dev/null | grep RESULT)
"
            ls="$ls$(love "$here/love" 2>/dev/null | grep RESULT)
"
            i=$((i + 1))
        done
        m=$(printf '%s' "$ms" | best)
        l=$(printf '%s' "$ls" | best)
        awk -v m="$m" -v l="$l" -v n="$n" -v mode="$mode" 'BEGIN {
            split(m, a, " "); split(l, b, " ");
            if (a[5] == "" || b[5] == "") { printf "N=%d %s: missing result (marrow: \"%s\", love: \"%s\")\n", n, mode, m, l; exit 1 }
            mw = n * 200 / a[5]; lw = n * 200 / b[5]; mc = n * 200 / a[6]; lc = n * 200 / b[6];
            printf "N=%-6d %-6s wall: marrow %10.0f love %10.0f particles/s, ratio %.2f   cpu: marrow %10.0f love %10.0f, ratio %.2f   (alive at the end: %d, %d)\n",
                n, mode, mw, lw, mw / lw, mc, lc, mc / lc, a[7], b[7] }'
    done
done
