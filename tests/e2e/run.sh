#!/usr/bin/env bash
# End-to-end tests: the real app (development flavour) under Xvfb with its own D-Bus session,
# driven through WebKitWebDriver against the local account service and the stand-in engine.
# usage: tests/e2e/run.sh [BUILD_DIR]     (default: build/development)
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir="${1:-build/development}"
# A private session bus for the run: the tray menu is reached on it, and it ends with the run.
exec timeout --signal=TERM --kill-after=30 900 \
  dbus-run-session -- python3 tests/e2e/main.py "$build_dir"
