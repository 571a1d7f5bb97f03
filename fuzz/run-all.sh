#!/bin/bash
# Runs libFuzzer targets until each has used a budget of CPU time:
#     fuzz/run-all.sh [-j jobs] [--no-build] [--resume] [cpu-seconds per target] [target...]
# cpu-seconds defaults to 60; without target names every fuzz_* target CMake knows is run (new
# targets are picked up without changes here), in name order. Prints one line per target as it
# finishes: target, inputs run, CPU seconds used, libFuzzer's coverage count (cov) at the end,
# findings (new files in fuzz/artifacts/<target>/: crashes, leaks, time-outs, allocations over
# the limit).
#
# The budget is CPU time, not wall time: everything runs at nice 19 on a shared machine, where
# an hour of wall time may be minutes of CPU. Each target runs in slices of FUZZ_SLICE seconds
# of wall time (default 120); the CPU time of every slice (the fuzzer and any child it waits
# for) is added up until the target has used its budget. A finding ends a libFuzzer run; the
# next slice starts it again, so one crash does not hide the next.
#
#   -j N        run N targets at once (or FUZZ_JOBS=N); each libFuzzer process uses one core.
#   --no-build  run the binaries already in build-fuzz/ (rebuild them by hand to pick up fixes;
#               a later slice then runs the new binary).
#   --resume    count the CPU time, runs and findings earlier runs left in
#               fuzz/corpus-work/.stats/<target>, so a stopped campaign continues where it was.
#   FUZZ_TABLE=file  also append each target's line to that file when the target finishes.
#
# Build and run options are those of fuzz/run.sh (clang, ASan, build-fuzz/). The corpus of each
# target grows in fuzz/corpus-work/<target>/ (not kept in git); seeds come from fuzz/seeds/.
set -e
jobs=${FUZZ_JOBS:-1}
build_targets=1
resume=0
while [ $# -gt 0 ]; do
    case $1 in
        -j) jobs=$2; shift 2 ;;
        -j*) jobs=${1#-j}; shift ;;
        --no-build) build_targets=0; shift ;;
        --resume) resume=1; shift ;;
        *) break ;;
    esac
done
budget=${1:-60}
[ $# -gt 0 ] && shift
slice=${FUZZ_SLICE:-120}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
stats=$root/fuzz/corpus-work/.stats
# Leaks inside system libraries that callers cannot free are listed there, each with its reason.
export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# Everything below, builds included, yields to the other work on the machine.
renice -n 19 -p $$ >/dev/null 2>&1 || true

if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DMARROW_BUILD_FUZZ=ON -DMARROW_BUILD_TESTS=OFF >/dev/null
fi
if [ $# -gt 0 ]; then
    targets="$*"
else
    targets=$(cmake --build "$build" --target help | sed -n 's/^\.\.\. fuzz_\([A-Za-z0-9_]*\).*$/\1/p' | sort)
fi
if [ -z "$targets" ]; then
    echo "no fuzz targets found in $build" >&2
    exit 1
fi
mkdir -p "$stats"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seconds (with fractions) as whole milliseconds, for shell arithmetic.
millis() {
    local s=${1%.*} f=${1#*.}
    [ "$f" = "$1" ] && f=0
    f=${f}000
    echo $((10#$s * 1000 + 10#${f:0:3}))
}

fuzz_target() {
    local t=$1 log=$work/$1.log mark=$work/$1.mark cpu=0 runs=0 coverage=0 findings=0 failures=0
    if [ "$build_targets" = 1 ]; then
        # Two jobs must not build the libraries they share at the same moment.
        if ! flock "$work/build.lock" cmake --build "$build" -j2 --target "fuzz_$t" >"$log" 2>&1; then
            # Sources being edited may not build for a moment; a binary built before still fuzzes.
            if [ ! -x "$build/fuzz/fuzz_$t" ]; then
                printf '%-18s build failed (cmake --build %s --target fuzz_%s)\n' "$t" "$build" "$t"
                return
            fi
            echo "$t: build failed, running the binary built before" >&2
        fi
    fi
    if [ "$resume" = 1 ] && [ -f "$stats/$t" ]; then
        read -r cpu runs coverage findings <"$stats/$t"
    fi
    local corpus=$root/fuzz/corpus-work/$t artifacts=$root/fuzz/artifacts/$t seeds=
    mkdir -p "$corpus" "$artifacts"
    [ -d "$root/fuzz/seeds/$t" ] && seeds=$root/fuzz/seeds/$t
    # Meshes are read by Assimp in a child process of the engine; the child may allocate what
    # the engine itself may not, so only the engine's own limit applies there (see mesh_file.cpp).
    local malloc_limit=256
    case $t in mesh_*) malloc_limit=2048 ;; esac
    local left wall n c spent status TIMEFORMAT='%3U %3S' user sys
    while [ "$cpu" -lt $((budget * 1000)) ]; do
        # CPU time never exceeds wall time, so a slice no longer than what is left cannot overshoot.
        left=$(((budget * 1000 - cpu + 999) / 1000))
        wall=$((left < slice ? left : slice))
        touch "$mark"
        # The time keyword counts the fuzzer and the children it waited for (the mesh readers).
        { time "$build/fuzz/fuzz_$t" "$corpus" $seeds -max_total_time="$wall" -rss_limit_mb=2048 \
            -malloc_limit_mb=$malloc_limit -timeout=30 -artifact_prefix="$artifacts/" \
            -print_final_stats=1 >"$log" 2>&1; } 2>"$work/$t.time" && status=0 || status=$?
        user=0 sys=0
        read -r user sys <"$work/$t.time" || true
        spent=$(($(millis "$user") + $(millis "$sys")))
        cpu=$((cpu + spent))
        n=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -n 1)
        runs=$((runs + ${n:-0}))
        c=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
        [ -n "$c" ] && [ "$c" -gt "$coverage" ] && coverage=$c
        # A fuzzer that ran its time out was not stopped by anything: files it left were written
        # by a child that the engine contains (the mesh and shader readers run in one) when that
        # child hit one of libFuzzer's limits, an out-of-memory on a huge count for one. They
        # are kept apart in contained/ and are not findings; what reaches this process ends the
        # fuzzer with an error.
        if [ "$status" = 0 ] && [ -n "$(find "$artifacts" -maxdepth 1 -type f -newer "$mark")" ]; then
            mkdir -p "$artifacts/contained"
            find "$artifacts" -maxdepth 1 -type f -newer "$mark" -exec mv {} "$artifacts/contained/" \;
        fi
        findings=$((findings + $(find "$artifacts" -maxdepth 1 -type f -newer "$mark" | wc -l)))
        echo "$cpu $runs $coverage $findings" >"$stats/$t"
        # A binary that cannot start (or dies before running anything) would loop here for ever.
        if [ "${n:-0}" = 0 ] && [ "$spent" -lt 1000 ]; then
            failures=$((failures + 1))
            if [ "$failures" -ge 5 ]; then
                printf '%-18s stopped: the fuzzer does not run (last output in %s)\n' "$t" "$stats/$t.log"
                cp "$log" "$stats/$t.log"
                return
            fi
            sleep 10
        else
            failures=0
        fi
    done
    local line
    line=$(printf '%-18s %12d %8d %10d %9d' "$t" "$runs" $((cpu / 1000)) "$coverage" "$findings")
    echo "$line"
    [ -n "$FUZZ_TABLE" ] && echo "$line" >>"$FUZZ_TABLE"
    return 0
}

printf '%-18s %12s %8s %10s %9s\n' target runs cpu-s coverage findings
running=0
for t in $targets; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    fuzz_target "$t" &
    running=$((running + 1))
done
wait
