#include "ranks/bitsProbe.h"

#include <cstddef>
#include <cstring>

#include "base/indexTerms.h"

namespace {

// FNV-1a over the value's bytes.
template <class T>
void mix(std::uint64_t& h, T value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (unsigned char b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
}

}  // namespace

std::uint64_t exp_log_checksum() {
    std::uint64_t h = 14695981039346656037ull;
    // Decay constants of typical settings: p0 from 0.001 to 0.9 at d0 from 10 to 100000.
    const float p0s[] = {0.001f, 0.01f, 0.05f, 0.1f, 0.3f, 0.5f, 0.75f, 0.9f};
    const float d0s[] = {10.0f, 250.0f, 1000.0f, 5000.0f, 100000.0f};
    for (float p0 : p0s) {
        for (float d0 : d0s) {
            const float k = distance_constant(p0, d0);
            mix(h, k);
            // Distances from 0 to ten times d0.
            for (int step = 0; step <= 8; ++step)
                mix(h, probability_from_distance(d0 * 1.25f * static_cast<float>(step) + 0.37f, k));
        }
    }
    // Probabilities in (0, 1]: a regular spread, then ever smaller ones.
    for (int i = 1; i <= 100; ++i) {
        const float p = static_cast<float>(i) / 100.0f;
        mix(h, step_length<double>(p));
        mix(h, step_length<float>(p));
    }
    for (float p = 1.0f; p > 1e-30f; p *= 0.173f) mix(h, step_length<double>(p));
    // Path lengths as sums of steps: a float and a double running sum.
    float fsum = 0.0f;
    double dsum = 0.0;
    for (int i = 1; i <= 120; ++i) {
        const float p = 0.999f - static_cast<float>(i % 37) * 0.025f;
        fsum += step_length<float>(p);
        dsum += step_length<double>(p);
        mix(h, pc_e(static_cast<double>(fsum)));
        mix(h, pc_e(dsum));
    }
    return h;
}

std::string probe_mismatch_line(const std::vector<std::uint64_t>& checksums,
                                const std::vector<std::string>& hosts) {
    std::string differing;
    for (std::size_t r = 1; r < checksums.size(); ++r) {
        if (checksums[r] == checksums[0]) continue;
        differing += (differing.empty() ? "" : ", ") + std::string("rank ") + std::to_string(r) +
                     " (" + hosts[r] + ")";
    }
    if (differing.empty()) return "";
    return "Error: the exp and log values of " + differing + " differ in their bits from rank 0 (" +
           hosts[0] +
           "): the results would depend on where each scenario ran, so this run stops. Run on "
           "machines with the same system libraries.";
}
