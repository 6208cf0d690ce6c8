#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quillmere as a guest on its local database.
#   ./run.sh [files or addresses]   the application; a second start hands its arguments to the running one
#   ./run.sh --with-fake [...]      also builds quillmere-fake-backend in the same tree, starts it with the
#                                   sample account on free ports, points the application at it, and stops it
#                                   when the application ends (its request log: build/run/fake-backend.log)
#   ./run.sh --second [...]         a second installation against the fake that a running --with-fake
#                                   started (else API_BASE_URL and SUPABASE_URL): its own home and XDG folders
#                                   under build/run/second (so its start is not handed to the first) and no
#                                   session bus (so it keeps its keys in its own folder, not the first's
#                                   keychain); a later --second start hands its arguments to it
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mode=plain
case "${1:-}" in
  --with-fake) mode=fake; shift ;;
  --second) mode=second; shift ;;
esac
build="$root/build/run"
# Where a running --with-fake leaves the fake's addresses for a second installation.
fake_env="$build/fake-backend.env"
running_fake() {
  local pid
  [ -f "$fake_env" ] || return 1
  pid="$(sed -n 's/^pid=//p' "$fake_env")"
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null
}
if [ "$mode" = fake ] && running_fake; then
  echo "A fake backend started by ./run.sh --with-fake is still running ($(sed -n 's/^api=//p' "$fake_env"))." >&2
  echo "Start a second installation against it with: ./run.sh --second" >&2
  exit 1
fi
if [ "$mode" = second ] && { [ -z "${API_BASE_URL:-}" ] || [ -z "${SUPABASE_URL:-}" ]; } && ! running_fake; then
  echo "No fake backend is running: start the first installation with ./run.sh --with-fake, then" >&2
  echo "./run.sh --second in another terminal (or set API_BASE_URL and SUPABASE_URL to a fake of your own)." >&2
  exit 1
fi
source "$root/tools/setup.sh"
qm_install_packages
qm_setup_ccache "$root"

# The fake backend's target is offered in this tree but built only on request: the default road builds the
# application alone.
qm_drop_stale_compiler "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_BUILD_TESTS=OFF \
  -DQM_BUILD_FAKE_BACKEND=ON
targets=(Quillmere_Dev)
if [ "$mode" = fake ]; then targets+=(quillmere-fake-backend); fi
cmake --build "$build" --target "${targets[@]}" -j "$(qm_jobs)"

app=("$build/macos_host/Quillmere_Dev")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  # No display (a server or CI shell): run inside a virtual one.
  app=(xvfb-run -a -s "-screen 0 1280x800x24" "${app[@]}")
fi
if [ "$mode" = plain ]; then
  exec "${app[@]}" "$@"
fi
if [ "$mode" = second ]; then
  api="${API_BASE_URL:-}" hosted="${SUPABASE_URL:-}"
  if running_fake; then
    api="$(sed -n 's/^api=//p' "$fake_env")"
    hosted="$(sed -n 's/^hosted=//p' "$fake_env")"
  fi
  second="$build/second"
  mkdir -p "$second/home" "$second/data" "$second/config" "$second/cache" "$second/state" "$second/runtime"
  chmod 700 "$second/runtime"
  echo "Second installation (folders in $second) against the fake backend: API $api, hosted backend $hosted"
  # QM_ENV_* wins over the plain names, which a first installation's shell may hold too.
  exec env HOME="$second/home" XDG_DATA_HOME="$second/data" XDG_CONFIG_HOME="$second/config" \
    XDG_CACHE_HOME="$second/cache" XDG_STATE_HOME="$second/state" XDG_RUNTIME_DIR="$second/runtime" \
    DBUS_SESSION_BUS_ADDRESS="disabled:" QM_ENV_API_BASE_URL="$api" QM_ENV_SUPABASE_URL="$hosted" \
    "${app[@]}" "$@"
fi

log="$build/fake-backend.log"
"$build/tools/fake_backend/quillmere-fake-backend" --seed "$root/tools/fake_backend/sample_seed.json" \
  --port 0 --hosted-port 0 >"$log" 2>&1 </dev/null &
fake=$!
trap 'kill "$fake" 2>/dev/null || true; rm -f "$fake_env"' EXIT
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
printf 'api=%s\nhosted=%s\npid=%s\n' "$api" "$hosted" "$fake" >"$fake_env"
echo "Fake backend: API $api, hosted backend $hosted; request log $log"
echo "A second installation against it: ./run.sh --second (in another terminal)"
# The develop build takes these in place of its built-in loopback addresses.
QM_ENV_API_BASE_URL="$api" QM_ENV_SUPABASE_URL="$hosted" "${app[@]}" "$@"
