// Documents are not deleted with their row: a versioned table's rows may share one. They
// go when no row refers to them; their index values follow by the foreign key's cascade.
#include "xml/mss_xml_cleanup.h"

#include <algorithm>
#include <memory>
#include <string>

#include "catalog/mss_dbms.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_exec.h"
#include "schema/mss_privileges.h"
#include "vyr/backend/registration.h"
#include "vyr/common/decimal_text.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/cli/xml/xml_table_grants.h"
#include "xml/mss_xml_columns.h"

namespace vyr::sqlserver {
namespace {

// database.owner.object as the grant code splits it.
std::u16string xu_dotted(const DB_REGINFO& reg, const std::u16string& object) {
  // The parts are joined plain, without the brackets db_xml_qualified puts round them. With an
  // empty database name the text begins with a dot: owner dbo and object vyr_xml_doc12 give
  // ".dbo.vyr_xml_doc12".
  return vyr::core::wstr(reg.database_name) + u"." + vyr::core::wstr(reg.owner) + u"." + object;
}

// An empty database name in the registration stands for the current database and passes. Names are
// compared by db_compare_names rather than as raw text, so the instance's own naming rule decides
// what counts as the same database.
int xu_in_current_database(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  VYRWCHAR current[MSS_NAME_LEN] = {};
  DB_database_get_current(inst, current);
  if (reg.database_name[0] && db_compare_names(inst, current, reg.database_name) != 0) return QO_INVALID_DATABASE;
  return 0;
}

// The registration's XML column ids.
int xu_column_ids(DB_INSTANCE* inst, const DB_REGINFO& reg, std::vector<int32_t>* ids) {
  vyr::odbc::CliCursor c;
  // Executing already stands on the first row, so the loop reads before it fetches. A registration
  // without XML columns ends at once with QO_NO_MORE_ROWS, which becomes 0 with nothing added to
  // ids.
  int rc = c.prepareAndExecuteDefault(inst, nullptr,
                                      u"SELECT column_id from " + db_make_xmlcolumns_table_name(inst) +
                                          u" WHERE registration_id = " + vyr::common::db_decimal(reg.registration_id) +
                                          u"\n");
  for (; rc == 0; rc = c.fetch()) {
    int null = 0;
    int32_t id = 0;
    if ((rc = c.getInt(1, &null, &id)) != 0) return rc;
    ids->push_back(id);
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace

// The condition is correlated: doc_table must be the table the surrounding DELETE works on, or its
// vyr_xml_id cannot be resolved. Rows whose column is NULL match no document and so keep none
// alive, and they cannot turn the whole test unknown as they would with NOT IN.
std::u16string db_xml_no_row_refers(const std::u16string& table, const std::u16string& column,
                                    const std::u16string& doc_table, const char16_t* gap) {
  return u" NOT EXISTS (SELECT " + column + gap + u"FROM " + table + u" WHERE " + table + u"." + column + u" = " +
         doc_table + u".vyr_xml_id)";
}

int db_xml_run_orphan_delete(DB_INSTANCE* inst, const std::u16string& sql, const std::u16string& doc_table,
                             int commit_kind, const char* step) {
  // The result goes back unchanged whether or not it was logged, so a caller that loops over
  // columns can stop on it.
  int rc = db_execute_immediate(inst, sql, true, commit_kind);
  if (rc) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s Execute  error (%d).\n", step, inst->common.xerr.dbms_code);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error when deleting orphan xml docs from the %s table.\n",
                     vyr::core::narrow(doc_table).c_str());
  }
  return rc;
}

// The answer comes from whether a second row exists, not from a count. One business row with
// document 7: execute stands on it, fetch finds no more, and the result is false. With an adds row
// for 7 as well, fetch succeeds and the result is true. UNION ALL is needed because a plain UNION
// could merge two equal rows into one and hide the second use.
int db_is_xml_multiply_used(DB_INSTANCE* inst, DB_STREAM* stream, const std::u16string& business_table,
                            const std::u16string& adds_table, const std::u16string& row_id_column,
                            const std::u16string& xml_column, int32_t document_id, bool prepare, vyr::odbc::CliCursor& statement,
                            bool* multiply_used) {
  if (!inst || !multiply_used) return QO_INVALID_POINTER;
  *multiply_used = false;
  // The table and column names are part of the prepared text, so a call with prepare false is
  // valid just for the same tables and column as the call that prepared the statement. Such a call
  // binds a new document id and nothing else.
  if (prepare) {
    statement.reset();
    const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_INTEGER, 4};
    // On the primary connection: the rows of its own open transaction count too.
    int rc = statement.prepareParamsKind(
        inst, stream,
        u"SELECT " + row_id_column + u",0 as VYR_STATE_ID FROM " + business_table + u" WHERE " + xml_column +
            u" = ? UNION ALL        SELECT " + row_id_column + u",VYR_STATE_ID FROM " + adds_table + u" WHERE " +
            xml_column + u" = ?",
        2, pairs, true, kCursorPrimaryDefault);
    if (rc) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_is_xml_multiply_used() parse error (%d).\n", rc);
      // After a failed prepare the statement is left reset, so no half-prepared text can be
      // executed by a later call.
      statement.reset();
      return rc;
    }
  }
  // One id fills both markers: the first searches the business table, the second the adds table.
  int rc = statement.setInt(1, 0, document_id);
  if (rc == 0) rc = statement.setInt(2, 0, document_id);
  if (rc == 0) rc = statement.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc) return rc;
  rc = statement.fetch();
  if (rc == 0) *multiply_used = true;
  // Rows beyond the second are of no interest, but they are flushed so that the same prepared
  // statement can be executed again for the next document.
  statement.flushResults();
  return rc == QO_NO_MORE_ROWS || rc == 0 ? 0 : rc;
}

namespace {

// The family's document statements with SQL Server's names. A failed statement's error
// is the instance's already: the profile's diagnosis keeps it there.
const vyr::cli::XmlOrphanDocsPolicy& orphan_names() {
  // Built once, on the first call, and shared by later ones; the entries capture nothing and take
  // the instance and registration as arguments, so one policy serves every instance.
  static const vyr::cli::XmlOrphanDocsPolicy p = [] {
    vyr::cli::XmlOrphanDocsPolicy q{};
    q.columns_table = [](DB_INSTANCE* inst) { return db_make_xmlcolumns_table_name(inst); };
    q.business_table = [](DB_INSTANCE*, const DB_REGINFO& reg) {
      return db_xml_qualified(reg, vyr::core::wstr(reg.table_name));
    };
    q.adds_table = [](DB_INSTANCE*, const DB_REGINFO& reg) {
      return db_xml_qualified(reg, u"a" + vyr::common::db_decimal(reg.registration_id));
    };
    q.doc_table = [](DB_INSTANCE*, const DB_REGINFO& reg, int32_t id) { return db_xml_doc_table(reg, id); };
    q.column_part = [](const std::u16string& name) { return db_bracket_identifier(name); };
    q.keep_error = [](DB_INSTANCE*, const vyr::common::CursorError&) {};
    return q;
  }();
  return p;
}

}  // namespace

int db_xml_delete_docs_by_ids(DB_INSTANCE* inst, const std::u16string& doc_table, int32_t placeholders,
                              const std::vector<int32_t>& ids, vyr::odbc::CliCursor& statement, bool* prepared) {
  // The flag behind prepared belongs to the caller and has to live as long as the statement, since
  // it tells the next call whether the text is there already.
  if (!inst || !prepared) return QO_INVALID_POINTER;
  return vyr::cli::xml_delete_docs_by_ids(orphan_names(), inst, doc_table, placeholders, ids, statement, prepared);
}

int db_xml_registration_columns(DB_INSTANCE* inst, const DB_REGINFO& reg, std::vector<XmlColumnRef>* out) {
  // Old entries go first, so a reused vector does not gather columns twice. When a read fails
  // midway the vector holds the columns read so far, and the return code has to be looked at
  // before the list is used.
  out->clear();
  vyr::odbc::CliCursor c;
  int rc = c.prepareAndExecuteDefault(inst, nullptr,
                                      u"SELECT column_id, column_name FROM " + db_make_xmlcolumns_table_name(inst) +
                                          u" WHERE registration_id = " + vyr::common::db_decimal(reg.registration_id));
  for (; rc == 0; rc = c.fetch()) {
    int null = 0;
    XmlColumnRef col{};
    VYRWCHAR name[MSS_NAME_LEN] = {};
    if ((rc = c.getInt(1, &null, &col.id)) != 0 || (rc = c.getWString(2, &null, name, MSS_NAME_LEN)) != 0) return rc;
    col.name = name;
    out->push_back(col);
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int db_xml_delete_context_init(DB_INSTANCE* inst, const DB_REGINFO& reg, XmlDeleteContext* x) {
  if (!inst || !x) return QO_INVALID_POINTER;
  // The loaded flag is set as the last step below. A failed catalogue read therefore leaves the
  // context unloaded, and the next call starts again from a cleared column list instead of adding
  // to a partial one.
  if (x->loaded) return 0;
  x->columns.clear();
  // A registration without the XML flag costs no catalogue query: its column list stays empty and
  // the steps that work per column find nothing to do.
  if (reg.object_flags & DB_REG_XML) {
    std::vector<XmlColumnRef> refs;
    if (int rc = db_xml_registration_columns(inst, reg, &refs)) return rc;
    for (const XmlColumnRef& ref : refs) {
      auto col = std::make_unique<XmlDeleteColumn>();
      col->name = ref.name;
      col->doc_table = db_xml_doc_table(reg, ref.id);
      x->columns.push_back(std::move(col));
    }
  }
  x->business_table = db_xml_qualified(reg, vyr::core::wstr(reg.table_name));
  x->adds_table = db_xml_qualified(reg, u"a" + vyr::common::db_decimal(reg.registration_id));
  x->row_id_column = db_bracket_identifier(vyr::core::wstr(reg.rowid_column));
  x->loaded = true;
  return 0;
}

namespace {

int multiply_used_by_name(DB_INSTANCE* inst, DB_STREAM* stream, const std::u16string& business_table,
                          const std::u16string& adds_table, const std::u16string& row_id_column,
                          const std::u16string& column_name, int32_t document_id, bool prepare,
                          vyr::odbc::CliCursor& statement, bool* used) {
  // The context keeps the column name as the catalogue has it, while the statement needs it
  // bracketed; the table names and the row-id column arrive already quoted from
  // db_xml_delete_context_init.
  return db_is_xml_multiply_used(inst, stream, business_table, adds_table, row_id_column,
                                 db_bracket_identifier(column_name), document_id, prepare, statement, used);
}

const vyr::cli::XmlDocCleanupCalls kCleanup{multiply_used_by_name, db_xml_delete_docs_by_ids};

}  // namespace

// Has to run while the row is still there. The probe allows one reference, which is taken to be
// the row about to go; after the delete, a single remaining reference would belong to another row
// and its document would wrongly count as unused.
int db_xml_collect_unused_doc_ids(DB_INSTANCE* inst, DB_STREAM* stream, XmlDeleteContext* x) {
  return vyr::cli::xml_collect_unused_doc_ids(inst, stream, kCleanup, x);
}

// Comes after the delete of the rows because the XML column has a foreign key to the document
// table: the DBMS refuses to delete a document that a row still refers to.
int db_xml_delete_collected_docs(DB_INSTANCE* inst, XmlDeleteContext* x) {
  return vyr::cli::xml_delete_collected_docs(inst, kCleanup, x);
}

int db_xml_delete_orphan_docs(DB_INSTANCE* inst, const DB_REGINFO& reg, bool versioned) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    using Column = XmlColumnRef;
    std::vector<Column> columns;
    if (int rc = db_xml_registration_columns(inst, reg, &columns)) return rc;
    const std::u16string business = db_xml_qualified(reg, vyr::core::wstr(reg.table_name));
    const std::u16string adds = db_xml_qualified(reg, u"a" + vyr::common::db_decimal(reg.registration_id));
    for (const Column& col : columns) {
      const std::u16string doc = db_xml_doc_table(reg, col.id), column = db_bracket_identifier(col.name);
      // For a versioned table both conditions must hold: a document named by an adds row alone
      // stays, although no business row has it. Columns are handled one after the other, and the
      // first failing delete ends the loop with the later columns untouched.
      std::u16string sql = u"DELETE FROM " + doc + u"  WHERE" + db_xml_no_row_refers(business, column, doc, u" ");
      if (versioned) sql += u" AND " + db_xml_no_row_refers(adds, column, doc, u" ");
      if (int rc = db_xml_run_orphan_delete(inst, sql, doc, 1, "db_xml_delete_orphan_docs")) return rc;
    }
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

namespace {

const vyr::cli::XmlGrantPolicy kGrants = {
    xu_in_current_database,
    [](const DB_REGINFO& reg) { return xu_dotted(reg, vyr::core::wstr(reg.table_name)); },
    [](const DB_REGINFO& reg, int32_t id, bool index_values) {
      // For column 12 this names vyr_xml_idx12 or vyr_xml_doc12, the same names the creation code
      // builds, so grants reach the tables that code made.
      return xu_dotted(reg, (index_values ? u"vyr_xml_idx" : u"vyr_xml_doc") + vyr::common::db_decimal(id));
    },
    xu_column_ids,
    db_table_grant,
    db_table_revoke,
};

}  // namespace

int db_xml_grant_access(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t mask, bool with_grant_option,
                        const VYRWCHAR* grantee) {
  return vyr::cli::db_xml_grant_access(kGrants, inst, reg, mask, with_grant_option, grantee);
}

int db_xml_revoke_access(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t mask, const VYRWCHAR* grantee,
                         int32_t held) {
  return vyr::cli::db_xml_revoke_access(kGrants, inst, reg, mask, grantee, held);
}

}  // namespace vyr::sqlserver
