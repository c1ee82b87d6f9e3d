// How DB2 makes a native XML column's value indexes: a column without an index record
// gets one index over all its text, and the keyword's invalid-values rule closes each
// index's statement.
#pragma once

namespace vyr::db2 {

constexpr bool kXmlValueIndexOverAllText = true;
constexpr bool kXmlValueIndexKeywordClause = true;

}  // namespace vyr::db2
