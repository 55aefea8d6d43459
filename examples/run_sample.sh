#!/usr/bin/env bash
# The first run on a fresh clone: installs what building velmora needs if it is
# missing, builds velmora alone in build/ (no test suite, so no GoogleTest), then
# runs the sample landscape of this folder in scratch/sample, emptied first so
# that the accumulating summary files hold this run only, and says how to put
# velmora on the PATH. Stops with a non-zero status at the first step that
# fails, velmora's own run included.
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
cd ../..
echo
echo "velmora is built as $PWD/build/velmora; the README's examples call it as velmora."
if found=$(command -v velmora); then
    echo "The velmora on your PATH now is $found."
else
    echo "It is not on your PATH yet."
fi
echo "Install this build in ~/.local/bin (Debian's ~/.profile puts that folder on the"
echo "PATH when it exists at login; log in again after the first install):"
echo "    cmake --install build --prefix ~/.local"
echo "or put the build folder on the PATH of this shell only:"
echo "    export PATH=\"$PWD/build:\$PATH\""
