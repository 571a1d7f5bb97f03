#!/bin/sh
# Sets up a fresh Debian 12 machine, builds, and runs the demo game (demo/, assembled by the
# build in build/games/demo, where the game also keeps what it saves).
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
exec build/src/app/marrow build/games/demo
