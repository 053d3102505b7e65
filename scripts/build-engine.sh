#!/usr/bin/env bash
# Builds the pinned sing-box release from its Go module (the way its own documentation installs it
# from source) into the user's cache folder, once per version and build tags, and prints the path
# of the program. A second run, in any clone, reuses the cached build.
# usage: scripts/build-engine.sh
set -euo pipefail

version=1.12.25
tags=with_utls   # REALITY needs uTLS; nothing else
module=github.com/sagernet/sing-box/cmd/sing-box

cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/korven/sing-box"
key_dir="$cache_root/$version-${tags//,/-}"
program="$key_dir/sing-box"

works() { [[ -x "$program" ]] && "$program" version 2>/dev/null | grep -q "^sing-box version $version\$"; }

if works; then
  echo "$program"
  exit 0
fi

if ! command -v go >/dev/null; then
  echo "build-engine: Go is missing: sing-box $version is built from its Go module with the go" >&2
  echo "build-engine: command (go install); install Go (https://go.dev/dl/) and put it on PATH" >&2
  exit 1
fi

mkdir -p "$cache_root"
# Clones building at the same time wait for one another instead of building twice.
exec 9>"$cache_root/.lock"
flock 9
if works; then
  echo "$program"
  exit 0
fi

work=$(mktemp -d "$cache_root/.build.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "build-engine: building sing-box $version (tags $tags) from its Go module; this takes a few minutes once" >&2
# A Go older than the release asks for fetches the toolchain the release names; a newer one builds it.
if ! GOTOOLCHAIN="${GOTOOLCHAIN:-auto}" GOBIN="$work" GOFLAGS=-trimpath \
  nice go install -tags "$tags" \
  -ldflags "-s -w -X github.com/sagernet/sing-box/constant.Version=$version" \
  "$module@v$version" >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  echo "build-engine: building sing-box $version failed (go $(go env GOVERSION), output above)" >&2
  exit 1
fi
mkdir -p "$key_dir"
mv -f "$work/sing-box" "$program"
if ! works; then
  echo "build-engine: the built $program does not report version $version" >&2
  exit 1
fi
echo "$program"
