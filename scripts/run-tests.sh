#!/bin/sh
# Sets up a fresh Debian 12 machine, builds, and runs every test headless.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
cd build
SDL_VIDEODRIVER=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 600
