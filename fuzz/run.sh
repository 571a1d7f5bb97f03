#!/bin/sh
# Builds and runs one libFuzzer target: fuzz/run.sh <target> [seconds]   (default 60 s)
# Targets are declared in fuzz/CMakeLists.txt (marrow_fuzz_target). The build uses clang with
# AddressSanitizer in its own folder, build-fuzz/. Inputs that crash, leak, time out or ask for
# more than 256 MB at once are kept in fuzz/artifacts/<target>/; turn them into test cases.
set -e
if [ $# -lt 1 ]; then
    echo "usage: $0 <target> [seconds]" >&2
    exit 2
fi
target=$1
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
# Leaks inside system libraries that callers cannot free are listed there, each with its reason.
export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DMARROW_BUILD_FUZZ=ON -DMARROW_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j2 --target "fuzz_$target"

corpus=$root/fuzz/corpus-work/$target
artifacts=$root/fuzz/artifacts/$target
mkdir -p "$corpus" "$artifacts"
seeds=
[ -d "$root/fuzz/seeds/$target" ] && seeds=$root/fuzz/seeds/$target

exec "$build/fuzz/fuzz_$target" "$corpus" $seeds \
    -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=256 -timeout=10 \
    -artifact_prefix="$artifacts/" -print_final_stats=1
