// The full-text population of an XML column's tables: the index-values table (when the
// column has an index) and then the document table, each asked to catch up unless its
// index already updates in the background.
#include <string>

#include "catalog/mss_dbms.h"
#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "connection/mss_instance.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/xml.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/xml_column_record.h"
#include "xml/mss_xml_columns.h"

namespace vyr::sqlserver {

// Starts the population of one table's full-text index: an update population where change
// tracking is on, an incremental one where it is off, none where the index updates in the
// background. The owner and table are bound to the lookup, bracketed in the DDL.
int S_update_text_index(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table) {
  int32_t level = 0;
  if (int rc = db_get_server_version_level(inst, &level)) return rc;
  const std::u16string bare_owner = db_unquote_name(owner);
  const int32_t pairs[] = {DB_CT_NSTRING, 160, DB_CT_NSTRING, 160};
  int32_t tracking = 0, background = 0;
  {
    vyr::odbc::CliCursor cursor;
    int rc = cursor.openAndPrepareWithParams(
        inst, nullptr,
        std::u16string(u"SELECT OBJECTPROPERTY(id, 'TableFullTextChangeTrackingOn'),        "
                       u"OBJECTPROPERTY(id, 'TableFullTextBackgroundUpdateIndexOn') FROM dbo.sysobjects WHERE name = ? AND uid = ") +
            (level >= 3 ? u"schema_id(?)" : u"user_id(?)"),
        2, pairs, kCursorOwnTrans);
    if (rc == 0) rc = cursor.setWString(1, 0, table.c_str());
    if (rc == 0) rc = cursor.setWString(2, 0, bare_owner.c_str());
    if (rc == 0) rc = cursor.execute();
    int null = 0;
    if (rc == 0) rc = cursor.getInt(1, &null, &tracking);
    if (rc == 0) rc = cursor.getInt(2, &null, &background);
    if (rc == QO_NO_MORE_ROWS) rc = 0;  // no such table: no full-text index to populate
    if (rc) return rc;
  }
  if (background == 1) return 0;
  const std::u16string object = db_bracket_identifier(bare_owner) + u"." + db_bracket_identifier(table);
  std::u16string sql;
  if (level >= 3)
    sql = u"ALTER FULLTEXT INDEX ON " + object +
          (tracking == 1 ? u" START UPDATE POPULATION" : u" START INCREMENTAL POPULATION");
  else
    sql = u"{ CALL sp_fulltext_table (N'" + db_sql_literal(bare_owner + u"." + table) + u"', " +
          (tracking == 1 ? u"'update_index'" : u"'start_incremental'") + u") }";
  vyr::odbc::CliCursor cursor;
  return cursor.prepareAndExecute(inst, nullptr, sql, kCursorAutocommit);
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" int DB_xmlindex_update_text_index(DB_INSTANCE* inst, const DB_XMLCOLUMN_INFO* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  try {
    VYRWCHAR current[MSS_NAME_LEN];
    DB_database_get_current(inst, current);
    TableNameParts parts;
    if (int rc = db_parse_table_name(vyr::core::wstr(column->table_name), vyr::core::wstr(inst->current_user), &parts))
      return rc;
    // Native XML columns keep no product full-text index.
    if (!(column->xflags & DB_XML_DOC_TABLE)) return 0;
    const bool switched = !parts.database.empty() && !vyr::core::wstr(current).empty() &&
                          db_compare_names(inst, parts.database.c_str(), current) != 0;
    if (switched && DB_database_use(inst, parts.database.c_str()) != 0) return QO_INVALID_DATABASE;
    const std::u16string n = vyr::core::widen(std::to_string(column->column_id));
    int rc = 0;
    if (column->index_id > 0) rc = S_update_text_index(inst, parts.owner, u"vyr_xml_idx" + n);
    if (rc == 0) rc = S_update_text_index(inst, parts.owner, u"vyr_xml_doc" + n);
    if (switched) DB_database_use(inst, current);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
