#!/usr/bin/env bash
# The host's folders depend strictly downward: platform <- vpn, net, assets <- ipc <- shell <- app.
# The privileged engine helper, a program of its own, takes only the platform layer, its own
# protocol and, from vpn/, the engine's allow-list and command line (nothing else above). The
# engine runners (vpn/'s seam implemented: directly, through the helper, on Windows) sit above
# vpn/ and the helper's protocol, and only the start-up (app/) chooses among them.
# The two HTTP clients, net/curl/ and net/windows/, take only net/'s shared headers, the platform
# and their own folder; nothing outside a client's folder includes it.
# Fails, naming the file and the include, when a folder includes one it may not.
# usage: layers.sh [SOURCE_DIR]
set -euo pipefail
src="${1:-$(dirname "$0")/../..}/src"

declare -A allowed=(
  [platform]="platform"
  [vpn]="platform vpn"
  [net]="platform net"
  [assets]="platform assets"
  [ipc]="platform vpn net ipc"
  [shell]="platform assets ipc shell"
  [app]="platform vpn net assets ipc shell engine_runners app"
  [engine_helper]="platform engine_helper"
  [engine_runners]="platform vpn engine_helper engine_runners"
)
# The JSON reader belongs to the command surface and to the engine's documents.
json_users="ipc vpn"
# Above the platform, the helper takes only what it shares with the program: the engine's
# allow-list and command line.
helper_shared="vpn/engine_allow_list.hpp vpn/engine_runner.hpp"

status=0
for layer in "${!allowed[@]}"; do
  [[ -d "$src/$layer" ]] || continue
  while IFS= read -r line; do
    file="${line%%:*}"
    target=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${line#*:}")
    case "$target" in
      */*)
        folder="${target%%/*}"
        if [[ $layer == engine_helper && " $helper_shared " == *" $target "* ]]; then
          :
        elif [[ " ${allowed[$layer]} " != *" $folder "* ]]; then
          echo "layers: ${file#$src/} includes $target ($layer may not depend on $folder)"
          status=1
        fi
        ;;
      json.hpp)
        if [[ " $json_users " != *" $layer "* ]]; then
          echo "layers: ${file#$src/} includes json.hpp (JSON stays in: $json_users)"
          status=1
        fi
        ;;
    esac
  done < <(grep -rHn '^#include "' "$src/$layer" | sed -E 's/^([^:]+):[0-9]+:/\1:/')
done
net_clients="curl windows"
for client in $net_clients; do
  [[ -d "$src/net/$client" ]] || continue
  while IFS= read -r line; do
    file="${line%%:*}"
    target=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${line#*:}")
    case "$target" in
      "net/$client/"* | platform/*) continue ;;
      net/*/*) ;;
      net/*) continue ;;
      */*) ;;
      *) continue ;;
    esac
    echo "layers: ${file#$src/} includes $target (net/$client takes only net's shared headers and the platform)"
    status=1
  done < <(grep -rHn '^#include "' "$src/net/$client" | sed -E 's/^([^:]+):[0-9]+:/\1:/')
  while IFS= read -r line; do
    file="${line%%:*}"
    [[ "$file" == "$src/net/$client/"* ]] && continue
    echo "layers: ${file#$src/} includes net/$client/ (only net/$client itself may)"
    status=1
  done < <(grep -rHn "^#include \"net/$client/" "$src" | sed -E 's/^([^:]+):[0-9]+:/\1:/')
done
((status == 0)) && echo "layers: every include points downward"
exit $status
