/*
 * Derives the names of an XML column's tables and reads its DBTUNE keyword. The document and
 * index-values names are built from the table owner and the column id, so callers pass
 * db_xml_column_owner's result to reach the column's own tables. db_xml_keyword looks a keyword up
 * and db_xml_param reads single values from the record, with null standing for no keyword in both.
 */
#include "xml/db2_xml_names.h"

#include <string>

#include "connection/db2_instance.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

bool db_xml_versioned(const DB_REGINFO& reg) { return (reg.object_flags & DB_REG_MULTIVERSION) != 0; }

std::u16string db_xml_number(int64_t n) { return vyr::core::widen(std::to_string(n)); }
std::u16string db_xml_doc_table(std::u16string_view owner, int32_t column_id) {
  return db_make_xml_doc_table_name(column_id, u"", owner);
}
std::u16string db_xml_idx_table(std::u16string_view owner, int32_t column_id) {
  return db_make_xml_idx_table_name(column_id, u"", owner);
}

// The connected user also serves as the default owner in the parse, so an unqualified name and an
// unparsable one both give that user.
std::u16string db_xml_column_owner(const DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column) {
  TableName name;
  const std::u16string_view table(column->table_name);
  // A name too wide to split is refused where the table itself is used.
  if (db_parse_table_name(inst, table, inst->current_user, false, &name)) return vyr::core::wstr(inst->current_user);
  return name.owner;
}

bool db_xml_has_index_table(const DB_XMLINDEX_INFO* index) {
  return index && (index->index_type == DB_XML_INDEX_SHARED || index->index_type == DB_XML_INDEX_OWN);
}

// *out stays null on every path but full success, so a caller can hand it to db_xml_param even
// when no keyword was given.
int db_xml_keyword(DB_INSTANCE* inst, int64_t registration_flags, const VYRWCHAR* keyword,
                   const DB_DBTUNE_KEYWORD** out) {
  *out = nullptr;
  if (!keyword || !keyword[0]) return 0;
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (int rc = vyr::common::db_dbtune_get_keyword(inst, registration_flags, keyword, &k)) return rc;
  // The DEFAULTS rows alone do not make a keyword DBTUNE holds.
  if (!vyr::common::db_dbtune_keyword_found(k, keyword)) return QO_DBTUNE_KEYWORD_NOTFOUND;
  *out = k;
  return 0;
}

std::u16string db_xml_param(const DB_DBTUNE_KEYWORD* keyword, int32_t param) {
  const VYRWCHAR* v = keyword ? vyr::common::db_dbtune_param_get_string(keyword, param) : nullptr;
  return v ? vyr::core::wstr(v) : std::u16string();
}

}  // namespace vyr::db2
