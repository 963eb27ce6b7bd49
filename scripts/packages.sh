# Debian packages, by purpose; sourced by the other scripts.
BUILD_PACKAGES="g++ cmake ninja-build make pkg-config libx11-dev"
RUN_PACKAGES="xvfb xfonts-base"
TEST_PACKAGES="libgtest-dev libpng-dev xvfb xfonts-base xdotool libxtst-dev x11-utils valgrind"
BENCH_PACKAGES="libbenchmark-dev libxtst-dev xosview gkrellm"
# The sanitizer build uses clang; its runtimes are in libclang-rt, which
# clang does not pull in. (gcc's, for SANITIZE_CXX=g++, come with g++.)
SANITIZE_PACKAGES="clang libclang-rt-14-dev"
# libFuzzer ships in clang's runtime package, which clang does not pull in.
FUZZ_PACKAGES="clang libclang-rt-14-dev"
