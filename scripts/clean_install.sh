#!/usr/bin/env bash
# Usage: scripts/clean_install.sh [PACKAGE.deb]
# Installs the Debian package (the one given, else one built afresh with
# scripts/package.sh) with apt on a clean Debian 12 (a minimal debootstrap
# tree), then runs the installed program there: --version must match the
# package, the man page and desktop entry must be in place, and without a
# display it must end with status 1. Needs root. When the Debian mirror
# cannot be reached the check is skipped, not failed.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
if [ "$(id -u)" -ne 0 ]; then
  echo "clean_install: skipped (needs root for debootstrap and chroot)"
  exit 0
fi
scripts/deps.sh debootstrap
deb=$(realpath "${1:-$(bash scripts/package.sh)}")
mkdir -p build-package
root=build-package/clean-root
mirror=http://deb.debian.org/debian
if [ ! -x "$root/usr/bin/apt-get" ]; then
  rm -rf "$root"
  if ! debootstrap --variant=minbase bookworm "$root" "$mirror" \
      >build-package/debootstrap.log 2>&1; then
    echo "clean_install: skipped (debootstrap could not fetch from $mirror)"
    exit 0
  fi
fi
cp "$deb" "$root/tmp/pagetrace.deb"
cleanup() { umount "$root/proc" 2>/dev/null || true; }
trap cleanup EXIT
mount -t proc proc "$root/proc"
chroot "$root" apt-get install -y -qq /tmp/pagetrace.deb \
  >build-package/apt.log 2>&1 || { cat build-package/apt.log >&2; exit 1; }
want="pagetrace $(dpkg-deb -f "$deb" Version)"
got=$(chroot "$root" env -u DISPLAY pagetrace --version)
[ "$got" = "$want" ] || { echo "clean_install: '$got' != '$want'" >&2; exit 1; }
for f in /usr/share/man/man1/pagetrace.1.gz /usr/share/applications/io.github.pagetrace.desktop; do
  [ -f "$root$f" ] || { echo "clean_install: $f missing" >&2; exit 1; }
done
status=0
err=$(chroot "$root" env -u DISPLAY pagetrace 2>&1 >/dev/null) || status=$?
if [ "$status" -ne 1 ] || [ "$err" != "pagetrace: cannot open display" ]; then
  echo "clean_install: without a display: status $status, '$err'" >&2
  exit 1
fi
chroot "$root" dpkg -r pagetrace >/dev/null
echo "clean_install: installed, ran and removed $(basename "$deb") on a clean Debian 12"
