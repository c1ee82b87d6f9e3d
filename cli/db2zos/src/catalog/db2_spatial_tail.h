// DB2 for z/OS takes no SELECTIVITY clause on a spatial predicate.
#pragma once

namespace vyr::db2 {

constexpr const char16_t* kEnvelopePredicateTail = u" = 1 ";

}  // namespace vyr::db2
