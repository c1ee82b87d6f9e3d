// DB2 for z/OS makes value indexes for an index record's tags alone, and the DBTUNE
// keyword, though it must be known, puts nothing in their statements.
#pragma once

namespace vyr::db2 {

constexpr bool kXmlValueIndexOverAllText = false;
constexpr bool kXmlValueIndexKeywordClause = false;

}  // namespace vyr::db2
