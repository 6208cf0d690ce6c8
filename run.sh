#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quillmere as a guest on its local database.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$root/tools/setup.sh"
qm_install_packages
qm_setup_ccache "$root"

build="$root/build/run"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_BUILD_TESTS=OFF
cmake --build "$build" --target Quillmere_Dev -j "$(qm_jobs)"

app="$build/macos_host/Quillmere_Dev"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  # No display (a server or CI shell): run inside a virtual one.
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$app" "$@"
fi
exec "$app" "$@"
