// What follows the call of an envelope predicate: DB2 tells the optimiser its
// selectivity; DB2 for z/OS, which takes no such clause, has its own copy of this header.
#pragma once

namespace vyr::db2 {

constexpr const char16_t* kEnvelopePredicateTail = u" = 1 SELECTIVITY 0.0001 ";

}  // namespace vyr::db2
