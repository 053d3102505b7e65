#!/usr/bin/env bash
# The window shell natively on Wayland: the real development build under a headless weston
# (desktop shell), with a private D-Bus session and WebKitWebDriver, beside the X11 window tests.
# As root it runs in PID and network namespaces of its own, as the window tests do.
# usage: tests/wayland/run.sh [BUILD_DIR [TEST_NAME ...]]   (default: build/development, every case)
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir="${1:-build/development}"
inner=(timeout --signal=TERM --kill-after=30 600 dbus-run-session -- python3 tests/wayland/main.py "$build_dir" "${@:2}")
exec tests/support/run_isolated.sh "wayland tests: no private namespaces here; running in the shared ones" "${inner[@]}"
