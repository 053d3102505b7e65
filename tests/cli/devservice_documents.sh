#!/usr/bin/env bash
# The development service's configurations survive the client's path: the server document after
# `korven-cli migrate`, and the server record after `korven-cli build-local`, both pass the
# stand-in engine's sing-box 1.12 check.
# usage: devservice_documents.sh KORVEN_CLI BUILD_DIR
set -u
cli="$1"
build_dir="$2"
repo="$(cd "$(dirname "$0")/../.." && pwd)"
engine="$build_dir/resources/sing-box"
[[ -x "$engine" ]] || engine="$build_dir/stand-in-engine/sing-box"
if [[ ! -x "$engine" ]]; then
  echo "no stand-in engine in $build_dir"
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A copy under a name of its own: a connect elsewhere on the machine kills every `sing-box`.
cp "$engine" "$work/stand-in-check"
engine="$work/stand-in-check"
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
    log=$(KORVEN_STAND_IN_EXIT_AFTER=0 KORVEN_STAND_IN_EXIT_PHRASE="checked" "$engine" run -c "$work/$document.json" 2>&1)
    if ! grep -q "^checked$" <<<"$log"; then
      echo "FAIL: revision $revision, $document document refused:"
      echo "$log"
      failures=$((failures + 1))
    fi
  done
done
# The document as served, without the migration, is the older schema the engine refuses.
if ! KORVEN_STAND_IN_EXIT_AFTER=0 "$engine" run -c "$work/server.json" 2>&1 | grep -q "FATAL.*inet4_address"; then
  echo "FAIL: the served document is expected in the older schema"
  failures=$((failures + 1))
fi
exit $((failures > 0))
