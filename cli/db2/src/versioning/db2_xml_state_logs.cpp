/*
 * Collects the ids of XML documents whose rows a versioning operation is about to remove, and ties
 * the shared XmlLogs class to DB2's log and clean-up calls. The db_xml_deleted_logfiles functions
 * put row conditions into the caller's Db2XmlLogs; the policy supplies the statement that fills a
 * log file and the call that later deletes the documents left without a row. The ids are read from
 * the rows themselves, so the logs have to be filled while those rows are still there.
 */
#include "versioning/db2_xml_state_logs.h"

#include "catalog/db2_names.h"
#include "logfile/db2_log.h"
#include "registry/db2_side_tables.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/db2_xml_cleanup.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// Ids from the adds table itself (no FROM text), or from another table read as "b".
int xsl_add_ids(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* column, const VYRWCHAR* from,
                const VYRWCHAR* condition, int64_t* count) {
  if (count) *count = -1;  // the log file does not tell
  if (!from || !*from) return db_log_add_user_ids_sql(inst, descriptor, column, nullptr, condition);
  // DISTINCT logs a document once however many rows share it. Column DOC, from "T b" and condition
  // "b.X = 1" give SELECT DISTINCT DOC FROM T b WHERE (b.X = 1); the brackets keep an OR inside
  // the condition together.
  Text sql = u"SELECT DISTINCT " + vyr::core::wstr(column) + u" FROM " + vyr::core::wstr(from);
  if (condition && *condition) sql += u" WHERE (" + vyr::core::wstr(condition) + u")";
  return db_log_add_ids_by_query(inst, descriptor, sql);
}

}  // namespace

const vyr::cli::DeltaLogPolicy& db_xml_delta_log_policy() {
  static const vyr::cli::DeltaLogPolicy policy = [] {
    vyr::cli::DeltaLogPolicy p{};
    p.column_name = [](const VYRWCHAR* column) { return db_delimited_identifier(vyr::core::wstr(column)); };
    // Only the documents' logs are made here: shapes stay in DB2's business rows.
    p.feature_cleanup = [](const QO_LAYER*) { return false; };
    p.row_shapes = [](const QO_LAYER*) { return true; };
    p.add_ids_by_query = xsl_add_ids;
    p.log_data_table = db_log_data_table;
    // No shapes are logged here, so this step reports success and touches nothing.
    p.delete_orphan_shapes = [](DB_INSTANCE*, const QO_LAYER*, const DB_REGINFO*, const DB_LOGFILE_INFO*, int32_t) {
      return 0;
    };
    p.delete_orphan_docs = db_xml_delete_orphan_docs_by_log;
    p.xmlcolumns_table = [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, SystemTable::kXmlColumns); };
    return p;
  }();
  return policy;
}

// The row id name is delimited here, so callers can put names.rowid into SQL as it stands.
vyr::cli::DeltaNames db_xml_delta_names(const Db2DeltaNames& n) {
  return {n.business, n.adds, n.deletes, db_delimited_identifier(n.rowid), n.business, n.adds};
}

int db_xml_deleted_logfiles_by_logfile(DB_INSTANCE* inst, const Db2DeltaNames& n, const DB_LOGFILE_INFO& rows,
                                       int64_t state, Db2XmlLogs* out) {
  const Text rowid = db_delimited_identifier(n.rowid);
  // A row id name that yields no identifier ends the call before a log is opened.
  if (rowid.empty()) return QO_INVALID_PARAM_VALUE;
  return db_xml_deleted_logfiles_by_sql(n,
                                        Text(kStateIdColumn) + u" = " + db_state_text(state) + u" AND " + rowid +
                                            u" IN (SELECT vyr_row_id FROM   " + db_log_data_table(inst, rows) +
                                            db_log_key_condition(rows, u" WHERE  ") + u")",
                                        out);
}

// The first failure is the result and skips the steps after it, so close runs only after a good
// add.
int db_xml_deleted_logfiles_by_sql(const Db2DeltaNames& n, const Text& condition, Db2XmlLogs* out) {
  int rc = out->open(db_xml_delta_names(n));
  if (rc == 0) rc = out->add(condition);
  if (rc == 0) rc = out->close();
  return rc;
}

// The list goes into the SQL as text and has to hold at least one id, since IN () is not valid
// SQL.
int db_xml_deleted_logfiles_by_ids(const Db2DeltaNames& n, const Text& states, Db2XmlLogs* out) {
  return db_xml_deleted_logfiles_by_sql(n, Text(kStateIdColumn) + u" IN (" + states + u")", out);
}

int db_xml_deleted_logfiles_by_states(const Db2DeltaNames& n, const Text& deleted_in, const Text& added_in,
                                      Db2XmlLogs* out) {
  return out->by_states(db_xml_delta_names(n), deleted_in, added_in);
}

int db_xml_deleted_logfiles_by_replaced(const Db2DeltaNames& n, const Text& deleted_in, const Text& adds_condition,
                                        Db2XmlLogs* out) {
  const vyr::cli::DeltaNames names = db_xml_delta_names(n);
  int rc = out->open(names);
  // Both sources go into the same open logs: first business rows, read as b, whose row ids the
  // deletes table lists for the given states, then the adds rows.
  if (rc == 0)
    rc = out->add_from(names.business, u"b." + names.rowid + u" IN (SELECT DISTINCT d." + kDeletesRowIdColumn +
                                           u" FROM " + names.deletes + u" d WHERE d." + kDeletedAtColumn + u" IN (" +
                                           deleted_in + u"))");
  if (rc == 0) rc = out->add(u"(" + adds_condition + u")");
  if (rc == 0) rc = out->close();
  return rc;
}


}  // namespace vyr::db2
