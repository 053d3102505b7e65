#!/usr/bin/env bash
# Pictures of the real window, the same stage as the end-to-end tests (Xvfb, openbox, private D-Bus
# session, WebKitWebDriver, local account service, stand-in engine; private namespaces as root).
# usage: tests/e2e/screenshots.sh [BUILD_DIR] [OUT_DIR]   (defaults: build/development, docs/screenshots)
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir="${1:-build/development}"
out_dir="$(realpath -m "${2:-docs/screenshots}")"
inner=(timeout --signal=TERM --kill-after=30 600 dbus-run-session -- python3 tests/e2e/screenshots.py "$build_dir" "$out_dir")
exec tests/support/run_isolated.sh "screenshots: no private namespaces here; running in the shared ones (port 8787 must be free)" "${inner[@]}"
