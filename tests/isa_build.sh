#!/usr/bin/env bash
# Builds velmora for the x86-64-v3 processor level (AVX2 and fused
# multiply-add, the Haswell level), both revisions, in build-isa/ and
# build-isa-macos/, then checks that
#   - no fused multiply-add is left in our code (objdump): the compiler must
#     not fuse a product into a sum, which would change the last bits;
#   - their result files, screen and events text are the default builds'
#     byte for byte (tests/compare_builds.py), both precisions included.
# Skipped, with the reason, where the processor or the compiler lacks the level.
# Uses build/ and build-macos/ as the main and earlier-revision stages left
# them, and builds their program where missing.
set -Eeuo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

if [ "$(uname -m)" != x86_64 ]; then
    echo "skipped: x86-64-v3 is a level of x86-64 processors, and this one is $(uname -m)"
    exit 0
fi
# The C library's loader (glibc 2.33 on) tells which levels the processor
# has, from the processor itself; /proc/cpuinfo may leave a flag out under a
# hypervisor (LZCNT, listed as abm). Without the loader's word, the flags.
levels=$(/lib64/ld-linux-x86-64.so.2 --help 2>/dev/null || true)
if grep -q "x86-64-v3 (" <<< "$levels"; then
    if ! grep -q "x86-64-v3 (supported" <<< "$levels"; then
        echo "skipped: this processor lacks x86-64-v3 (so says the C library's loader)"
        exit 0
    fi
else
    missing=""
    for flag in avx avx2 bmi1 bmi2 f16c fma movbe xsave; do
        grep -qw "$flag" /proc/cpuinfo || missing="$missing $flag"
    done
    grep -qwE "abm|lzcnt" /proc/cpuinfo || missing="$missing lzcnt"
    if [ -n "$missing" ]; then
        echo "skipped: this processor lacks x86-64-v3 (no$missing in /proc/cpuinfo)"
        exit 0
    fi
fi
compiler="${CXX:-c++}"
if ! echo 'int main() { return 0; }' |
    "$compiler" -march=x86-64-v3 -x c++ - -o /dev/null 2>/dev/null; then
    echo "skipped: $compiler does not know -march=x86-64-v3 (GCC 11 and clang 12 on do)"
    exit 0
fi

build_velmora() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" > /dev/null
    cmake --build "$dir" --target velmora
}

for revision in OFF ON; do
    suffix=$([ "$revision" = ON ] && echo -macos || true)
    if [ ! -x "build$suffix/velmora" ]; then
        build_velmora "build$suffix" -DVELMORA_TESTS=ON -DVELMORA_MACOS_REVISION="$revision"
    fi
    build_velmora "build-isa$suffix" -DVELMORA_TESTS=OFF -DVELMORA_MACOS_REVISION="$revision" \
        -DCMAKE_CXX_FLAGS=-march=x86-64-v3

    # Our objects only: the C library linked in has its own fused variants
    # of exp and log, chosen at run time whatever the build (the exp and log
    # probe of a job of ranks compares their bits).
    fused=$(objdump -d --no-show-raw-insn -C "build-isa$suffix/libvelmora_core.a" \
        "build-isa$suffix/CMakeFiles/velmora.dir/app/main.cpp.o" |
        awk '/^[0-9a-f]+ <.*>:$/ { name = $0 } /\tv?f(n)?m(add|sub)/ { print name }' | sort -u)
    if [ -n "$fused" ]; then
        echo "tests/isa_build.sh: fused multiply-add in build-isa$suffix, in:" >&2
        echo "$fused" >&2
        exit 1
    fi
done
python3 tests/compare_builds.py build/velmora build-isa/velmora
python3 tests/compare_builds.py --earlier-revision build-macos/velmora build-isa-macos/velmora
