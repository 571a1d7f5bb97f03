#!/bin/sh
# Configures and builds into ./build (Release with debug info). Extra arguments go to cmake.
set -e
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build build -j"$(nproc)"
