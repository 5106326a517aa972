#!/bin/sh
# Installs the Debian packages the project needs, once (with "fuzz": also
# what scripts/fuzz.sh builds with). Skips apt entirely when
# every package is already present.
set -e

PACKAGES="build-essential cmake ninja-build pkg-config ccache libegl-dev libgles-dev \
libegl-mesa0 libgl1-mesa-dri libsdl2-dev xvfb xauth libopenal-dev libalut-dev \
libmpg123-dev libvorbisidec-dev libogg-dev zlib1g-dev libpng-dev libjpeg-dev libgif-dev \
libfreetype-dev fonts-dejavu-core libjson-c-dev libzip-dev libbox2d-dev \
libcurl4-openssl-dev libgtest-dev libgmock-dev python3 zip vorbis-tools glslang-tools"
# scripts/fuzz.sh: clang with its libFuzzer and sanitizer runtimes.
[ "$1" = fuzz ] && PACKAGES="$PACKAGES clang libclang-rt-dev"

missing=$(dpkg-query -W -f='${Package} ${Status}\n' $PACKAGES 2>/dev/null \
    | awk '$NF == "installed" { print $1 }' \
    | sort > /tmp/.tw-installed.$$; \
    for p in $PACKAGES; do grep -qx "$p" /tmp/.tw-installed.$$ || echo "$p"; done; \
    rm -f /tmp/.tw-installed.$$)

[ -z "$missing" ] && exit 0

echo "Installing: $missing" >&2
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y --no-install-recommends $PACKAGES
