#!/bin/sh
# GUI benchmark: a menu screen of 500 components (20 windows, each with 8 buttons, 8 labels and
# 8 edit boxes; bench/gui/common.lua) on SDL's offscreen GL driver, vsync off, against two
# baselines in the same run:
#   gui     Marrow's GUI screen made with the `gui` library, default skin and font;
#   love    LÖVE 11.4 drawing the same picture: nine-slice panels from one atlas image with
#           love.graphics.draw(image, quad, ...) and the texts with love.graphics.print;
#   direct  Marrow drawing 500 sprite states and 500 texts through `video`.
# Each side times BENCH_FRAMES frames (default 300) after 10 warm-up frames. The three run in
# turn RUNS times (default 5, the order turning each round so no side always goes first); the
# ratios are taken round by round and printed as minimum, median and maximum:
#   gui/love     frames per second of the GUI screen over LÖVE's (goal >= 1.0);
#   gui/direct   frame time of the GUI screen over the direct drawing's (goal <= 3).
# When bench_gui was built (-DMARROW_BUILD_BENCH=ON) its driver draw calls per frame of the GUI
# screen follow.
# Usage: [RUNS=5] [BENCH_FRAMES=300] bench/gui/run.sh [build dir, default build]
set -e
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for side in gui direct; do
    mkdir -p "$work/$side/marrow"
    cp "$here/marrow-$side/marrow.cfg" "$work/$side/"
    cp "$here/marrow-$side/marrow/main.lua" "$here/common.lua" "$root/bench/sprites/clock.lua" "$work/$side/marrow/"
done
cp "$build/content/guiskin.spr" "$work/gui/marrow/"
cp "$build/content/guiskin.spr" "$work/direct/marrow/"
export BENCH_DIR="$here" BENCH_SKIN="$root/tools/guiskin" BENCH_CLOCK="$root/bench/sprites/clock.lua"

side() {
    case $1 in
    gui | direct) (cd "$work/$1" && "$build/src/app/marrow" 2>/dev/null | grep '^RESULT' | tail -1) ;;
    love) love "$here/love" 2>/dev/null | grep '^RESULT' | tail -1 ;;
    esac
}

runs="${RUNS:-5}"
: > "$work/results"
i=0
while [ $i -lt "$runs" ]; do
    case $((i % 3)) in
    0) order="gui love direct" ;;
    1) order="love direct gui" ;;
    *) order="direct gui love" ;;
    esac
    for s in $order; do
        r=$(side $s)
        if [ -z "$r" ]; then
            echo "$s: no result" >&2
            exit 1
        fi
        echo "$i $r" >> "$work/results"
    done
    i=$((i + 1))
done

# Per round: seconds per frame of each side (wall), then the two ratios.
awk '
    { t[$1, $3] = $5 / $4; c[$1, $3] = $6 / $4; n = $1 + 1 }
    function stats(v, k,    i, j, x) {
        for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (v[j] < v[i]) { x = v[i]; v[i] = v[j]; v[j] = x }
        return sprintf("min %.3f  median %.3f  max %.3f", v[1], (k % 2) ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2, v[k])
    }
    END {
        for (r = 0; r < n; r++) {
            g[r + 1] = 1 / t[r, "gui"]; l[r + 1] = 1 / t[r, "love"]; d[r + 1] = 1 / t[r, "direct"]
            a[r + 1] = t[r, "love"] / t[r, "gui"]; b[r + 1] = t[r, "gui"] / t[r, "direct"]
            ca[r + 1] = c[r, "love"] / c[r, "gui"]; cb[r + 1] = c[r, "gui"] / c[r, "direct"]
        }
        printf "frames per second (wall), %d rounds:\n", n
        printf "  gui     %s\n", stats(g, n)
        printf "  love    %s\n", stats(l, n)
        printf "  direct  %s\n", stats(d, n)
        printf "gui/love fps ratio, wall:        %s   (goal >= 1.0)\n", stats(a, n)
        printf "gui/love fps ratio, cpu:         %s\n", stats(ca, n)
        printf "gui/direct frame time, wall:     %s   (goal <= 3)\n", stats(b, n)
        printf "gui/direct frame time, cpu:      %s\n", stats(cb, n)
    }' "$work/results"

if [ -x "$build/bench/gui/bench_gui" ]; then
    "$build/bench/gui/bench_gui" --draw-calls
fi
