#!/usr/bin/env bash
# Builds and starts the program; an optional argument names a document to open.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh"
build="${MRV_BUILD_DIR:-$root/build}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  # No screen: run in a virtual one.
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$build/mrv" "$@"
fi
exec "$build/mrv" "$@"
