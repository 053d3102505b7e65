#!/usr/bin/env bash
# Builds KORVEN and starts it.
#   scripts/run.sh               development flavour: the local account service, then the app
#   scripts/run.sh production    the production build alone
# As root, with /dev/net/tun, the development flavour also starts the local VPN server
# (devservice/vpn_server) and runs the service and the app in a network namespace of their own
# joined only to that server's: connecting then carries real traffic, and the app's TUN routes
# take over nothing of this machine's. The window still shows on this display (its socket is a
# file), the service's port is bridged back to this machine's loopback, and the app reaches
# nothing else outside the two namespaces.
set -euo pipefail
cd "$(dirname "$0")/.."
flavour="${1:-development}"
if [[ "$flavour" != development && "$flavour" != production ]]; then
  echo "usage: scripts/run.sh [development|production]" >&2
  exit 2
fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run: no display here; start it under a virtual one with: xvfb-run -a scripts/run.sh $flavour"
  exit 1
fi

# Inside the app's own network namespace the build is already done.
[[ -n "${KORVEN_RUN_OWN_NETWORK:-}" ]] || scripts/setup.sh "$flavour"
app="$PWD/build/$flavour/korven"
if [[ "$flavour" == production ]]; then
  exec "$app"
fi

# The service answers on the development build's API address.
api_url=$(python3 -c 'import json; s = json.load(open("settings/build-settings.json")); print(s["development"].get("api_base_url", s["production"]["api_base_url"]))')
root_url="${api_url%/api/v1}"
port="${root_url##*:}"
test_email="${KORVEN_DEVSERVICE_TEST_EMAIL:-test@korven.dev}"
test_password="${KORVEN_DEVSERVICE_TEST_PASSWORD:-korven-test-password}"
test_telegram="${KORVEN_DEVSERVICE_TEST_TELEGRAM:-korven_tester}"

service_answers() { curl -fsS -o /dev/null "$api_url/payment/plans" 2>/dev/null; }
# Where connecting can carry traffic, start again in a network namespace of our own.
no_tunnel=""
if [[ -z "${KORVEN_RUN_OWN_NETWORK:-}" ]]; then
  if [[ $(id -u) -ne 0 ]]; then
    no_tunnel="not root: the local VPN server needs network namespaces"
  elif [[ ! -c /dev/net/tun ]]; then
    no_tunnel="no /dev/net/tun here"
  elif service_answers; then
    no_tunnel="an account service already answers at $root_url, and its configurations name no local server"
  elif ! unshare --net true 2>/dev/null; then
    no_tunnel="no network namespaces here"
  else
    # An open handle on this namespace goes along, so the service's port can be bridged back here.
    exec {outer_network}</proc/self/ns/net
    exec unshare --net -- env KORVEN_RUN_OWN_NETWORK=1 KORVEN_RUN_OUTER_NETWORK_FD="$outer_network" "$0" "$flavour"
  fi
fi

service_pid=""
vpn_pid=""
bridge_pid=""
vpn_folder=""
stop_services() {
  local pid
  for pid in "$bridge_pid" "$service_pid" "$vpn_pid"; do
    if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
      kill -TERM "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  [[ -z "$vpn_folder" ]] || rm -rf "$vpn_folder"
}
trap stop_services EXIT
trap 'exit 130' INT TERM

real_server=()
if [[ -n "${KORVEN_RUN_OWN_NETWORK:-}" ]]; then
  vpn_folder=$(mktemp -d)
  devservice/vpn_server/serve.sh "$PWD/build/$flavour/resources/sing-box" "$vpn_folder/server.json" >/dev/null &
  vpn_pid=$!
  for _ in $(seq 300); do
    [[ -f "$vpn_folder/server.json" ]] && break
    kill -0 "$vpn_pid" 2>/dev/null || { echo "run: the local VPN server did not start" >&2; exit 1; }
    sleep 0.1
  done
  [[ -f "$vpn_folder/server.json" ]] || { echo "run: the local VPN server did not start in time" >&2; exit 1; }
  real_server=(--vpn-server-params "$vpn_folder/server.json")
  # The service's address answers outside too (the browser's payment pages, the outbox, curl);
  # the handle on the outer namespace goes to the bridge only.
  outer_network="${KORVEN_RUN_OUTER_NETWORK_FD:-}"
  unset KORVEN_RUN_OUTER_NETWORK_FD
  if [[ -n "$outer_network" ]]; then
    python3 devservice/port_bridge.py "$outer_network" "$port" >/dev/null &
    bridge_pid=$!
    exec {outer_network}<&-
  fi
fi

if service_answers; then
  echo "run: an account service already answers at $root_url; using it"
else
  KORVEN_DEVSERVICE_PORT="$port" python3 devservice/serve.py "${real_server[@]}" \
    --test-email "$test_email" --test-password "$test_password" --test-telegram "$test_telegram" &
  service_pid=$!
  for _ in $(seq 50); do
    curl -fsS -o /dev/null "$api_url/payment/plans" 2>/dev/null && break
    kill -0 "$service_pid" 2>/dev/null || { echo "run: the account service did not start" >&2; exit 1; }
    sleep 0.2
  done
fi

cat <<INFO
run: KORVEN (development) against the local account service at $root_url
run:   test account   $test_email / $test_password   (Telegram: @$test_telegram, code from $root_url/bot)
run:   e-mail links, Telegram codes and payment pages are printed in this terminal ([mail], [telegram])
run:   and listed at $root_url/dev/outbox
run:   see a refresh: curl -X POST -H "X-API-Key: \$KEY" $api_url/dev/users/$test_email/rotate-config
run:   (KEY is api_key in settings/build-settings.json; .../expire ends the subscription)
INFO
if ((${#real_server[@]})); then
  read -r vpn_address web_ip client_ip < <(python3 -c 'import json, sys
p = json.load(open(sys.argv[1]))
print("%s:%s %s %s" % (p["server"], p["port"], p["web"], p["client"]))' "$vpn_folder/server.json")
  echo "run:   VPN: the local server at $vpn_address; the app's network is its own and reaches only that server"
  echo "run:   see the tunnel: nsenter --net=/proc/$$/ns/net curl http://$web_ip/  ($web_ip through it, $client_ip without)"
else
  echo "run:   VPN: connecting starts the engine but carries no traffic ($no_tunnel)"
fi

# The app stays this process's child for its whole run (the engine's privileges come from its
# helper, not from an elevated copy of the app), so the services end when it does.
status=0
"$app" || status=$?
exit "$status"
