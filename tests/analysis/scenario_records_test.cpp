/*
 * Checks that a nodeScenario built from an evaluated landscape, copied as raw bytes and unpacked
 * into a fresh landscape, gives back every index value and fraction exactly, for float and double
 * landscapes alike. evaluated_scenario sets each field to a distinct value. passed_as_bytes does
 * the byte round trip. expect_same_values compares through the landscape's accessors with exact
 * equality.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "analysis/linkScenario.h"
#include "base/landscape.h"

namespace {

// Every value and fraction a node scenario keeps, each its own value with
// low bits set, so that a field lost, swapped or narrowed on the way shows.
template <class real>
landscape<real> evaluated_scenario() {
    landscape<real> l;
    l.valueCCP = 0.1f;
    // Digits past the 15th make this value differ from 0.2 as a double, so a trip through float
    // would not return it.
    l.valueLCP = 0.2000000000000001;
    l.valueLCPnum = 3.0000000000000004;
    l.valueIIC = static_cast<real>(0.4000000000000001);
    l.valueIICnum = static_cast<real>(5.000000000000001);
    l.valueIICEC = static_cast<real>(6.000000000000001);
    l.valueNC = 7;
    l.valueNL = 8;
    l.valueH = 0.9f;
    l.valueF = 1.1f;
    l.valueAWF = 1.2f;
    l.valuePC = static_cast<real>(0.13000000000000003);
    l.valuePCnum = static_cast<real>(14.000000000000002);
    l.valuePCEC = static_cast<real>(15.000000000000002);
    l.fractionIICintra = 0.16000000000000003;
    l.fractionIICflux = 0.17000000000000004;
    // The connector fractions are negative so that a lost sign shows too.
    l.fractionIICconnector = -0.18000000000000002;
    l.fractionPCintra = 0.19000000000000003;
    l.fractionPCflux = 0.21000000000000002;
    l.fractionPCconnector = -0.22000000000000003;
    return l;
}

template <class real>
void expect_same_values(const landscape<real>& got, const landscape<real>& want) {
    // EXPECT_EQ on floating values allows no tolerance, so any rounding on the way fails.
    EXPECT_EQ(got.value_index_CCP(), want.value_index_CCP());
    EXPECT_EQ(got.value_index_LCP(), want.value_index_LCP());
    EXPECT_EQ(got.value_index_LCPnum(), want.value_index_LCPnum());
    EXPECT_EQ(got.value_index_IIC(), want.value_index_IIC());
    EXPECT_EQ(got.value_index_IICnum(), want.value_index_IICnum());
    EXPECT_EQ(got.value_index_IICEC(), want.value_index_IICEC());
    EXPECT_EQ(got.value_index_NC(), want.value_index_NC());
    EXPECT_EQ(got.value_index_NL(), want.value_index_NL());
    EXPECT_EQ(got.value_index_H(), want.value_index_H());
    EXPECT_EQ(got.value_index_F(), want.value_index_F());
    EXPECT_EQ(got.value_index_AWF(), want.value_index_AWF());
    EXPECT_EQ(got.value_index_PC(), want.value_index_PC());
    EXPECT_EQ(got.value_index_PCnum(), want.value_index_PCnum());
    EXPECT_EQ(got.value_index_PCEC(), want.value_index_PCEC());
    EXPECT_EQ(got.retorna_iicintra(), want.retorna_iicintra());
    EXPECT_EQ(got.retorna_iicflux(), want.retorna_iicflux());
    EXPECT_EQ(got.retorna_iicconnector(), want.retorna_iicconnector());
    EXPECT_EQ(got.retorna_pcintra(), want.retorna_pcintra());
    EXPECT_EQ(got.retorna_pcflux(), want.retorna_pcflux());
    EXPECT_EQ(got.retorna_pcconnector(), want.retorna_pcconnector());
}

// As the ranks of a job pass it: the record as raw bytes, into a fresh landscape.
template <class real>
landscape<real> passed_as_bytes(const landscape<real>& evaluated) {
    // Copying an object with memcpy is only defined for trivially copyable types, so nodeScenario
    // must stay one for this round trip.
    const nodeScenario sent = nodeScenario::of(evaluated);
    std::vector<char> bytes(sizeof sent);
    std::memcpy(bytes.data(), &sent, sizeof sent);
    nodeScenario received;
    std::memcpy(&received, bytes.data(), sizeof received);
    // The landscape starts default-built, so any field that into() leaves unset keeps its default
    // and fails the comparison.
    landscape<real> fresh;
    received.into(fresh);
    return fresh;
}

TEST(NodeScenarioRecord, CarriesEveryValueTheImportancesReadBitForBit) {
    {
        // The same values go through both element types, since the casts in evaluated_scenario
        // change what each landscape holds.
        SCOPED_TRACE("double landscapes");
        const landscape<double> l = evaluated_scenario<double>();
        expect_same_values(passed_as_bytes(l), l);
    }
    {
        SCOPED_TRACE("float landscapes");
        const landscape<float> l = evaluated_scenario<float>();
        expect_same_values(passed_as_bytes(l), l);
    }
}

}  // namespace
