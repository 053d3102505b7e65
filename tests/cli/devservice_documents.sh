#!/usr/bin/env bash
# The development service's configurations survive the client's path: the server document after
# `korven-cli migrate`, and the server record after `korven-cli build-local`, both pass real
# sing-box's `check`.
# usage: devservice_documents.sh KORVEN_CLI BUILD_DIR
set -u
cli="$1"
build_dir="$2"
repo="$(cd "$(dirname "$0")/../.." && pwd)"
engine="${KORVEN_TEST_SING_BOX:-}"
if [[ ! -x "$engine" ]]; then
  echo "FAIL: no sing-box at '$engine'"
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

for revision in 0 1 2; do
  python3 - "$repo/devservice" "$revision" "$work" <<'PY'
import json, sys
sys.path.insert(0, sys.argv[1])
from korven_devservice import vpn_profile
revision, work = int(sys.argv[2]), sys.argv[3]
record = vpn_profile.vpn_record(b"k" * 32, 7, revision, "127.0.0.1", 4433)
with open(f"{work}/server.json", "w") as out:
    json.dump(vpn_profile.singbox_config(record), out)
with open(f"{work}/record.json", "w") as out:
    json.dump(record, out)
PY
  "$cli" migrate "$work/server.json" > "$work/migrated.json"
  "$cli" build-local "$work/record.json" > "$work/local.json"
  for document in migrated local; do
    if ! log=$("$engine" check -c "$work/$document.json" 2>&1); then
      echo "FAIL: revision $revision, $document document refused:"
      echo "$log"
      failures=$((failures + 1))
    fi
  done
done
# The document as served is in the older schema, so the client's migration is exercised.
if ! grep -q '"inet4_address"' "$work/server.json"; then
  echo "FAIL: the served document is expected in the older schema"
  failures=$((failures + 1))
fi
exit $((failures > 0))
