#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Only packages that
# are missing are installed, so running it again changes nothing.
set -euo pipefail

packages=(
    build-essential
    cmake
    pkg-config
    git
    ccache
    juce-modules-source
    libfreetype-dev
    googletest
    libgtest-dev
    libgmock-dev
    libbenchmark-dev
    liblilv-dev
    libasound2-dev
    libjack-jackd2-dev
    fonts-dejavu-core
    xvfb
    xauth
    clang-14
    libclang-rt-14-dev
    clang-format-14
    clang-tidy-14
    # Recorded material, the reference tracker and the peer corrector of the
    # recorded-voice tests: festival's diphone voices, the GM sound font
    # played by fluidsynth, Praat, and x42 fat1 (loaded through liblilv-dev).
    festival
    festvox-kallpc16k
    festvox-kdlpc16k
    festvox-itapc16k
    festvox-italp16k
    festvox-czech-krb
    fluidsynth
    fluid-soundfont-gm
    praat
    x42-plugins
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
