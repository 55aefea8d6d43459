// Inputs that must not mislead: percentages over empty bases.

#include <string>
#include <vector>

#include "tests/e2e/e2e_util.h"
#include "tests/support/revision_skip.h"

namespace {

using e2e::Scratch;

TEST(Inputs, ZeroBasesGiveZeroAndGainsOverThemInfinity) {
    SKIP_IN_EARLIER_REVISION();
    // Every existing node has attribute 0, so IIC, AWF and PC and all their
    // parts are 0; candidate 4 (attribute 5) brings IIC and PC from nothing.
    Scratch s;
    s.write("nodes.txt", "1 0 1\n2 0 1\n3 0 1\n4 5 0\n");
    s.write("distances.txt", "1 2 100\n2 3 100\n4 1 100\n");
    e2e::RunResult r =
        s.run({"-nodeFile", "nodes.txt", "-conFile", "distances.txt", "-nodetypes", "-confAdj",
               "1000", "-confProb", "1000", "0.5", "-IIC", "-AWF", "-PC", "-removal"});
    EXPECT_EQ(r.status, 0);
    s.expect_file("overall_indices.txt",
                  "IICnum\t0\nEC(IIC)\t0\nIICintra(%)\t0\nIICdirect(%)\t0\nIICstep(%)\t0\n"
                  "AWF\t0\nPCnum\t0\nEC(PC)\t0\nPCintra(%)\t0\nPCdirect(%)\t0\nPCstep(%)\t0\n");
    const std::string zeros = "0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t\n";
    s.expect_file(
        "node_importances.txt",
        "Node\tdA\tvarA\tdIIC\tdIICintra\tdIICflux\tdIICconnector\tvarIIC\tvarIICintra\t"
        "varIICflux\tvarIICconnector\tdAWF\tvarAWF\tdPC\tdPCintra\tdPCflux\t"
        "dPCconnector\tvarPC\tvarPCintra\tvarPCflux\tvarPCconnector\t\n"
        "1\t" +
            zeros + "2\t" + zeros + "3\t" + zeros +
            "4\tinf\t5\tinf\tinf\t0\t0\t25\t25\t0\t0\t0\t0\tinf\tinf\t0\t0\t25\t25\t0\t0\t\n");
    s.expect_file("link_importances_removal.txt",
                  "Node1\tNode2\tdIIC\tdAWF\tdPC\t\n2\t1\t0\t0\t0\t\n3\t2\t0\t0\t0\t\n");
    s.expect_file("node_importances_sum_PC.txt",
                  "Prefix\tDistance\tProbability\tSum_dPC\tSum_dPCintra\tSum_dPCflux\t"
                  "Sum_dPCconnector\t\nNA\t1000\t0.5\t0\t0\t0\t0\t\n");
}

}  // namespace
