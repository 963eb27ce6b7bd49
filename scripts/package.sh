#!/usr/bin/env bash
# Usage: scripts/package.sh [--check] [OUTDIR]
# Builds the Debian package the Debian way (dpkg-buildpackage from debian/,
# Debian's build flags, debhelper's stripping and compression) in a copy of
# the tree, so the checkout gets no build files. The .deb lands in OUTDIR
# (default build-package); its path is the only line on standard output.
# --check then fails unless lintian reports no error or warning, the binary
# carries every hardening feature, and the desktop entry and AppStream
# metainfo validate.
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
[ "${1:-}" = --check ] && { check=1; shift; }
out=$(realpath -m "${1:-build-package}")
. scripts/packages.sh
if [ "$check" = 1 ]; then
  scripts/deps.sh $BUILD_PACKAGES $DEB_BUILD_PACKAGES $DEB_CHECK_PACKAGES >&2
else
  scripts/deps.sh $BUILD_PACKAGES $DEB_BUILD_PACKAGES >&2
fi
version=$(dpkg-parsechangelog -S Version)
src="$out/src/pagetrace-$version"
rm -rf "$out/src"
mkdir -p "$src"
# The files of the checkout, without build output (.gitignore knows it).
if git rev-parse --git-dir >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    xargs -0 cp --parents -t "$src"
else
  tar -c --exclude='./build*' --exclude='./obj-*' --exclude=./debian/.debhelper \
    --exclude=./debian/pagetrace --exclude=./debian/files . | tar -x -C "$src"
fi
(cd "$src" && dpkg-buildpackage -b -us -uc -j"${PACKAGE_JOBS:-8}") \
  >"$out/dpkg-buildpackage.log" 2>&1 ||
  { tail -n 40 "$out/dpkg-buildpackage.log" >&2; exit 1; }
deb="$out/pagetrace_${version}_$(dpkg --print-architecture).deb"
rm -f "$out"/*.deb
mv "$out"/src/*.deb "$out"/
[ -f "$deb" ] || { echo "package: $deb was not built" >&2; exit 1; }
if [ "$check" = 1 ]; then
  lintian -I --pedantic --fail-on error,warning "$deb" >&2
  x="$out/unpacked"
  rm -rf "$x"
  dpkg-deb -x "$deb" "$x"
  # No CET: Debian 12 builds neither its C runtime nor its packages with it.
  hardening-check --nocfprotection "$x/usr/bin/pagetrace" >&2
  desktop-file-validate "$x"/usr/share/applications/*.desktop >&2
  appstreamcli validate --no-net --pedantic "$x"/usr/share/metainfo/*.xml >&2
fi
echo "$deb"
