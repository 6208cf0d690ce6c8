#!/usr/bin/env bash
# Shared by run.sh and test.sh: installs the missing Debian packages and configures ccache.
set -euo pipefail

QM_PACKAGES=(
  build-essential clang-16 libclang-rt-16-dev llvm-16 cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-declarative-dev qt6-websockets-dev qt6-httpserver-dev qt6-speech-dev qt6-multimedia-dev
  qt6-svg-dev qt6-tools-dev qt6-l10n-tools qt6-qpa-plugins
  qml6-module-qtquick qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtquick-controls
  qml6-module-qtquick-templates qml6-module-qtquick-layouts qml6-module-qtquick-window
  qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel qml6-module-qt-labs-platform qml6-module-qtquick-shapes qml6-module-qtmultimedia qml6-module-qttexttospeech
  qml6-module-qttest qt6-speech-flite-plugin
  qcoro-qt6-dev qtkeychain-qt6-dev libsqlite3-dev sqlite3 libqrencode-dev libzxing-dev libicu-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev valgrind fonts-inter fonts-jetbrains-mono
  fonts-material-design-icons-iconfont fonts-ebgaramond fonts-wqy-microhei fonts-tlwg-loma-otf xvfb xauth curl
)

qm_install_packages() {
  local missing=()
  local pkg
  for pkg in "${QM_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  if [ "${#missing[@]}" -eq 0 ]; then
    return 0
  fi
  echo "Installing missing packages: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

qm_setup_ccache() {
  local root="$1"
  export CCACHE_BASEDIR="$root"
  export CCACHE_NOHASHDIR=true
  export CCACHE_COMPILERCHECK=content
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
}

# A build tree configured before the project chose Clang keeps the compiler it first found: such a tree is
# configured afresh (its objects stay in ccache), since the top-level CMake refuses GCC before 13.
qm_drop_stale_compiler() {
  local build="$1"
  local cache="$build/CMakeCache.txt"
  [ -f "$cache" ] || return 0
  if ! grep -qE '^CMAKE_CXX_COMPILER:[A-Z]+=.*clang' "$cache"; then
    echo "Configuring $build afresh with Clang (it was configured with another compiler)"
    rm -rf "$cache" "$build/CMakeFiles"
  fi
}

# Parallel jobs for the build and ctest: QM_JOBS when set (shared machines), else every core.
qm_jobs() {
  if [ -n "${QM_JOBS:-}" ]; then echo "$QM_JOBS"; else nproc 2>/dev/null || echo 2; fi
}
