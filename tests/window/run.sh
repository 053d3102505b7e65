#!/usr/bin/env bash
# The window shell in the real app (development flavour): window geometry, the bridge, the
# navigation policy, close-to-tray, the tray menu over D-Bus, quit, kept local storage; and the
# page's attack surface (foreign content, popups, forged and oversized messages, the policy).
# Runs under Xvfb with openbox and a private D-Bus session. As root it also runs in a PID and
# network namespace of its own: whatever a failure leaves ends with it (other runs stay out of
# reach) and the page sees only loopback.
# usage: tests/window/run.sh [BUILD_DIR [TEST_NAME ...]]   (default: build/development, every module)
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir="${1:-build/development}"
inner=(timeout --signal=TERM --kill-after=30 600 dbus-run-session -- python3 tests/window/main.py "$build_dir" "${@:2}")
exec tests/support/run_isolated.sh "window tests: no private namespaces here; running in the shared ones" "${inner[@]}"
