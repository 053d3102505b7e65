#!/usr/bin/env bash
# Builds KORVEN and starts it.
#   scripts/run.sh               development flavour: the local account service, then the app
#   scripts/run.sh production    the production build alone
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

scripts/setup.sh "$flavour"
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

service_pid=""
stop_service() {
  if [[ -n "$service_pid" ]] && kill -0 "$service_pid" 2>/dev/null; then
    kill -TERM "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
}
trap stop_service EXIT
trap 'exit 130' INT TERM

if curl -fsS -o /dev/null "$api_url/payment/plans" 2>/dev/null; then
  echo "run: an account service already answers at $root_url; using it"
else
  KORVEN_DEVSERVICE_PORT="$port" python3 devservice/serve.py \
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

status=0
"$app" || status=$?
# Started without root, the app hands over to an elevated copy and its first process ends at once;
# keep the service up while that copy runs.
while :; do
  running=0
  for cmdline in /proc/[0-9]*/cmdline; do
    first=$({ tr '\0' '\n' < "$cmdline"; } 2>/dev/null | head -n 1) || continue
    [[ "$first" == "$app" ]] && { running=1; break; }
  done
  ((running)) || break
  sleep 2
done
exit "$status"
