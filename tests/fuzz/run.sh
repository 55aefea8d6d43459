#!/usr/bin/env bash
# Fuzzes the node reader, the connection reader, the file-shape check and the
# command line with clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, each from its seed corpus in tests/fuzz/corpus
# for a bounded time. Exits non-zero on any finding; the input that found it is
# left in build-fuzz/findings.
#
#   FUZZ_SECONDS   seconds per harness (default 25: about two minutes in all)
#   FUZZ_RUNS      stop each harness after this many inputs instead (campaigns)
#   FUZZ_JOBS      harnesses run at the same time (default 1)
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${FUZZ_SECONDS:-25}
jobs=${FUZZ_JOBS:-1}

# clang and libFuzzer's runtime (libclang-rt-N-dev, only recommended by clang
# on Debian) are installed when missing, with sudo when not root.
have_libfuzzer() {
    command -v clang++ >/dev/null 2>&1 || return 1
    local probe
    probe=$(mktemp -d)
    printf '#include <cstddef>\n#include <cstdint>\nextern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n' \
        > "$probe/probe.cpp"
    clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1
    local ok=$?
    rm -rf "$probe"
    return $ok
}
if ! have_libfuzzer; then
    scripts/install_missing.sh clang:clang++ cmake:cmake make:make
    version=$(clang++ --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n1)
    # Where no such package exists, the check below tells whether clang has it.
    scripts/install_missing.sh "libclang-rt-${version}-dev" || true
    have_libfuzzer || { echo "libFuzzer is not available with clang++" >&2; exit 2; }
fi

# Build jobs as in tests/run_all.sh: every CPU unless it says otherwise.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELMORA_FUZZ=ON >/dev/null
cmake --build build-fuzz

findings=build-fuzz/findings
mkdir -p "$findings"
limit=(-max_total_time="$seconds")
[ -n "${FUZZ_RUNS:-}" ] && limit=(-runs="$FUZZ_RUNS")

# New inputs go to a scratch corpus; the seeds in the tree are only read.
fuzz_one() {
    local harness=$1 extra=() start=$SECONDS
    local scratch=build-fuzz/corpus/$harness
    mkdir -p "$scratch"
    [ "$harness" = command_line ] && extra=(-dict=tests/fuzz/command_line.dict)
    if ./build-fuzz/fuzz_"$harness" "$scratch" tests/fuzz/corpus/"$harness" "${limit[@]}" \
        -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$findings/$harness-" "${extra[@]}" > build-fuzz/"$harness".log 2>&1; then
        echo "$harness: $(grep -E '^stat::number_of_executed_units' build-fuzz/"$harness".log | awk '{print $2}') inputs in $((SECONDS - start)) s, no finding"
    else
        echo "$harness: FINDING (see build-fuzz/$harness.log and $findings)"
        tail -n 30 build-fuzz/"$harness".log
        return 1
    fi
}

status=0
pids=()
for harness in node_reader connection_reader file_shape command_line; do
    if [ "$jobs" -gt 1 ]; then
        fuzz_one "$harness" & pids+=($!)
        while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
    else
        fuzz_one "$harness" || status=1
    fi
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
