// A table's XML value indexes on DB2 for z/OS: the indexes of extension type 'V' in
// SYSIBM.SYSINDEXES with their key columns in SYSKEYS and their key targets (the pattern
// and the key's type and length) in SYSKEYTARGETS, keyed as VARCHAR or DECFLOAT. The
// database, the table's own owner, the table and the column are bound; z/OS keeps no type
// model and no hashed keys.
#include <span>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "tables/db2_xml_pattern_indexes.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {
using Text = std::u16string;
}  // namespace

int db_table_get_xml_pattern_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                     std::vector<Db2XmlPatternIndex>* out) {
  out->clear();
  TableName name;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), vyr::core::wstr(inst->current_user), false, &name))
    return rc;
  const bool one = column && column[0];
  // Key columns and key targets joined by the index's creator as well as its name: an
  // index of the same name under another creator is another index.
  Text sql =
      u"SELECT RTRIM(idc.colname), RTRIM(idx.creator), RTRIM(idx.name), RTRIM(tidx.typename), tidx.length, "
      u"tidx.derived_from FROM sysibm.sysindexes idx, sysibm.syskeys idc, sysibm.syskeytargets tidx WHERE "
      u"idx.dbname = ? AND idx.tbcreator = ? AND idx.tbname = ? AND idx.creator = idc.ixcreator AND idx.name = "
      u"idc.ixname AND (idx.ix_extension_type = 'V') AND tidx.ixschema = idx.creator AND tidx.ixname = idx.name AND ";
  if (one) sql += u"(idc.colname) = ? AND ";
  sql += u"(RTRIM(tidx.typename) = 'VARCHAR' OR RTRIM(tidx.typename) = 'DECFLOAT') ORDER BY idx.name, idc.colseq";
  const vyr::common::CursorParam params[] = {
      {DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}};
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst, sql, std::span(params, one ? 4 : 3), false);
  if (rc == 0) rc = st.setWString(1, 0, inst->database);
  if (rc == 0) rc = st.setWString(2, 0, name.owner.c_str());
  if (rc == 0) rc = st.setWString(3, 0, name.table.c_str());
  if (rc == 0 && one) rc = st.setWString(4, 0, column);
  for (rc = rc == 0 ? st.execute() : rc; rc == 0; rc = st.fetch()) {
    Db2XmlPatternIndex r;
    bool null = false;
    int64_t length = 0;
    calls.text(st, 1, &null, &r.column);
    calls.text(st, 2, &null, &r.schema);
    calls.text(st, 3, &null, &r.name);
    calls.text(st, 4, &null, &r.data_type);
    calls.int64(st, 5, &null, &length);
    calls.text(st, 6, &null, &r.pattern);
    r.length = int32_t(length);
    out->push_back(std::move(r));
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  out->clear();
  db_instance_set_cursor_xerr(inst, st.lastError());
  return QO_DB_IO_ERROR;
}

}  // namespace vyr::db2
