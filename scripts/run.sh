#!/usr/bin/env bash
# Builds KORVEN and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh production
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run: no display here; start it under a virtual one with: xvfb-run -a scripts/run.sh"
  exit 1
fi
exec build/production/korven
