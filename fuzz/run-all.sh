#!/bin/sh
# Runs every libFuzzer target declared in fuzz/CMakeLists.txt, one after the other:
#     fuzz/run-all.sh [seconds per target]      (default 60)
# and prints one line per target: the inputs run, libFuzzer's coverage count (cov) at the end,
# and the findings of this run (new inputs kept in fuzz/artifacts/<target>/: crashes, leaks,
# time-outs, allocations over the limit). A finding ends a libFuzzer run; the target is started
# again for the rest of its time, so one crash does not hide the next. The targets are found
# through the build (every fuzz_* target CMake knows), so new ones are picked up without
# changes here. Runs at the lowest priority (nice 19): fuzzing shares the machine.
# Build and run options are those of fuzz/run.sh (clang, ASan, build-fuzz/).
set -e
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
# Leaks inside system libraries that callers cannot free are listed there, each with its reason.
export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DMARROW_BUILD_FUZZ=ON -DMARROW_BUILD_TESTS=OFF >/dev/null
fi
targets=$(cmake --build "$build" --target help | sed -n 's/^\.\.\. fuzz_\([A-Za-z0-9_]*\).*$/\1/p' | sort)
if [ -z "$targets" ]; then
    echo "no fuzz targets found in $build" >&2
    exit 1
fi

log=$(mktemp)
trap 'rm -f "$log" "$log.mark"' EXIT
printf '%-18s %12s %10s %9s\n' target runs coverage findings
for t in $targets; do
    if ! nice -n 19 cmake --build "$build" -j2 --target "fuzz_$t" >"$log" 2>&1; then
        printf '%-18s build failed (cmake --build %s --target fuzz_%s)\n' "$t" "$build" "$t"
        continue
    fi
    corpus=$root/fuzz/corpus-work/$t
    artifacts=$root/fuzz/artifacts/$t
    mkdir -p "$corpus" "$artifacts"
    seeds=
    [ -d "$root/fuzz/seeds/$t" ] && seeds=$root/fuzz/seeds/$t
    # Meshes are read by Assimp in a child process of the engine; the child may allocate what
    # the engine itself may not, so only the engine's own limit applies there (see mesh_file.cpp).
    malloc_limit=256
    case $t in mesh_*) malloc_limit=2048 ;; esac
    touch "$log.mark"
    runs=0
    coverage=0
    end=$(($(date +%s) + seconds))
    while [ "$(date +%s)" -lt "$end" ]; do
        left=$((end - $(date +%s)))
        nice -n 19 "$build/fuzz/fuzz_$t" "$corpus" $seeds -max_total_time="$left" -rss_limit_mb=2048 \
            -malloc_limit_mb=$malloc_limit -timeout=10 -artifact_prefix="$artifacts/" -print_final_stats=1 \
            >"$log" 2>&1 && finished=1 || finished=0
        n=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -n 1)
        runs=$((runs + ${n:-0}))
        c=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
        [ -n "$c" ] && [ "$c" -gt "$coverage" ] && coverage=$c
        [ "$finished" = 1 ] && break
    done
    findings=$(find "$artifacts" -type f -newer "$log.mark" | wc -l)
    printf '%-18s %12d %10d %9d\n' "$t" "$runs" "$coverage" "$findings"
done
