#!/bin/sh
# Sets up a fresh Debian 12 machine, builds, and runs the demo game in demo/.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
cd demo
exec ../build/src/app/marrow
