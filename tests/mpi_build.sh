#!/usr/bin/env bash
# The MPI build (build-mpi/, -DVELMORA_MPI=ON): Open MPI installed where
# missing, its own suite, then the same landscapes run as one process (the
# default build, build/velmora, made by the main stage) and as a job of four
# ranks, every file compared byte for byte (tests/ranks/compare_ranks.py).
set -Eeuo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/install_missing.sh libopenmpi-dev openmpi-bin:mpirun
cmake -S . -B build-mpi -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=ON -DVELMORA_MPI=ON
cmake --build build-mpi
ctest --test-dir build-mpi --output-on-failure --no-tests=error
if [ ! -x build/velmora ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=ON
    cmake --build build --target velmora
fi
python3 tests/ranks/compare_ranks.py build/velmora build-mpi/velmora
