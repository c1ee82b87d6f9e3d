#include "vyr/cli/xml/xml_orphan_docs.h"

#include <new>

#include "vyr/column_def.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/xml_column_record.h"

namespace vyr::cli {

using Text = std::u16string;

int db_xml_registration_columns(const XmlOrphanDocsPolicy& p, DB_INSTANCE* inst, int32_t registration_id,
                                std::vector<std::pair<int32_t, Text>>* out) {
  const int32_t pairs[] = {DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor st;
  int rc = st.prepareParamsKind(inst, nullptr,
                                u"SELECT column_id, column_name FROM " + p.columns_table(inst) +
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
  p.keep_error(inst, st.lastError());
  return rc;
}

Text db_xml_no_row_refers(const Text& table, const Text& column, const Text& doc) {
  return u" NOT EXISTS (SELECT " + column + u" FROM " + table + u" WHERE " + table + u"." + column + u" = " + doc +
         u".vyr_xml_id)";
}

int db_xml_run_orphan_delete(const XmlOrphanDocsPolicy& p, DB_INSTANCE* inst, const Text& sql, const Text& doc,
                             const char* step) {
  vyr::odbc::CliCursor st;
  int rc = st.prepareParamsKind(inst, nullptr, sql, 0, nullptr, false, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = st.execute();
  if (rc == 0 || rc == QO_NO_MORE_ROWS || rc == QO_NO_ROWS_DELETED) return 0;
  p.keep_error(inst, st.lastError());
  auto* log = common_state(inst)->log;
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "%s Execute  error (%d).\n", step, int(st.lastError().native));
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error when deleting orphan xml docs from the %s table.\n",
                   vyr::core::narrow(doc).c_str());
  return rc;
}

int db_xml_delete_orphan_docs(const XmlOrphanDocsPolicy& p, DB_INSTANCE* inst, const DB_REGINFO& reg, bool versioned) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    std::vector<std::pair<int32_t, Text>> columns;
    if (int rc = db_xml_registration_columns(p, inst, reg.registration_id, &columns)) return rc;
    const Text business = p.business_table(inst, reg), adds = versioned ? p.adds_table(inst, reg) : Text();
    for (const auto& [id, name] : columns) {
      const Text column = p.column_part(name);
      if (column.empty()) return QO_INVALID_NAME;
      const Text doc = p.doc_table(inst, reg, id);
      Text sql = u"DELETE FROM " + doc + u" WHERE" + db_xml_no_row_refers(business, column, doc);
      if (versioned) sql += u" AND " + db_xml_no_row_refers(adds, column, doc);
      if (int rc = db_xml_run_orphan_delete(p, inst, sql, doc, "db_xml_delete_orphan_docs")) return rc;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_xml_delete_orphan_docs_by_log(const XmlOrphanDocsPolicy& p, DB_INSTANCE* inst, const DB_REGINFO& reg,
                                     const std::vector<const XMLCOLUMN_CACHE_ENTRY*>& columns,
                                     const std::vector<const DB_LOGFILE_INFO*>& logs,
                                     Text (*log_rows)(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log)) {
  if (!inst || !log_rows) return QO_INVALID_POINTER;
  if (columns.size() != logs.size()) return QO_FAILURE;
  try {
    const Text business = p.business_table(inst, reg), adds = p.adds_table(inst, reg);
    for (size_t i = 0; i < columns.size(); ++i) {
      if (!columns[i] || !logs[i]) return QO_INVALID_POINTER;
      const Text column = p.column_part(vyr::core::wstr(columns[i]->column_name));
      if (column.empty()) return QO_INVALID_NAME;
      const Text doc = p.doc_table(inst, reg, columns[i]->column_id);
      const Text sql = u"DELETE FROM " + doc + u" WHERE vyr_xml_id IN (" + log_rows(inst, *logs[i]) + u") AND" +
                       db_xml_no_row_refers(business, column, doc) + u" AND " + db_xml_no_row_refers(adds, column, doc);
      if (int rc = db_xml_run_orphan_delete(p, inst, sql, doc, "db_xml_delete_orphan_docs_by_log")) return rc;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::cli
