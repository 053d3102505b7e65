#!/usr/bin/env bash
# korven-cli build-local and migrate as whole programs, against the golden documents.
# usage: documents.sh CLI; KORVEN_LOCAL_GOLDEN names the local document's golden file in
# tests/golden/local_config (document.json unless the build's engine takes no socket mark)
set -u
cli="$1"
local_golden="${KORVEN_LOCAL_GOLDEN:-document.json}"
golden="$(cd "$(dirname "$0")/../golden" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The local document, byte for byte, from a file and from standard input; equal records, equal bytes.
"$cli" build-local "$golden/local_config/record.json" >"$work/local1" || fail "build-local FILE exited $?"
"$cli" build-local - <"$golden/local_config/record.json" >"$work/local2" || fail "build-local - exited $?"
cmp -s "$work/local1" "$golden/local_config/$local_golden" || fail "build-local differs from the golden document"
cmp -s "$work/local1" "$work/local2" || fail "build-local gave different bytes for equal records"

# A server with a double quote and a backslash stays valid JSON and keeps its text.
printf '%s' '{"vless_link":"","server":"a\"b\\c","port":0,"uuid":"","public_key":"","short_id":"","sni":""}' \
  | "$cli" build-local >"$work/escaped" || fail "build-local with escapes exited $?"
python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d["outbounds"][0]["server"]=="a\"b\\c"' \
  "$work/escaped" || fail "build-local with escapes is not the expected JSON"

# A record that is not a VpnConfig is refused with a reason and no document.
out=$(printf '%s' '{"server":"x"}' | "$cli" build-local 2>"$work/err"); code=$?
[[ $code == 1 && -z "$out" && $(cat "$work/err") == "korven-cli: not a VpnConfig: "* ]] \
  || fail "build-local of a partial record: exit $code, stdout '$out', stderr '$(cat "$work/err")'"

# Migration of a whole legacy document.
"$cli" migrate "$golden/migration/legacy_server.json" >"$work/migrated" || fail "migrate exited $?"
cmp -s "$work/migrated" "$golden/migration/legacy_server.migrated.json" || fail "migrate differs from the golden document"

expect_migrate() {  # expect_migrate WHAT INPUT OUTPUT
  local got
  got=$(printf '%s' "$2" | "$cli" migrate)
  [[ "$got" == "$3" ]] || fail "migrate ($1): got '$got', want '$3'"
}
expect_migrate "swap removal key order" \
  '{"dns":{"servers":[{"tag":"t","address":"tls://1.1.1.1","address_resolver":"r","detour":"d"}]}}' \
  '{"dns":{"servers":[{"tag":"t","detour":"d","type":"tls","server":"1.1.1.1","server_port":853,"domain_resolver":"r"}]}}'
expect_migrate "rcode removal" \
  '{"dns":{"servers":[{"tag":"a","address":"rcode://success"},{"tag":"b","address":"local"}]}}' \
  '{"dns":{"servers":[{"tag":"b","type":"local"}]}}'
expect_migrate "dns and block outbounds" \
  '{"outbounds":[{"type":"dns","tag":"d"},{"type":"block","tag":"b"}],"route":{"rules":[{"outbound":"d","protocol":"dns"},{"outbound":"b","port":[443]}]}}' \
  '{"outbounds":[],"route":{"rules":[{"protocol":"dns","action":"hijack-dns"},{"port":[443],"action":"reject"}]}}'
expect_migrate "resolver choice" \
  '{"dns":{"servers":[{"type":"udp","tag":"u"},{"type":"local","tag":"l"}]},"route":{}}' \
  '{"dns":{"servers":[{"type":"udp","tag":"u"},{"type":"local","tag":"l"}]},"route":{"default_domain_resolver":"l"}}'
expect_migrate "tun lists" \
  '{"inbounds":[{"type":"tun","inet4_address":"172.19.0.1/30","inet6_address":"fd00::1/126","inet4_route_address":["0.0.0.0/1"],"inet6_route_address":"::/1"}]}' \
  '{"inbounds":[{"type":"tun","address":["172.19.0.1/30","fd00::1/126"],"route_address":["0.0.0.0/1","::/1"]}]}'

# Text that is not JSON comes back byte for byte, line ends and all.
printf '{"a": 1,\n  broken\n' >"$work/invalid"
"$cli" migrate - <"$work/invalid" >"$work/invalid.out" || fail "migrate of invalid JSON exited $?"
cmp -s "$work/invalid" "$work/invalid.out" || fail "migrate changed text that is not JSON"

if ((failures)); then exit 1; fi
echo "korven-cli build-local and migrate: all cases passed"
