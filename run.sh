#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quillmere as a guest on its local database.
#   ./run.sh [files or addresses]   the application; a second start hands its arguments to the running one
#   ./run.sh --with-fake [...]      also builds quillmere-fake-backend in the same tree, starts it with the
#                                   sample account on free ports, points the application at it, and stops it
#                                   when the application ends (its request log: build/run/fake-backend.log)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
with_fake=false
if [ "${1:-}" = "--with-fake" ]; then
  with_fake=true
  shift
fi
source "$root/tools/setup.sh"
qm_install_packages
qm_setup_ccache "$root"

build="$root/build/run"
# The fake backend's target is offered in this tree but built only on request: the default road builds the
# application alone.
qm_drop_stale_compiler "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_BUILD_TESTS=OFF \
  -DQM_BUILD_FAKE_BACKEND=ON
targets=(Quillmere_Dev)
if $with_fake; then targets+=(quillmere-fake-backend); fi
cmake --build "$build" --target "${targets[@]}" -j "$(qm_jobs)"

app=("$build/macos_host/Quillmere_Dev")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  # No display (a server or CI shell): run inside a virtual one.
  app=(xvfb-run -a -s "-screen 0 1280x800x24" "${app[@]}")
fi
if ! $with_fake; then
  exec "${app[@]}" "$@"
fi

log="$build/fake-backend.log"
"$build/tools/fake_backend/quillmere-fake-backend" --seed "$root/tools/fake_backend/sample_seed.json" \
  --port 0 --hosted-port 0 >"$log" 2>&1 </dev/null &
fake=$!
trap 'kill "$fake" 2>/dev/null || true' EXIT
api="" hosted=""
for _ in $(seq 1 300); do
  api="$(sed -n 's/^Fake backend listening on //p' "$log")"
  hosted="$(sed -n 's/^Fake hosted backend listening on //p' "$log")"
  if [ -n "$api" ] && [ -n "$hosted" ]; then break; fi
  if ! kill -0 "$fake" 2>/dev/null; then break; fi
  sleep 0.1
done
if [ -z "$api" ] || [ -z "$hosted" ]; then
  echo "quillmere-fake-backend did not start:" >&2
  cat "$log" >&2
  exit 1
fi
echo "Fake backend: API $api, hosted backend $hosted; request log $log"
# The develop build takes these in place of its built-in loopback addresses.
QM_ENV_API_BASE_URL="$api" QM_ENV_SUPABASE_URL="$hosted" "${app[@]}" "$@"
