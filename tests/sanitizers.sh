#!/usr/bin/env bash
# Builds the program and its whole test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer (Debug, dynamically linked) in build-asan and runs
# every test there: the end-to-end tests run the sanitized program too. Then
# builds the tests with ThreadSanitizer in build-tsan and runs the ones that
# use several threads. Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install_missing.sh cmake:cmake g++:g++ make:make libgtest-dev python3:python3

# Jobs as in tests/run_all.sh: every CPU unless these say otherwise.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$CMAKE_BUILD_PARALLEL_LEVEL}"
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVELMORA_STATIC=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-asan
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --output-on-failure

# The multi-threaded parts: the worker pool, the scenario engine and the
# betweenness searches, run in-process by these tests. Address randomisation
# off where the machine lets us: ThreadSanitizer cannot map its shadow memory
# under the wide mmap randomisation of some kernels.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_STATIC=OFF \
    -DVELMORA_TESTS=ON -DCMAKE_CXX_FLAGS="-fsanitize=thread" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build build-tsan --target velmora_tests
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
norandom=()
if setarch "$(uname -m)" -R true 2>/dev/null; then norandom=(setarch "$(uname -m)" -R); fi
VELMORA_THREADS=4 "${norandom[@]}" build-tsan/velmora_tests \
    --gtest_filter='Workers.*:ScenarioEngine.*:Betweenness*.*:DriverNodeImportances.*:DriverLinkImportances.*'
