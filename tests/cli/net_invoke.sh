#!/usr/bin/env bash
# korven-cli invoke fetch_api and open_url_native as whole programs, against a loopback server.
set -u
cli="$1"
fixtures="$(cd "$(dirname "$0")/../fixtures/net" && pwd)"
work=$(mktemp -d)
failures=0

# The server ends by itself when the pipe on its standard input closes.
coproc SERVER { exec python3 -u "$fixtures/http_server.py" --log "$work/log.jsonl"; }
read -r _ port <&"${SERVER[0]}"
cleanup() {
  kill "$SERVER_PID" 2>/dev/null
  wait "$SERVER_PID" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

expect() {  # expect EXIT STDOUT STDERR-PREFIX -- ARGS...
  local want_exit="$1" want_out="$2" want_err="$3"
  shift 4
  local out err code
  out=$(env -u HTTP_PROXY -u http_proxy -u ALL_PROXY -u all_proxy "$cli" "$@" 2>"$work/err"); code=$?
  err=$(cat "$work/err")
  if [[ "$code" != "$want_exit" || "$out" != "$want_out" || ( -n "$want_err" && "$err" != "$want_err"* ) ]]; then
    echo "FAIL: korven-cli $*"
    echo "  exit $code (want $want_exit), stdout '$out' (want '$want_out'), stderr '$err' (want '$want_err…')"
    failures=$((failures + 1))
  fi
}

base="http://127.0.0.1:$port"
expect 0 '{"status":401,"body":"denied"}' "" -- invoke fetch_api "{\"method\":\"get\",\"url\":\"$base/status/401?body=denied\"}"
expect 0 '{"status":500,"body":""}' "" -- invoke fetch_api "{\"method\":\"Post\",\"url\":\"$base/status/500\",\"headers\":null,\"body\":null}"
expect 1 "" "Unsupported HTTP method: PATCH" -- invoke fetch_api "{\"method\":\"PATCH\",\"url\":\"$base/echo\"}"
expect 1 "" "Unsupported HTTP method: patch" -- invoke fetch_api "{\"method\":\"patch\",\"url\":\"$base/echo\"}"
expect 1 "" "Network error: " -- invoke fetch_api '{"method":"GET","url":"/api/v1/client/auth"}'
expect 1 "" "Network error: " -- invoke fetch_api '{"method":"GET","url":"file:///etc/passwd"}'
expect 1 "" "Network error: " -- invoke fetch_api "{\"method\":\"GET\",\"url\":\"$base/echo\",\"headers\":{\"X\":\"a\\r\\nY: b\"}}"
expect 1 "" "g_app_info_launch_default_for_uri failed with code: " -- invoke open_url_native '{"url":"korven-nohandler-scheme://x"}'
expect 1 "" "invalid args \`url\` for command \`open_url_native\`" -- invoke open_url_native '{}'

# Only the two answered calls reached the server.
requests=$(grep -c '"event": "request"' "$work/log.jsonl")
if [[ "$requests" != 2 ]]; then
  echo "FAIL: the server saw $requests requests, want 2"
  failures=$((failures + 1))
fi

if ((failures)); then exit 1; fi
echo "korven-cli network commands: all cases passed"
