# Shared by the build scripts: installs what is missing and configures the build.
set -euo pipefail

KAVRO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KAVRO_BUILD_DIR=${KAVRO_BUILD_DIR:-"$KAVRO_ROOT/build"}

KAVRO_PACKAGES=(
    build-essential cmake ninja-build pkg-config ccache
    juce-modules-source libjack-jackd2-dev libasound2-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libfreetype-dev libfontconfig1-dev
    libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev
    nlohmann-json3-dev libsodium-dev libcurl4-gnutls-dev libssl-dev openssl
    xvfb xauth x11-utils libxtst-dev libpng-dev fonts-dejavu-core locales-all
    clang-14 libclang-rt-14-dev
)

kavro_install_missing_packages() {
    local missing=()
    for package in "${KAVRO_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing missing packages: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

kavro_configure() {
    export CCACHE_BASEDIR="$KAVRO_ROOT"
    cmake -S "$KAVRO_ROOT" -B "$KAVRO_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
}

kavro_jobs() {
    echo "${KAVRO_JOBS:-$(nproc)}"
}
