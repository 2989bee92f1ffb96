#!/usr/bin/env bash
# Builds the Debian package orbikdata_<version>_<arch>.deb into the top folder and prints its path.
#   scripts/package.sh          a Release build of the programs alone (build-package), with
#                               Debian's hardening flags
#   scripts/package.sh BUILD    packs BUILD, configured with -DORBIK_PACKAGE=ON and
#                               -DCMAKE_INSTALL_PREFIX=/usr (the tests pack their own build)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >&2
build=${1:-build-package}
if [ $# -eq 0 ]; then
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  ldflags=$(dpkg-buildflags --get LDFLAGS)
  # The install prefix is where the package puts the programs; an installed program knows its
  # folder by it. No tests, no benchmarks: only what the package holds is built.
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    -DORBIK_PACKAGE=ON -DBUILD_TESTING=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >&2
fi
grep -q '^ORBIK_PACKAGE:BOOL=ON$' "$build/CMakeCache.txt" ||
  { echo "package.sh: $build is not configured with -DORBIK_PACKAGE=ON" >&2; exit 1; }
grep -q '^CMAKE_INSTALL_PREFIX:PATH=/usr$' "$build/CMakeCache.txt" ||
  { echo "package.sh: $build does not install to /usr" >&2; exit 1; }
cmake --build "$build" -j"$(nproc)" --target package_files >&2
rm -f "$build"/orbikdata_*.deb
(cd "$build" && cpack -G DEB >&2)
package=$(ls "$build"/orbikdata_*.deb)
mv "$package" .
echo "$PWD/$(basename "$package")"
