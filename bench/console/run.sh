#!/bin/sh
# Console benchmark: the cost of a full print console per frame in a headless run (null
# driver, unpaced). The same game runs with ten 100 KB lines in the console (BENCH_LINES=10,
# BENCH_LINE_BYTES=102400) and with an empty one, in turn, RUNS times (default 5); it prints
# the milliseconds per frame of both (medians), and the console's cost per frame (their
# difference) as a share of a frame at 60 frames a second, the pace of a headless run.
# Usage: [RUNS=5] [BENCH_FRAMES=2000] bench/console/run.sh [build dir, default build]
set -e
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game/marrow"
cp "$here/marrow.cfg" "$work/game/"
cp "$here/marrow/main.lua" "$root/bench/sprites/clock.lua" "$work/game/marrow/"

run() { (cd "$work/game" && BENCH_LINES=$1 "$build/src/app/marrow" 2>/dev/null | grep '^RESULT' | tail -1); }
runs="${RUNS:-5}"
: > "$work/results"
i=0
while [ $i -lt "$runs" ]; do
    if [ $((i % 2)) -eq 0 ]; then order="10 0"; else order="0 10"; fi
    for n in $order; do
        r=$(run $n)
        [ -n "$r" ] || { echo "no result with $n lines" >&2; exit 1; }
        echo "$r" >> "$work/results"
    done
    i=$((i + 1))
done
awk '
    function median(v, k,    i, j, x) {
        for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (v[j] < v[i]) { x = v[i]; v[i] = v[j]; v[j] = x }
        return (k % 2) ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2
    }
    $3 == 10 { full[++nf] = 1000 * $5 / $4 }
    $3 == 0 { empty[++ne] = 1000 * $5 / $4 }
    END {
        f = median(full, nf); e = median(empty, ne)
        printf "ms per frame (median of %d): ten 100 KB lines %.4f, empty console %.4f\n", nf, f, e
        printf "console cost per frame %.4f ms = %.2f%% of a 60 Hz frame (16.67 ms)\n", f - e, (f - e) / 16.6667 * 100
    }' "$work/results"
