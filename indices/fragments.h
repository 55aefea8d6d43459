#pragma once

#include <type_traits>

#include "base/landscape.h"

// Intra, flux and connector fractions of IIC for one node k.
// Removal (intra, flux, connector): k indexes the global landscape; the sums
// run on the global landscape and are divided by AL squared.
// Addition (intraAdd, fluxAdd, connectorAdd): k indexes the scenario, where
// the candidate is the last node; the sums run on the scenario, undivided.
// Precondition: the nl rows of both landscapes are filled (IIC ran) and the
// scenario's IIC is computed; the rows must still be in place.
template <class T>
class fragmentIIC {
    static_assert(std::is_floating_point_v<T>, "fragmentIIC is instantiated over a real type");

  public:
    double intraValue = 0.0;
    double fluxValue = 0.0;
    double connectorValue = 0.0;
    const landscape<T>* landGlobal;
    const landscape<T>* landScenario;
    int k;

    fragmentIIC(const landscape<T>* global, const landscape<T>* scenario, int k);

    double intra();
    double flux();
    double connector();
    double intraAdd();
    double fluxAdd();
    double connectorAdd();
};
