#!/usr/bin/env bash
# Runs morvelt-idle-window on the current display, or on a virtual one (Xvfb) when there is none.
# Usage: bench/idle-window.sh build/bin/morvelt-idle-window [IDLE_SECONDS]
set -euo pipefail
bench=${1:?usage: idle-window.sh PATH/TO/morvelt-idle-window [IDLE_SECONDS]}
seconds=${2:-10}
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$bench" "$seconds"
fi
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$bench" "$seconds"
