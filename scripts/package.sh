#!/usr/bin/env bash
# Builds the production flavour and makes the Debian package from it with dpkg-buildpackage and
# debhelper (debian/); prints the path of the .deb. The engine is the real sing-box from
# scripts/build-engine.sh (or KORVEN_SING_BOX).
# usage: scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh deps >&2

engine="${KORVEN_SING_BOX:-}"
if [[ -z "$engine" ]]; then
  engine=$(scripts/build-engine.sh) || { echo "package: the sing-box engine could not be built" >&2; exit 1; }
fi
version=$(sed -n 's/^project(korven VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
changelog_version=$(dpkg-parsechangelog -S Version)
[[ "$changelog_version" == "$version" ]] ||
  { echo "package: debian/changelog is at $changelog_version, the build at $version" >&2; exit 1; }

build=build/package
arch=$(dpkg --print-architecture)
deb="$PWD/$build/korven_${version}_${arch}.deb"
mkdir -p "$build"
rm -f "$deb"
# What debhelper keeps in debian/ between its steps (the package's tree is build/package/stage):
# removed before the build, so that a broken build's log skips no step, and after it.
forget_debhelper_state() {
  rm -rf debian/.debhelper debian/debhelper-build-stamp debian/files debian/*.substvars debian/*.debhelper \
    debian/*.debhelper.log
}
forget_debhelper_state
trap forget_debhelper_state EXIT
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
fi
# A binary package, unsigned, with the build tree kept for the next run (no clean first); the
# .buildinfo and .changes go beside the .deb, not into the clone's parent folder.
KORVEN_SING_BOX="$engine" nice dpkg-buildpackage --build=binary --no-sign --no-pre-clean -j2 \
  --buildinfo-option="-u$build" --buildinfo-file="$build/korven_${version}_${arch}.buildinfo" \
  --changes-option="-u$build" --changes-file="$build/korven_${version}_${arch}.changes" >&2
[[ -f "$deb" ]] || { echo "package: dpkg-buildpackage made no $deb" >&2; exit 1; }
echo "$deb"
