#!/usr/bin/env bash
# Every test of the project, stage by stage, stopping with a non-zero status at
# the first stage that fails. CI runs this script and nothing else.
#
#   1. tools          cmake, g++, make, GoogleTest and python3 (the script tests),
#                     installed if missing
#   2. main build     build/: build velmora and its tests, run them all
#   3. earlier rev.   build-macos/: the same with -DVELMORA_MACOS_REVISION=ON
#   4. sanitizers     tests/sanitizers.sh, when it exists
#   5. fuzz checks    tests/fuzz/run.sh, when it exists
#   6. MPI build      tests/mpi_build.sh: build-mpi/ with -DVELMORA_MPI=ON (Open MPI
#                     installed if missing), its tests, and a job of four ranks
#                     against one process, file by file
#   7. processor level tests/isa_build.sh: build-isa/ and build-isa-macos/ with
#                     -march=x86-64-v3, no fused multiply-add in our code, and
#                     their result files byte for byte those of build/ and
#                     build-macos/ (skipped where processor or compiler lacks it)
#
# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL set the number of parallel
# jobs (default: every CPU); later stages inherit them.
set -Eeuo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$CMAKE_BUILD_PARALLEL_LEVEL}"

current=""
trap 'echo "tests/run_all.sh: stage \"$current\" failed" >&2' ERR

stage() {
    current=$1
    echo
    echo "=== tests/run_all.sh: $current ==="
}

# Both builds name every option they depend on, so a build directory left
# configured otherwise (VELMORA_TESTS=OFF by examples/run_sample.sh) is reset.
build_and_test() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=ON "$@"
    cmake --build "$dir"
    ctest --test-dir "$dir" --output-on-failure --no-tests=error
}

# A stage whose script someone else adds; until then it is skipped.
optional_script() {
    if [ -f "$1" ]; then
        bash "$1"
    else
        echo "skipped: $1 does not exist yet"
    fi
}

stage "tools"
scripts/install_missing.sh cmake:cmake g++:g++ make:make libgtest-dev python3:python3

stage "main build"
build_and_test build -DVELMORA_MACOS_REVISION=OFF

stage "earlier revision"
build_and_test build-macos -DVELMORA_MACOS_REVISION=ON

stage "sanitizers"
optional_script tests/sanitizers.sh

stage "fuzz checks"
optional_script tests/fuzz/run.sh

stage "MPI build"
bash tests/mpi_build.sh

stage "processor level"
bash tests/isa_build.sh

current=""
echo
echo "tests/run_all.sh: every stage passed"
