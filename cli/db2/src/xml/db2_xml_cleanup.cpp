/*
 * Supplies DB2's table names, column spelling and error keeping to the shared clean-up of orphaned
 * XML documents, and wraps its calls. The policy is built once, on first use, and shared by the
 * wrappers. Deleting by log files is the one path that can also commit; the other leaves its
 * deletes pending for the caller.
 */
#include "xml/db2_xml_cleanup.h"

#include <string>
#include <utility>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "logfile/db2_log.h"
#include "tables/db2_table_names.h"
#include "transactions/db2_transactions.h"
#include "vyr/cli/xml/xml_orphan_docs.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "xml/db2_xml_columns.h"
#include "xml/db2_xml_documents.h"
#include "xml/db2_xml_names.h"

namespace vyr::db2 {

using Text = std::u16string;

const vyr::cli::XmlOrphanDocsPolicy& db_xml_orphan_policy() {
  static const vyr::cli::XmlOrphanDocsPolicy p = [] {
    vyr::cli::XmlOrphanDocsPolicy q{};
    q.columns_table = [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, SystemTable::kXmlColumns); };
    q.business_table = [](DB_INSTANCE*, const DB_REGINFO& reg) { return db_xml_business_table(reg); };
    q.adds_table = [](DB_INSTANCE*, const DB_REGINFO& reg) { return db_xml_adds_table(reg); };
    q.doc_table = [](DB_INSTANCE*, const DB_REGINFO& reg, int32_t id) { return db_xml_doc_table(reg.owner, id); };
    // The catalogue may hold the name in the client's own case, so it is upper-cased before it
    // becomes part of a statement.
    q.column_part = [](const Text& name) { return db_statement_part(db_ascii_upper(name)); };
    q.keep_error = db_instance_set_cursor_xerr;
    return q;
  }();
  return p;
}

namespace {

const vyr::cli::XmlOrphanDocsPolicy& orphan_policy() { return db_xml_orphan_policy(); }

// The SELECT of a log file's ids.
Text log_ids(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log) {
  // Passed as a callback to the shared clean-up, which thereby gets the logged ids as a SELECT and
  // needs no knowledge of how DB2 stores a log.
  return u"SELECT vyr_row_id FROM " + db_log_data_table(inst, log) + db_log_key_condition(log, u" WHERE ");
}

}  // namespace

int db_xml_registration_columns(DB_INSTANCE* inst, int32_t registration_id, std::vector<std::pair<int32_t, Text>>* out) {
  return vyr::cli::db_xml_registration_columns(orphan_policy(), inst, registration_id, out);
}

int db_xml_delete_orphan_docs(DB_INSTANCE* inst, const DB_REGINFO& reg, bool versioned) {
  return vyr::cli::db_xml_delete_orphan_docs(orphan_policy(), inst, reg, versioned);
}

int db_xml_delete_orphan_docs_by_log(DB_INSTANCE* inst, const DB_REGINFO& reg,
                                     const std::vector<const XMLCOLUMN_CACHE_ENTRY*>& columns,
                                     const std::vector<const DB_LOGFILE_INFO*>& logs, bool commit) {
  if (int rc = vyr::cli::db_xml_delete_orphan_docs_by_log(orphan_policy(), inst, reg, columns, logs, log_ids))
    return rc;
  // Reached only when the deletes succeeded. With no columns there is nothing to commit, and a
  // failed commit becomes the result of the call.
  if (commit && !columns.empty() && !db_trans_in_user_trans(inst)) return db_commit_ddlsql(inst);
  return 0;
}

}  // namespace vyr::db2
