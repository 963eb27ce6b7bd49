# Debian packages, by purpose; sourced by the other scripts.
BUILD_PACKAGES="g++ cmake ninja-build make pkg-config libx11-dev"
RUN_PACKAGES="xvfb xfonts-base"
# Building the Debian package (dpkg-buildpackage with debhelper) and the
# checkers it must pass: lintian, hardening-check (devscripts), the desktop
# entry and AppStream validators.
DEB_BUILD_PACKAGES="debhelper dpkg-dev"
DEB_CHECK_PACKAGES="lintian devscripts desktop-file-utils appstream"
# The package test builds and checks the package, so the suite needs them too;
# structure_test asks clang-query (clang-tools-14) about the code.
TEST_PACKAGES="libgtest-dev libpng-dev xvfb xfonts-base xdotool libxtst-dev x11-utils x11-apps openbox valgrind clang-tools-14 $DEB_BUILD_PACKAGES $DEB_CHECK_PACKAGES"
BENCH_PACKAGES="libbenchmark-dev libxtst-dev xosview gkrellm htop"
# The sanitizer build uses clang; its runtimes are in libclang-rt, which
# clang does not pull in. (gcc's, for SANITIZE_CXX=g++, come with g++.)
SANITIZE_PACKAGES="clang libclang-rt-14-dev"
# libFuzzer ships in clang's runtime package, which clang does not pull in.
FUZZ_PACKAGES="clang libclang-rt-14-dev"
# Rendering the committed icon PNGs from the SVG (scripts/icons.sh) and the
# README's window picture (scripts/screenshot_docs.sh).
ICON_PACKAGES="librsvg2-bin"
DOCS_PACKAGES="xvfb xfonts-base xdotool optipng"
