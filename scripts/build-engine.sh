#!/usr/bin/env bash
# Builds the pinned sing-box release from its Go module (the way its own documentation installs it
# from source) into the user's cache folder, once per version and build tags, and prints the path
# of the program. A second run, in any clone, reuses the cached build.
# With "windows" it cross-builds the same release with the same tags for 64-bit Windows
# (sing-box.exe; the Go module carries Wintun inside the program) and checks the result's build
# record instead of running it.
# usage: scripts/build-engine.sh [windows]
set -euo pipefail
target="${1:-linux}"

version=1.12.25
tags=with_utls   # REALITY needs uTLS; nothing else
module=github.com/sagernet/sing-box/cmd/sing-box

cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/korven/sing-box"
case "$target" in
  linux)
    key_dir="$cache_root/$version-${tags//,/-}"
    program="$key_dir/sing-box"
    cross=()
    works() { [[ -x "$program" ]] && "$program" version 2>/dev/null | grep -q "^sing-box version $version\$"; }
    ;;
  windows)
    key_dir="$cache_root/$version-${tags//,/-}-windows-amd64"
    program="$key_dir/sing-box.exe"
    cross=(GOOS=windows GOARCH=amd64 CGO_ENABLED=0)
    # The build record Go writes into every program: the module, its version, target and tags.
    # The release's licence text lies beside it for the installer.
    works() {
      [[ -f "$program" && -f "$key_dir/LICENSE" ]] && command -v go >/dev/null || return 1
      local record
      record=$(go version -m "$program" 2>/dev/null) || return 1
      grep -q "^[[:space:]]mod[[:space:]]github.com/sagernet/sing-box[[:space:]]v$version[[:space:]]" <<<"$record" &&
        grep -q "^[[:space:]]build[[:space:]]GOOS=windows\$" <<<"$record" &&
        grep -q "^[[:space:]]build[[:space:]]-tags=$tags\$" <<<"$record"
    }
    ;;
  *) echo "build-engine: unknown target '$target' (linux or windows)" >&2; exit 2 ;;
esac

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
echo "build-engine: building sing-box $version (tags $tags, $target) from its Go module; this takes a few minutes once" >&2
# A Go older than the release asks for fetches the toolchain the release names; a newer one builds it.
# go install refuses to put a cross-built program into GOBIN, and without GOBIN writes it to
# GOPATH/bin/GOOS_GOARCH; so the cross build gets a GOPATH of its own (the module cache stays).
if [[ $target == windows ]]; then
  destination=(GOBIN= GOPATH="$work" GOMODCACHE="$(go env GOMODCACHE)")
  built="$work/bin/windows_amd64/sing-box.exe"
else
  destination=(GOBIN="$work")
  built="$work/sing-box"
fi
if ! env "${cross[@]}" "${destination[@]}" GOTOOLCHAIN="${GOTOOLCHAIN:-auto}" GOFLAGS=-trimpath \
  nice go install -tags "$tags" \
  -ldflags "-s -w -X github.com/sagernet/sing-box/constant.Version=$version" \
  "$module@v$version" >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  echo "build-engine: building sing-box $version failed (go $(go env GOVERSION), output above)" >&2
  exit 1
fi
mkdir -p "$key_dir"
mv -f "$built" "$program"
if [[ $target == windows ]]; then
  cp "$(go env GOMODCACHE)/github.com/sagernet/sing-box@v$version/LICENSE" "$key_dir/LICENSE"
  chmod u+w "$key_dir/LICENSE"
fi
if ! works; then
  echo "build-engine: the built $program does not report version $version" >&2
  exit 1
fi
echo "$program"
