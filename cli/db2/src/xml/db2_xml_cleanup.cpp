#include "xml/db2_xml_cleanup.h"

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "logfile/db2_log.h"
#include "tables/db2_table_names.h"
#include "transactions/db2_transactions.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "xml/db2_xml_columns.h"
#include "xml/db2_xml_documents.h"
#include "xml/db2_xml_names.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// " NOT EXISTS (SELECT <column> FROM <table> WHERE <table>.<column> = <doc>.vyr_xml_id)"
Text no_row_refers(const Text& table, const Text& column, const Text& doc) {
  return u" NOT EXISTS (SELECT " + column + u" FROM " + table + u" WHERE " + table + u"." + column + u" = " + doc +
         u".vyr_xml_id)";
}

// One orphan delete on the primary connection; no row is no failure, a failure is
// logged with the document table.
int run_orphan_delete(DB_INSTANCE* inst, const Text& sql, const Text& doc, const char* step) {
  vyr::odbc::CliCursor st;
  int rc = st.prepareParamsKind(inst, nullptr, sql, 0, nullptr, false, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = st.execute();
  if (rc == 0 || rc == QO_NO_MORE_ROWS || rc == QO_NO_ROWS_DELETED) return 0;
  db_instance_set_cursor_xerr(inst, st.lastError());
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s Execute  error (%d).\n", step,
                   int(inst->common.xerr.dbms_code));
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error when deleting orphan xml docs from the %s table.\n",
                   vyr::core::narrow(doc).c_str());
  return rc;
}

}  // namespace

int db_xml_registration_columns(DB_INSTANCE* inst, int32_t registration_id, std::vector<std::pair<int32_t, Text>>* out) {
  const int32_t pairs[] = {DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor st;
  int rc = st.prepareParamsKind(inst, nullptr,
                                u"SELECT column_id, column_name FROM " +
                                    db_make_system_table_name(inst, SystemTable::kXmlColumns) +
                                    u" WHERE registration_id = ?",
                                1, pairs, true, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = st.setInt(1, 0, registration_id);
  if (rc == 0) rc = st.execute();
  for (; rc == 0; rc = st.fetch()) {
    int null = 0;
    int32_t id = 0;
    VYRWCHAR name[DB_XMLCOLUMN_NAME_LEN] = {};
    if ((rc = st.getInt(1, &null, &id)) != 0) break;
    if ((rc = st.getWString(2, &null, name, DB_XMLCOLUMN_NAME_LEN)) != 0) break;
    out->emplace_back(id, vyr::core::wstr(name));
  }
  if (rc == QO_NO_MORE_ROWS) return 0;
  db_instance_set_cursor_xerr(inst, st.lastError());
  return rc;
}

int db_xml_delete_orphan_docs(DB_INSTANCE* inst, const DB_REGINFO& reg, bool versioned) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    std::vector<std::pair<int32_t, Text>> columns;
    if (int rc = db_xml_registration_columns(inst, reg.registration_id, &columns)) return rc;
    const Text business = db_xml_business_table(reg), adds = db_xml_adds_table(reg);
    for (const auto& [id, name] : columns) {
      const Text column = db_statement_part(db_ascii_upper(name));
      if (column.empty()) return QO_INVALID_NAME;
      const Text doc = db_xml_doc_table(reg.owner, id);
      Text sql = u"DELETE FROM " + doc + u" WHERE" + no_row_refers(business, column, doc);
      if (versioned) sql += u" AND " + no_row_refers(adds, column, doc);
      if (int rc = run_orphan_delete(inst, sql, doc, "db_xml_delete_orphan_docs")) return rc;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_xml_delete_orphan_docs_by_log(DB_INSTANCE* inst, const DB_REGINFO& reg,
                                     const std::vector<const XMLCOLUMN_CACHE_ENTRY*>& columns,
                                     const std::vector<const DB_LOGFILE_INFO*>& logs, bool commit) {
  if (!inst) return QO_INVALID_POINTER;
  if (columns.size() != logs.size()) return QO_FAILURE;
  try {
    const Text business = db_xml_business_table(reg), adds = db_xml_adds_table(reg);
    for (size_t i = 0; i < columns.size(); ++i) {
      if (!columns[i] || !logs[i]) return QO_INVALID_POINTER;
      const Text column = db_statement_part(db_ascii_upper(vyr::core::wstr(columns[i]->column_name)));
      if (column.empty()) return QO_INVALID_NAME;
      const Text doc = db_xml_doc_table(reg.owner, columns[i]->column_id);
      const Text sql = u"DELETE FROM " + doc + u" WHERE vyr_xml_id IN (SELECT vyr_row_id FROM " +
                       db_log_data_table(inst, *logs[i]) + db_log_key_condition(*logs[i], u" WHERE ") + u") AND" +
                       no_row_refers(business, column, doc) + u" AND " + no_row_refers(adds, column, doc);
      if (int rc = run_orphan_delete(inst, sql, doc, "db_xml_delete_orphan_docs_by_log")) return rc;
    }
    if (commit && !columns.empty() && !db_trans_in_user_trans(inst)) return db_commit_ddlsql(inst);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::db2
