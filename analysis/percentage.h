#pragma once

// A change measured as a percentage of a base of 0. When the base and the
// change are both 0 (nothing before, nothing after) there is nothing lost or
// gained: the percentage is 0, as for dH and dNL, not the NaN of 0/0, which
// tables and statistics packages cannot read. A change over a base of 0 (a
// candidate added to an empty landscape) keeps its infinity.
template <class C, class B>
bool nothing_over_nothing(C change, B base) {
    return base == 0 && change == 0;
}
