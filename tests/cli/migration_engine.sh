#!/usr/bin/env bash
# Legacy server documents through `korven-cli migrate`, then real sing-box's `check`: every
# document that sing-box 1.12 accepts in its legacy form (with its deprecated features switched
# on, as the release still offers them) must be accepted after the migration with none of them.
# usage: migration_engine.sh KORVEN_CLI BUILD_DIR
set -u
cli="$1"
engine="${KORVEN_TEST_SING_BOX:-}"
if [[ ! -x "$engine" ]]; then
  echo "FAIL: no sing-box at '$engine'"
  exit 1
fi
tests="$(cd "$(dirname "$0")/.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

legacy_features=(SPECIAL_OUTBOUNDS TUN_ADDRESS_X INBOUND_OPTIONS DESTINATION_OVERRIDE_FIELDS LEGACY_DNS_SERVERS
  LEGACY_DNS_FAKEIP_OPTIONS OUTBOUND_DNS_RULE_ITEM MISSING_DOMAIN_RESOLVER LEGACY_DOMAIN_STRATEGY_OPTIONS)
allow_legacy=()
for feature in "${legacy_features[@]}"; do allow_legacy+=("ENABLE_DEPRECATED_$feature=true"); done
clean_env=()
for feature in "${legacy_features[@]}"; do clean_env+=(-u "ENABLE_DEPRECATED_$feature"); done

checked=0
for document in "$tests"/fixtures/legacy_documents/*.json "$tests"/golden/migration/legacy_server.json; do
  name=$(basename "$document")
  if ! before=$(env "${allow_legacy[@]}" "$engine" check -c "$document" 2>&1); then
    fail "$name: the table holds a document sing-box refuses even in its legacy form: $before"
    continue
  fi
  "$cli" migrate "$document" >"$work/$name"
  if ! after=$(env "${clean_env[@]}" "$engine" check -c "$work/$name" 2>&1); then
    fail "$name: refused after the migration: $after"$'\n'"  migrated: $(cat "$work/$name")"
  fi
  # sing-box only logs a DNS rule naming a server that is gone, at query time (the blocking of
  # an ad-block rule would be lost silently): no reference may dangle.
  if ! dangling=$(python3 - "$work/$name" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
dns = doc.get("dns") or {}
servers = {s.get("tag") for s in dns.get("servers", []) if isinstance(s, dict)}
outbounds = {o.get("tag") for o in doc.get("outbounds", []) if isinstance(o, dict)}
route = doc.get("route") or {}
wrong = []
for rule in dns.get("rules", []):
    if "server" in rule and rule["server"] not in servers:
        wrong.append(f"DNS rule server {rule['server']}")
for name in [dns.get("final"), route.get("default_domain_resolver")]:
    if name is not None and name not in servers:
        wrong.append(f"DNS server {name}")
for rule in route.get("rules", []):
    if "outbound" in rule and rule["outbound"] not in outbounds:
        wrong.append(f"route rule outbound {rule['outbound']}")
if route.get("final") is not None and route["final"] not in outbounds:
    wrong.append(f"route final {route['final']}")
for outbound in doc.get("outbounds", []):
    for member in outbound.get("outbounds", []) + [outbound.get("default")]:
        if member is not None and member not in outbounds:
            wrong.append(f"group member {member}")
print(", ".join(wrong))
sys.exit(1 if wrong else 0)
PY
  ); then
    fail "$name: the migrated document names what does not exist: $dangling"
  fi
  checked=$((checked + 1))
done

if ((failures)); then exit 1; fi
echo "migration: all $checked legacy documents accepted by sing-box after the migration"
