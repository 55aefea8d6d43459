#!/usr/bin/env bash
# The first run on a fresh clone: installs what building velmora needs if it is
# missing, builds velmora alone in build/ (no test suite, so no GoogleTest), then
# runs the sample landscape of this folder in scratch/sample, emptied first so
# that the accumulating summary files hold this run only. Stops with a non-zero
# status at the first step that fails, velmora's own run included.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/install_missing.sh cmake:cmake g++:g++ make:make
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF
cmake --build build

rm -rf scratch/sample
mkdir -p scratch/sample
cd scratch/sample
../../build/velmora -nodeFile ../../examples/nodes.txt -conFile ../../examples/distances.txt \
    -t dist -confAdj 1000 -confProb 1000 0.5 -IIC -PC -NC -wcomp
echo
echo "Result files in scratch/sample:"
ls
