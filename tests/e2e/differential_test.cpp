// velmora against a brute-force reference on small random landscapes: IIC
// and PC numerators of the whole landscape and the dIIC and dPC of every
// node, worked out here straight from the index definitions.

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <limits>
#include <map>
#include <queue>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_util.h"

namespace {

// These constants must match the arguments passed to the run below (-confAdj 1000 and -confProb
// 1000 0.5); changing one side alone makes every comparison fail.
constexpr double kThreshold = 1000;  // binary links: distance <= threshold
constexpr double kD0 = 1000, kP0 = 0.5;

struct Landscape {
    std::vector<int> id;
    std::vector<double> a;
    // The matrix is symmetric and starts at -1, so a pair that was never drawn counts as unlisted,
    // never as a distance of 0.
    std::vector<std::vector<double>> d;  // < 0: no connection listed
};

// Passing skip = -1 keeps every index, which gives the whole landscape; passing a node's index
// gives the landscape without that node, as needed for its dIIC and dPC.
std::vector<int> others(int n, int skip) {
    std::vector<int> keep;
    for (int i = 0; i < n; ++i)
        if (i != skip) keep.push_back(i);
    return keep;
}

// IIC numerator: sum over reachable ordered pairs (self included) of
// a_i a_j / (1 + nl_ij), nl by breadth-first search over the kept nodes.
double iic_num(const Landscape& L, const std::vector<int>& keep) {
    const int m = static_cast<int>(keep.size());
    double sum = 0;
    for (int s = 0; s < m; ++s) {
        std::vector<int> nl(m, -1);
        nl[s] = 0;
        std::queue<int> q;
        q.push(s);
        while (!q.empty()) {
            int u = q.front();
            q.pop();
            for (int v = 0; v < m; ++v) {
                double dist = L.d[keep[u]][keep[v]];
                // An unlisted pair, or one farther apart than the threshold, is never a link. Each
                // node is labelled once, at its fewest links from s.
                if (v != u && nl[v] < 0 && dist >= 0 && dist <= kThreshold) {
                    nl[v] = nl[u] + 1;
                    q.push(v);
                }
            }
        }
        for (int t = 0; t < m; ++t)
            if (nl[t] >= 0) sum += L.a[keep[s]] * L.a[keep[t]] / (1.0 + nl[t]);
    }
    return sum;
}

// PC numerator: sum of a_i a_j p*_ij, p*_ij the best product of
// p = p0^(d/d0) over paths (Floyd-Warshall on products), p*_ii = 1.
double pc_num(const Landscape& L, const std::vector<int>& keep) {
    const int m = static_cast<int>(keep.size());
    std::vector<std::vector<double>> p(m, std::vector<double>(m, 0));
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) {
            double dist = L.d[keep[i]][keep[j]];
            // Example: a listed distance of 2000 gives 0.5^(2000/1000) = 0.25. An unlisted pair
            // starts at 0 but can still be reached through other nodes.
            p[i][j] = i == j ? 1.0 : dist >= 0 ? std::pow(kP0, dist / kD0) : 0.0;
        }
    // Every probability is at most 1, so taking the maximum product through each k in turn gives
    // the best path product.
    for (int k = 0; k < m; ++k)
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j) p[i][j] = std::max(p[i][j], p[i][k] * p[k][j]);
    double sum = 0;
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) sum += L.a[keep[i]] * L.a[keep[j]] * p[i][j];
    return sum;
}

Landscape random_landscape(std::mt19937& rng) {
    Landscape L;
    // Landscapes have 6 to 12 patches. Each pair is listed with chance 0.6, at a whole distance
    // from 50 to 3000, so some listed pairs lie beyond the threshold. The ids (100, 107, ...) are
    // not 0..n-1, so the program has to map them.
    const int n = std::uniform_int_distribution<int>(6, 12)(rng);
    std::uniform_int_distribution<int> area(1, 100), dist(50, 3000);
    std::bernoulli_distribution listed(0.6);
    L.d.assign(n, std::vector<double>(n, -1));
    for (int i = 0; i < n; ++i) {
        L.id.push_back(100 + 7 * i);
        L.a.push_back(area(rng));
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j)
            if (listed(rng)) L.d[i][j] = L.d[j][i] = dist(rng);
    return L;
}

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream in(line);
    std::string cell;
    while (std::getline(in, cell, '\t')) cells.push_back(cell);
    return cells;
}

// The tolerance is relative (1e-4) plus 1e-5 absolute, so a reference of 0 needs no exact match.
// Example: a reference of 500 allows an error of 0.05001.
void expect_close(double got, double want, const std::string& what) {
    EXPECT_LE(std::fabs(got - want), 1e-4 * std::fabs(want) + 1e-5)
        << what << ": got " << got << ", reference " << want;
}

TEST(Differential, IicAndPcMatchBruteForceOnRandomLandscapes) {
    // Every run draws new landscapes; the seed is printed and put in every failure message.
    const std::uint32_t seed = std::random_device{}();
    std::cout << "differential seed " << seed << "\n";
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("landscape " + std::to_string(round));
        Landscape L = random_landscape(rng);
        const int n = static_cast<int>(L.id.size());
        std::ostringstream nodes, cons;
        for (int i = 0; i < n; ++i) nodes << L.id[i] << ' ' << L.a[i] << '\n';
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < i; ++j)
                if (L.d[i][j] >= 0) cons << L.id[i] << '\t' << L.id[j] << '\t' << L.d[i][j] << '\n';
        e2e::Scratch s;
        s.write("nodes.txt", nodes.str());
        s.write("distances.txt", cons.str());
        SCOPED_TRACE("nodes:\n" + nodes.str() + "connections:\n" + cons.str());
        e2e::RunResult r =
            s.run({"-nodeFile", "nodes.txt", "-conFile", "distances.txt", "-t", "dist", "-confAdj",
                   "1000", "-confProb", "1000", "0.5", "-IIC", "-PC"});
        ASSERT_EQ(r.status, 0) << r.out;

        std::map<std::string, double> overall;
        {
            std::stringstream in(s.read("overall_indices.txt"));
            std::string line;
            while (std::getline(in, line)) {
                auto c = split(line);
                // Only lines of exactly two tab-separated cells are read as name and value; any
                // other line is skipped.
                if (c.size() == 2) overall[c[0]] = std::stod(c[1]);
            }
        }
        const std::vector<int> all = others(n, -1);
        const double iic_g = iic_num(L, all), pc_g = pc_num(L, all);
        ASSERT_TRUE(overall.count("IICnum") && overall.count("PCnum"));
        expect_close(overall["IICnum"], iic_g, "IICnum");
        expect_close(overall["PCnum"], pc_g, "PCnum");
        // The test expects each EC value to be the square root of its numerator.
        expect_close(overall["EC(IIC)"], std::sqrt(iic_g), "EC(IIC)");
        expect_close(overall["EC(PC)"], std::sqrt(pc_g), "EC(PC)");

        std::stringstream in(s.read("node_importances.txt"));
        std::string line;
        std::getline(in, line);
        const auto head = split(line);
        // The columns are found by header name, so the test does not depend on their order.
        int col_iic = -1, col_pc = -1;
        for (int k = 0; k < static_cast<int>(head.size()); ++k) {
            if (head[k] == "dIIC") col_iic = k;
            if (head[k] == "dPC") col_pc = k;
        }
        ASSERT_GE(col_iic, 0);
        ASSERT_GE(col_pc, 0);
        // The rows must come in the node file's order, each one starting with the node's id.
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(std::getline(in, line));
            const auto c = split(line);
            ASSERT_GT(c.size(), static_cast<size_t>(std::max(col_iic, col_pc)));
            EXPECT_EQ(c[0], std::to_string(L.id[i]));
            const std::vector<int> rest = others(n, i);
            // Example: a whole-landscape value of 19 that falls to 4 without a node gives that
            // node 100 * 15 / 19, about 78.9.
            expect_close(std::stod(c[col_iic]), 100 * (iic_g - iic_num(L, rest)) / iic_g,
                         "dIIC of node " + c[0]);
            expect_close(std::stod(c[col_pc]), 100 * (pc_g - pc_num(L, rest)) / pc_g,
                         "dPC of node " + c[0]);
        }
    }
}

}  // namespace
