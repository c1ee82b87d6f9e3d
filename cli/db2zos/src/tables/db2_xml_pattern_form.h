// How DB2 for z/OS lists a table's XML value indexes: the indexes of extension type 'V' in
// SYSIBM.SYSINDEXES with their key columns in SYSKEYS and their key targets (the pattern
// and the key's type and length) in SYSKEYTARGETS, keyed as VARCHAR or DECFLOAT. The
// database, the table's own owner and name (and the column when one is asked) are bound;
// z/OS keeps no type model and no hashed keys.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "vyr/core/wstring.h"

namespace vyr::db2 {

// Key columns and key targets joined by the index's creator as well as its name: an
// index of the same name under another creator is another index.
inline std::u16string db_xml_pattern_query(bool one_column) {
  std::u16string sql =
      u"SELECT RTRIM(idc.colname), RTRIM(idx.creator), RTRIM(idx.name), RTRIM(tidx.typename), tidx.length, "
      u"tidx.derived_from FROM sysibm.sysindexes idx, sysibm.syskeys idc, sysibm.syskeytargets tidx WHERE "
      u"idx.dbname = ? AND idx.tbcreator = ? AND idx.tbname = ? AND idx.creator = idc.ixcreator AND idx.name = "
      u"idc.ixname AND (idx.ix_extension_type = 'V') AND tidx.ixschema = idx.creator AND tidx.ixname = idx.name AND ";
  if (one_column) sql += u"(idc.colname) = ? AND ";
  return sql + u"(RTRIM(tidx.typename) = 'VARCHAR' OR RTRIM(tidx.typename) = 'DECFLOAT') ORDER BY idx.name, idc.colseq";
}

inline std::vector<std::u16string> db_xml_pattern_binds(const DB_INSTANCE* inst, const TableName& name) {
  return {vyr::core::wstr(inst->database), name.owner, name.table};
}

constexpr std::array<int, 8> kXmlPatternColumns = {1, 2, 3, 0, 4, 0, 5, 6};

}  // namespace vyr::db2
