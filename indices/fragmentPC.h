#pragma once

#include <type_traits>

#include "base/landscape.h"

// Intra, flux and connector fractions of PC for one node k, with the same
// removal and addition forms as fragmentIIC.
// Precondition: the p_maxim_product rows of both landscapes are filled (PC
// ran) and the scenario's PC is computed; the rows must still be in place.
template <class T>
class fragmentPC {
    static_assert(std::is_floating_point_v<T>, "fragmentPC is instantiated over a real type");

  public:
    double intraValue = 0.0;
    double fluxValue = 0.0;
    double connectorValue = 0.0;
    const landscape<T>* landGlobal;
    const landscape<T>* landScenario;
    int k;

    fragmentPC(const landscape<T>* global, const landscape<T>* scenario, int k);

    double intra();
    double flux();
    double connector();
    double intraAdd();
    double fluxAdd();
    double connectorAdd();
};
