# Installs the Debian packages that building, testing and running need, when any is missing.
# Sourced by scripts/run and scripts/test.
GLIMBER_PACKAGES=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev libzip-dev libarchive-dev libdeflate-dev zlib1g-dev libbz2-dev
    liblzma-dev libzstd-dev libicu-dev nlohmann-json3-dev nettle-dev libexpat1-dev poppler-utils clang
    libclang-rt-14-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    zip unzip python3 xvfb xauth fonts-dejavu-core ugrep
    at-spi2-core dbus-daemon python3-pyatspi
    desktop-file-utils
    appstream
    dpkg-dev
    file
    7zip
)

glimber_install_deps() {
    local missing=()
    local pkg
    for pkg in "${GLIMBER_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
