// How DB2's catalogue lists a table's XML pattern indexes: SYSCAT.INDEXXMLPATTERNS with
// the indexes of type XVIL, the table's owner and name (and the column when one is asked)
// bound, and where each record field stands among the result columns.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_instance.h"

namespace vyr::db2 {

inline std::u16string db_xml_pattern_query(bool one_column) {
  std::u16string sql =
      u"SELECT RTRIM(idc.colname), RTRIM(tidx.indschema), RTRIM(tidx.indname), tidx.typemodel, RTRIM(tidx.datatype), "
      u"tidx.hashed, tidx.length, tidx.pattern FROM syscat.indexes idx, syscat.indexcoluse idc, "
      u"SYSCAT.INDEXXMLPATTERNS tidx WHERE idx.tabschema = ? AND idx.tabname = ? AND  idx.indschema = idc.indschema "
      u"AND idx.indname = idc.indname AND (idx.indextype = 'XVIL') AND tidx.indname = idx.indname ";
  if (one_column) sql += u"AND (idc.colname) = ? ";
  return sql + u"ORDER BY idx.indname, idc.colseq";
}

// The values of the query's markers, the column (when asked) last.
inline std::vector<std::u16string> db_xml_pattern_binds(const DB_INSTANCE*, const TableName& name) {
  return {name.owner, name.table};
}

// The result column of each field (0: none): column, schema, name, type model, data type,
// hashed, length, pattern.
constexpr std::array<int, 8> kXmlPatternColumns = {1, 2, 3, 4, 5, 6, 7, 8};

}  // namespace vyr::db2
