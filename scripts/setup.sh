#!/usr/bin/env bash
# Installs what the build needs (idempotent) and builds the host and the page.
# usage: scripts/setup.sh [production|development|deps]   (default: development; deps: install only)
set -euo pipefail
cd "$(dirname "$0")/.."
flavour="${1:-development}"

missing=()
while read -r package; do
  [[ -z "$package" || "$package" == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done < scripts/apt-packages.txt
# Node.js comes with the machine image; Debian's is the fallback.
command -v npm >/dev/null || missing+=(nodejs npm)
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Page dependencies, reinstalled only when the lockfile changed.
if [[ -f ui/package-lock.json ]]; then
  stamp=ui/node_modules/.korven-lock-stamp
  if [[ ! -f "$stamp" ]] || ! cmp -s ui/package-lock.json "$stamp"; then
    (cd ui && npm ci --no-audit --no-fund)
    cp ui/package-lock.json "$stamp"
  fi
fi

# The linters that do not come from Debian or npm (ruff), cached outside the clone.
scripts/lint.sh --install-tools || echo "setup: the lint tools are missing; scripts/lint.sh tries again" >&2

[[ "$flavour" == deps ]] && exit 0

# The real sing-box, built once from its Go module and cached outside the clone.
engine=$(scripts/build-engine.sh) || { echo "setup: the sing-box engine could not be built (see above)" >&2; exit 1; }

# ccache keeps compiled objects outside the clone, so a second clone (CI's fresh one) rebuilds
# only what changed; paths below the clone are taken as relative so clones share the cache.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

build_dir="build/$flavour"
cmake -S . -B "$build_dir" -G Ninja -DKORVEN_FLAVOUR="$flavour" -DKORVEN_SING_BOX="$engine" "${launcher[@]}" >/dev/null
cmake --build "$build_dir"
