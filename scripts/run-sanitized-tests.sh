#!/bin/sh
# Builds the whole project with AddressSanitizer (leak checking included) and
# UndefinedBehaviorSanitizer into its own folder, build-sanitized/, and runs every test there.
# Any finding stops the test that made it (-fno-sanitize-recover), so the run fails.
#
# Suppressions (scripts/sanitizers/) cover system libraries only; each entry says why.
set -e
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build-sanitized
checks="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

# -O1: the checked build is built from scratch on CI; -O1 compiles much faster than -O2 and
# still runs the physics and video tests at a usable speed.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$checks" -DCMAKE_CXX_FLAGS="$checks" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build "$build" -j"$(nproc)"

supp=$root/scripts/sanitizers
# intercept_tls_get_addr=0: GCC 12's runtime takes a dynamic TLS block that happens to start 16
# bytes into a page for an old glibc's block with a header and reads its size from before it;
# the leak check then crashes now and then at exit ("Tracer caught signal 11"). Without the
# interception the blocks are still found, through the thread's TLS vector.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:check_initialization_order=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
cd "$build"
SDL_VIDEODRIVER=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 900
