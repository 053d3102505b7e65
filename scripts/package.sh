#!/usr/bin/env bash
# Builds the production flavour and makes the Debian package from it; prints the path of the
# .deb. The engine is the real sing-box from scripts/build-engine.sh (or KORVEN_SING_BOX).
# usage: scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh deps >&2

engine="${KORVEN_SING_BOX:-}"
if [[ -z "$engine" ]]; then
  engine=$(scripts/build-engine.sh) || { echo "package: the sing-box engine could not be built" >&2; exit 1; }
fi

build=build/package
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
fi
# Debian's hardening flags (the package ships stripped, so no debug information is compiled).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS | sed 's/\(^\| \)-g\( \|$\)/ /') $(dpkg-buildflags --get CPPFLAGS)"
cflags="$(dpkg-buildflags --get CFLAGS | sed 's/\(^\| \)-g\( \|$\)/ /') $(dpkg-buildflags --get CPPFLAGS)"
cmake -S . -B "$build" -G Ninja -DKORVEN_FLAVOUR=production -DKORVEN_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_C_FLAGS="$cflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" -DCMAKE_INSTALL_PREFIX=/usr \
  -DKORVEN_RESOURCE_DIR=/usr/lib/korven -DKORVEN_SING_BOX="$engine" "${launcher[@]}" >&2
nice cmake --build "$build" -j2 >&2

stage="$PWD/$build/stage"
rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" --strip >&2
find "$stage/usr/bin" "$stage/usr/lib/korven" -type f -perm -u+x \
  -exec strip --strip-unneeded --remove-section=.comment --remove-section=.note {} +
doc="$stage/usr/share/doc/korven"
install -D -m 644 packaging/copyright "$doc/copyright"
gzip -9n <packaging/changelog >"$doc/changelog.gz"
install -d "$stage/usr/share/man/man1" "$stage/usr/share/lintian/overrides" "$stage/DEBIAN"
gzip -9n <packaging/korven.1 >"$stage/usr/share/man/man1/korven.1.gz"
install -m 644 packaging/lintian-overrides "$stage/usr/share/lintian/overrides/korven"
for script in postinst prerm postrm; do
  install -m 755 "packaging/debian/$script" "$stage/DEBIAN/$script"
done
# Directories 0755 and files 0644 (programs 0755) whatever the umask of the build was.
find "$stage" -type d -exec chmod 755 {} +
find "$stage/usr" -type f ! -perm -u+x -exec chmod 644 {} +

# Dependencies from the shared libraries the programs really link.
shlibs_dir=$(mktemp -d)
trap 'rm -rf "$shlibs_dir"' EXIT
mkdir "$shlibs_dir/debian"
printf 'Source: korven\n\nPackage: korven\nArchitecture: any\n' >"$shlibs_dir/debian/control"
programs=()
while read -r program; do
  programs+=("-e$program")
done < <(find "$stage/usr/bin" "$stage/usr/lib/korven" -type f -perm -u+x)
depends=$(cd "$shlibs_dir" && dpkg-shlibdeps -O --warnings=0 "${programs[@]}" | sed -n 's/^shlibs:Depends=//p')
[[ -n "$depends" ]] || { echo "package: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

version=$(sed -n 's/^project(korven VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" -e "s/@DEPENDS@/$depends/" \
  packaging/control.in >"$stage/DEBIAN/control"
(cd "$stage" && find usr -type f -exec md5sum {} + | sort -k 2) >"$stage/DEBIAN/md5sums"
chmod 644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

deb="$PWD/$build/korven_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zgzip --build "$stage" "$deb" >&2
echo "$deb"
