/*
 * Describes one XML column of a registered table: its ids, names, flags and, on request, its index
 * definition. A registration marked native goes to native_info, which asks the DBMS for the
 * column's type; any other is looked up with a query the policy supplies. Both paths build the
 * table name with table_name_of and fill the same record, which is zeroed first. The index record
 * is loaded last, after the cursor is closed, through the policy's index_by_id.
 */
#include "vyr/cli/xml/xml_column_info.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "vyr/backend/registration.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

namespace {

int table_name_of(const DB_REGINFO& reg, DB_XMLCOLUMN_INFO* out) {
  VYRWCHAR full[DB_XMLCOLUMN_TABLE_LEN] = {};
  if (int rc = DB_table_make_name(reg.database_name, reg.owner, reg.table_name, full)) return rc;
  std::memcpy(out->table_name, full, sizeof full);
  return 0;
}

// A native XML column is described by the DBMS: the named column must be of XML type.
int native_info(const XmlColumnInfoPolicy& p, DB_INSTANCE* inst, const DB_REGINFO& reg, const VYRWCHAR* column, DB_XMLCOLUMN_INFO* out) {
  if (!column || !column[0]) return QO_NOT_XML_COLUMN;
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareOnPrimary(inst, nullptr, p.native_probe(reg, column));
  if (rc == 0) rc = cursor.execute();
  // Only the column's type is wanted, so a probe that finds no rows still counts as success.
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc) return rc;
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t *sizes = nullptr, *types = nullptr;
  rc = cursor.getColumnDefs(&count, &defs, &sizes, &types);
  const bool xml = rc == 0 && count > 0 && defs[0].type == DB_CT_XML;
  // The type test above reads defs, so the arrays go only after it and before rc is checked; all
  // three start null, which keeps the frees valid if the call filled none of them.
  std::free(defs);
  std::free(sizes);
  std::free(types);
  if (rc) return rc;
  if (!xml) return QO_INVALID_COLUMN_TYPE;
  if ((rc = table_name_of(reg, out)) != 0) return rc;
  vyr::core::wcopy(out->column_name, DB_XMLCOLUMN_NAME_LEN, column);
  out->registration_id = reg.registration_id;
  out->column_id = 0;
  out->xflags = DB_XML_NATIVE;
  return 0;
}

}  // namespace

int db_xmlcolumn_get_info(const XmlColumnInfoPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* registration,
                          const VYRWCHAR* column, DB_XMLCOLUMN_INFO* out, DB_XMLINDEX_INFO** index) {
  if (!inst || !registration || !out) return QO_INVALID_POINTER;
  std::memset(out, 0, sizeof *out);
  if (index) *index = nullptr;
  try {
    vyr_xerr_clear(&common_state(inst)->xerr);
    if (registration->object_flags & DB_REG_NATIVE_XML) return native_info(p, inst, *registration, column, out);
    const bool named = column && column[0];
    const std::u16string sql = p.row_select(inst, named);
    const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_NSTRING, DB_XMLCOLUMN_NAME_LEN};
    vyr::odbc::CliCursor cursor;
    // The second pair counts only with a column name: a named lookup binds id and name (2
    // markers), an unnamed one binds the id alone and takes the first row the query returns.
    int rc = cursor.prepareParamsKind(inst, nullptr, sql, named ? 2 : 1, pairs, true, vyr::odbc::kCursorPrimaryDefault);
    if (rc == 0) rc = cursor.setInt(1, 0, registration->registration_id);
    if (rc == 0 && named) rc = cursor.setWString(2, 0, column);
    if (rc == 0) rc = cursor.execute();
    int null = 0;
    if (rc == 0) rc = cursor.getInt(1, &null, &out->column_id);
    if (rc == 0) rc = cursor.getWString(2, &null, out->column_name, DB_XMLCOLUMN_NAME_LEN);
    if (rc == 0) {
      // A NULL index id is stored as 0, which the test further down treats as no index to load.
      null = 0;
      rc = cursor.getInt(3, &null, &out->index_id);
      if (null) out->index_id = 0;
    }
    if (rc == 0) {
      null = 0;
      rc = cursor.getInt(4, &null, &out->minimum_id);
      if (null) out->minimum_id = 0;
    }
    if (rc == 0) {
      null = 0;
      rc = cursor.getWString(5, &null, out->config_keyword, DB_XMLCOLUMN_KEYWORD_LEN);
      if (null) out->config_keyword[0] = 0;
    }
    if (rc == 0) rc = cursor.getInt(6, &null, &out->xflags);
    cursor.close();
    if (rc == QO_NO_MORE_ROWS) return QO_NOT_XML_COLUMN;
    if (rc) return rc;
    out->registration_id = registration->registration_id;
    if ((rc = table_name_of(*registration, out)) != 0) return rc;
    if (out->index_id > 0 && index) {
      // Zeroed memory lets the failure path below free the tags of a record that index_by_id never
      // filled. On success the caller owns the record; on failure *index stays null.
      auto* record = static_cast<DB_XMLINDEX_INFO*>(std::calloc(1, sizeof(DB_XMLINDEX_INFO)));
      if (!record) return QO_OUT_OF_MEMORY;
      if ((rc = p.index_by_id(inst, out->index_id, record)) != 0) {
        DB_xmlindex_free_tags(record);
        std::free(record);
        return rc;
      }
      *index = record;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli
