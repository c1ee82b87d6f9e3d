// A table's XML pattern indexes read from DB2's catalogue (SYSCAT.INDEXXMLPATTERNS): the
// indexes of type XVIL over its XML columns, under the table's own owner.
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
  // Cleared before the name is parsed, so a bad name also leaves the caller with an empty list.
  out->clear();
  TableName name;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), vyr::core::wstr(inst->current_user), false, &name))
    return rc;
  // A null or empty column asks for the indexes of every XML column.
  const bool one = column && column[0];
  Text sql =
      u"SELECT RTRIM(idc.colname), RTRIM(tidx.indschema), RTRIM(tidx.indname), tidx.typemodel, RTRIM(tidx.datatype), "
      u"tidx.hashed, tidx.length, tidx.pattern FROM syscat.indexes idx, syscat.indexcoluse idc, "
      u"SYSCAT.INDEXXMLPATTERNS tidx WHERE idx.tabschema = ? AND idx.tabname = ? AND  idx.indschema = idc.indschema "
      u"AND idx.indname = idc.indname AND (idx.indextype = 'XVIL') AND tidx.indname = idx.indname ";
  // This marker is the third and last, and it must be added before the ORDER BY clause.
  if (one) sql += u"AND (idc.colname) = ? ";
  sql += u"ORDER BY idx.indname, idc.colseq";
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}, {DB_CT_NSTRING, 128}};
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  vyr::odbc::CliCursor st;
  // The span is cut to the markers in the text: three parameters with a column, two without.
  int rc = calls.prepare(st, inst, sql, std::span(params, one ? 3 : 2), false);
  // The table's own owner: another owner's table keeps its indexes under its schema.
  if (rc == 0) rc = st.setWString(1, 0, name.owner.c_str());
  if (rc == 0) rc = st.setWString(2, 0, name.table.c_str());
  // The pointer can be passed on directly, because one is true only for a non-null column.
  if (rc == 0 && one) rc = st.setWString(3, 0, column);
  // rc links all the stages: an earlier failure bypasses execute and the loop body, and after the
  // loop only QO_NO_MORE_ROWS counts as success.
  for (rc = rc == 0 ? st.execute() : rc; rc == 0; rc = st.fetch()) {
    Db2XmlPatternIndex r;
    bool null = false;
    int64_t length = 0;
    // The numbers follow the select list by position, so a column added or moved there must be
    // changed here as well.
    calls.text(st, 1, &null, &r.column);
    calls.text(st, 2, &null, &r.schema);
    calls.text(st, 3, &null, &r.name);
    calls.text(st, 4, &null, &r.type_model);
    calls.text(st, 5, &null, &r.data_type);
    calls.text(st, 6, &null, &r.hashed);
    calls.int64(st, 7, &null, &length);
    calls.text(st, 8, &null, &r.pattern);
    r.length = int32_t(length);
    out->push_back(std::move(r));
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  // Records fetched before the failure are dropped, so the caller gets a full list or none.
  out->clear();
  db_instance_set_cursor_xerr(inst, st.lastError());
  return QO_DB_IO_ERROR;
}

}  // namespace vyr::db2
