#!/usr/bin/env bash
# korven-cli invoke as a whole program: answers on stdout, failures on stderr, exit codes.
set -u
cli="$1"
failures=0

expect() {  # expect EXIT STDOUT STDERR -- ARGS...
  local want_exit="$1" want_out="$2" want_err="$3"
  shift 4
  local out err code
  out=$("$cli" "$@" 2>/tmp/korven-cli-err.$$); code=$?
  err=$(cat /tmp/korven-cli-err.$$); rm -f /tmp/korven-cli-err.$$
  if [[ "$code" != "$want_exit" || "$out" != "$want_out" || ( -n "$want_err" && "$err" != "$want_err"* ) ]]; then
    echo "FAIL: korven-cli $*"
    echo "  exit $code (want $want_exit), stdout '$out' (want '$want_out'), stderr '$err' (want '$want_err…')"
    failures=$((failures + 1))
  fi
}

expect 1 "" "command Get_vpn_status not found" -- invoke Get_vpn_status
expect 1 "" "invalid args \`config\` for command \`connect_vpn\`: command connect_vpn missing required key config" -- invoke connect_vpn '{}'
expect 1 "" "invalid args \`url\` for command \`fetch_api\`: command fetch_api missing required key url" -- invoke fetch_api '{"method":"GET"}'
expect 1 "" "invalid args \`method\` for command \`fetch_api\`" -- invoke fetch_api '{}'
expect 1 "" "invalid args \`headers\` for command \`fetch_api\`: invalid type: integer \`1\`, expected a string" -- invoke fetch_api '{"method":"GET","url":"http://127.0.0.1:9/","headers":{"A":1}}'
expect 0 "false" "" -- invoke get_vpn_status '{"anything":1}'
expect 0 "false" "" -- invoke get_vpn_status
expect 2 "" "korven-cli: ARGS_JSON is not JSON" -- invoke get_vpn_status '{not json'
deep=$(printf '%.0s[' {1..20000})
expect 2 "" "korven-cli: ARGS_JSON is not JSON: nesting deeper than 128 levels" -- invoke get_vpn_status "$deep"
expect 1 "" "korven-cli: the record is not JSON: nesting deeper than 128 levels" -- build-local <(printf '{"a":%s' "$deep")
expect 2 "" "usage:" -- invoke
expect 2 "" "usage:" -- frobnicate

if ((failures)); then exit 1; fi
echo "korven-cli invoke: all cases passed"
