#!/usr/bin/env bash
# End-to-end tests: the real app (development flavour) under Xvfb with its own D-Bus session,
# driven through WebKitWebDriver against the local account service and the real engine.
# As root they run in a PID and network namespace of their own: what a failure leaves ends there,
# so other runs' engines stay out of its reach, the service's port is private, and the page
# sees only loopback.
# usage: tests/e2e/run.sh [BUILD_DIR]     (default: build/development)
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir="${1:-build/development}"
inner=(timeout --signal=TERM --kill-after=30 900 dbus-run-session -- python3 tests/e2e/main.py "$build_dir")
exec tests/support/run_isolated.sh "e2e: no private namespaces here; running in the shared ones (port 8787 must be free)" "${inner[@]}"
