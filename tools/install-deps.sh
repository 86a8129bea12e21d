#!/usr/bin/env bash
# Installs what the build, the tests and the validators need (Debian 12, as root).
set -euo pipefail
packages=(
    build-essential cmake ninja-build ccache pkg-config
    juce-modules-source libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth libxtst-dev fonts-dejavu-core
    lv2-dev sordi lilv-utils liblilv-dev libjack-jackd2-dev
    sox sndfile-programs
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
