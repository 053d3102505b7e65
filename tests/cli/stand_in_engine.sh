#!/usr/bin/env bash
# The stand-in engine on its own: what it accepts, what it refuses and how, and its controls.
# Runs a copy under a name of its own, so nothing here is killed by another test's kill by name.
set -u
build_dir="$2"
source_engine="$build_dir/resources/sing-box"
[[ -x "$source_engine" ]] || source_engine="$build_dir/stand-in-engine/sing-box"
if [[ ! -x "$source_engine" ]]; then
  echo "FAIL: no stand-in engine in $build_dir"
  exit 1
fi
golden="$(cd "$(dirname "$0")/../golden" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
engine="$work/stand-in-engine-check"
cp "$source_engine" "$engine"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect_check WHAT DOCUMENT LAST_LINE: the last stderr line when told to end right after the check.
expect_check() {
  printf '%s' "$2" >"$work/config.json"
  local log code
  log=$(KORVEN_STAND_IN_EXIT_AFTER=0 KORVEN_STAND_IN_EXIT_PHRASE=checked "$engine" run -c "$work/config.json" 2>&1)
  code=$?
  [[ $(tail -1 <<<"$log") == "$3" && $code == 1 ]] || fail "$1: exit $code, log '$log'"
  [[ $(head -1 <<<"$log") == *"tunnels nothing"* ]] || fail "$1: no notice that it tunnels nothing"
}
at="decode config at $work/config.json"
expect_check "the local document" "$(cat "$golden/local_config/document.json")" "checked"
expect_check "a migrated server document" "$(cat "$golden/migration/legacy_server.migrated.json")" "checked"
expect_check "legacy DNS servers only warn" '{"dns":{"servers":[{"tag":"g","address":"8.8.8.8"}]}}' "checked"
expect_check "a block outbound is accepted" '{"outbounds":[{"type":"block","tag":"b"}],"route":{"final":"b"}}' "checked"
expect_check "not JSON" 'not json' "FATAL[0000] $at: invalid character in JSON text"
expect_check "a non-object root" '[1]' "FATAL[0000] $at: json: cannot unmarshal into object"
expect_check "an unknown field" '{"outbounds":[{"type":"vless","tls":{"utls":{"fingerprnt":"x"}}}]}' \
  "FATAL[0000] $at: outbounds[0].tls.utls.fingerprnt: json: unknown field \"fingerprnt\""
expect_check "legacy TUN addresses" '{"inbounds":[{"type":"tun","inet4_address":"172.19.0.1/30"}]}' \
  "FATAL[0000] $at: inbounds[0].inet4_address: json: unknown field \"inet4_address\""
expect_check "legacy TUN routes" '{"inbounds":[{"type":"tun","inet4_route_address":["0.0.0.0/1"]}]}' \
  "FATAL[0000] $at: inbounds[0].inet4_route_address: json: unknown field \"inet4_route_address\""
expect_check "a dns outbound" '{"outbounds":[{"type":"dns","tag":"d"}]}' \
  "FATAL[0000] $at: outbounds[0]: unknown outbound type: dns"
expect_check "a rule naming a missing outbound" '{"route":{"rules":[{"outbound":"dns-out"}]}}' \
  "FATAL[0000] start service: initialize router: outbound not found: dns-out"
expect_check "an unknown rule action" '{"route":{"rules":[{"action":"teleport"}]}}' \
  "FATAL[0000] $at: route.rules[0].action: unknown rule action: teleport"
expect_check "a detour to a bare direct outbound" \
  '{"dns":{"servers":[{"type":"udp","tag":"a","server":"1.1.1.1","detour":"direct"}]},"outbounds":[{"type":"direct","tag":"direct"}]}' \
  "FATAL[0000] start service: initialize DNS server[0]: detour to an empty direct outbound makes no sense"

# A successful start announces itself; told to end after a second, it does, with the given status.
cp "$golden/local_config/document.json" "$work/config.json"
log=$(KORVEN_STAND_IN_EXIT_AFTER=1 KORVEN_STAND_IN_EXIT_PHRASE="bye" KORVEN_STAND_IN_EXIT_CODE=3 \
  KORVEN_STAND_IN_RECORD="$work/launches" "$engine" run -c "$work/config.json" 2>&1)
code=$?
[[ $code == 3 && "$log" == *$'\n'"INFO[0000] sing-box started (0.01s)"$'\n'"bye" ]] || fail "a timed end: exit $code, log '$log'"
[[ $(cat "$work/launches") == "launch "*" $work/config.json" ]] || fail "launch record: '$(cat "$work/launches")'"

# Usage errors.
"$engine" check >/dev/null 2>&1 && fail "an unknown command was accepted"
"$engine" run >/dev/null 2>&1 && fail "run without -c was accepted"

if ((failures)); then exit 1; fi
echo "stand-in engine: all cases passed"
