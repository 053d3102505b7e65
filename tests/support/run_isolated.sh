#!/usr/bin/env bash
# Runs a command in PID and network namespaces of its own when root: the app stops sing-box by
# name, so other runs' engines stay out of its reach, ports are private, and the page sees only
# loopback. Elsewhere it says so and runs the command in the shared namespaces.
# usage: tests/support/run_isolated.sh NOTICE COMMAND [ARG ...]
set -euo pipefail
notice="$1"
shift
if [[ $(id -u) -eq 0 ]] && unshare --pid --fork --mount-proc --net true 2>/dev/null; then
  exec unshare --pid --fork --mount-proc --net -- bash -c 'ip link set lo up && exec "$@"' _ "$@"
fi
echo "$notice"
exec "$@"
