# Debian packages, by purpose; sourced by the other scripts.
BUILD_PACKAGES="g++ cmake ninja-build make pkg-config libx11-dev"
RUN_PACKAGES="xvfb xfonts-base"
TEST_PACKAGES="libgtest-dev libpng-dev xvfb xfonts-base xdotool libxtst-dev x11-utils"
BENCH_PACKAGES="libbenchmark-dev xosview gkrellm"
