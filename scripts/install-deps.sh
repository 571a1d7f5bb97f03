#!/bin/sh
# Brings every Debian 12 package the project needs to build, test, run the demo and the
# benchmarks. Run as root (or through sudo). Safe to run again. Box2D is not among them: it
# is built from third_party/box2d (Debian's package keeps assertions on in the solver).
set -e
if [ "$(id -u)" != "0" ]; then
    exec sudo "$0" "$@"
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends \
    build-essential cmake pkg-config ccache clang libclang-rt-14-dev \
    libgtest-dev libgmock-dev googletest libbenchmark-dev \
    libluajit-5.1-dev luajit \
    zlib1g-dev libjpeg62-turbo-dev libpng-dev \
    libogg-dev libvorbis-dev \
    libopenal-dev libalut-dev \
    libcurl4-openssl-dev \
    libsdl2-dev libepoxy-dev \
    libgl1-mesa-dri libegl1 libegl-mesa0 libgl1 libglx-mesa0 mesa-utils \
    libassimp-dev \
    glslang-dev glslang-tools spirv-cross libspirv-cross-c-shared-dev \
    libenet-dev \
    libpugixml-dev zip \
    libfreetype-dev fonts-dejavu-core \
    xvfb xauth libx11-dev libxtst-dev xdotool x11-apps \
    python3 openssl curl \
    love
