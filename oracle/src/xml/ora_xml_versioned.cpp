// XML documents of multiversioned tables: sharing, versioned updates, deleted adds rows
// and orphans.
#include "xml/ora_xml_versioned.h"

#include <new>
#include <string>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_layer_orphans.h"
#include "logfile/ora_log.h"
#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "stream/ora_stream.h"
#include "tables/ora_table_privileges.h"
#include "vyr/core/errlog.h"
#include "vyr/core/xml_doc.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/ora_xml_catalog.h"
#include "xml/ora_xml_doc_write.h"

namespace vyr::ora {
namespace {

// Keeps the documents of XML columns in step with rows that exist in several versions, where the
// base table and the adds table may hold the same document id. The row paths read the ids a
// version holds, ask whether another row holds them too, and only then change or delete a document
// in place. The bulk paths log document ids from the tables and delete the orphans among the
// logged ones. Grants and revokes on a table are carried over to its document and index tables.
// Errors are recorded on the stream or instance and returned as QO codes.
constexpr int32_t kVersionedNoRow = 1403;

// Takes the statement's error only when the instance holds none yet, so an error recorded earlier
// is not overwritten. The result is QO_DB_IO_ERROR either way.
int32_t versioned_instance_failure(DB_INSTANCE* inst, DB_VYA* vya) {
  if (inst->common.xerr.dbms_code == 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, vya);
    db_instance_set_dbms_error(inst, &e);
  }
  return QO_DB_IO_ERROR;
}

std::u16string versioned_business_table(const DB_REGINFO& r) { return std::u16string(r.owner) + u"." + r.table_name; }
// Empty for a table without DB_REG_MULTIVERSION, which has no adds table for the orphan deletes to
// ask.
std::u16string versioned_adds_table(const DB_REGINFO& r) {
  return (r.object_flags & DB_REG_MULTIVERSION) ? db_make_adds_table_name(r.registration_id, r.owner)
                                                 : std::u16string();
}

struct VersionedXmlColumn {
  int32_t column_id = 0;
  std::u16string name;
};

// Appends the XML columns of a registration in the order Oracle returns them; there is no ORDER
// BY, so callers must pair ids and columns through this one list. A registration without XML
// columns gives 0 and appends nothing.
int32_t versioned_xml_columns(DB_INSTANCE* inst, int32_t registration_id, std::vector<VersionedXmlColumn>* out) {
  DB_VYA vya;
  if (int32_t rc = db_vya_init(inst, &vya)) return rc;
  vya.bind_count = 1;
  vya.define_count = 2;
  int32_t reg = registration_id, id = 0;
  VYRWCHAR name[40] = {};
  const std::u16string sql = u"SELECT column_id, column_name FROM " + db_make_xmlcolumns_table_name(inst) +
                             u" WHERE registration_id = :registration_id";
  // Both the log line and the recorded error are read from vya, so it is freed last.
  auto failed = [&](const char* what) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, what, vya.last_status);
    const int32_t rc = versioned_instance_failure(inst, &vya);
    db_vya_free(&vya);
    return rc;
  };
  if (db_vya_prepare_stmt(&vya, sql.c_str()) != 0 ||
      db_vya_bind_by_name(&vya, ":registration_id", &reg, 4, SQLT_INT, nullptr, nullptr) != 0 ||
      db_vya_define_by_pos(&vya, 1, &id, 4, SQLT_INT, nullptr, nullptr, nullptr) != 0 ||
      db_vya_define_by_pos(&vya, 2, name, int32_t(sizeof name), SQLT_STR, nullptr, nullptr, nullptr) != 0)
    return failed("db_xml_delete_orphan_docs Execute/Fetch  error (%d).\n");
  int32_t rc = db_vya_execute_stmt(&vya, 0, kExecDefault);
  if (rc != 0 && rc != kVersionedNoRow) return failed("db_xml_delete_orphan_docs Execute/Fetch  error (%d).\n");
  // The execute above asks for no rows, so each one arrives by a fetch into the same id and name.
  // push_back copies them before the next fetch overwrites them.
  for (;;) {
    rc = db_vya_fetch(&vya, 1);
    if (rc == kVersionedNoRow) break;
    if (rc != 0) return failed("db_xml_delete_orphan_docs Fetch  error (%d).\n");
    out->push_back({id, name});
  }
  db_vya_free(&vya);
  return 0;
}

}  // namespace

// Compares what the version holds with what the update brings. NULL to a document makes a new one.
// A document to NULL deletes it in place, or does nothing when another row holds it. A document to
// a document overwrites it in place, or makes a new one when it is shared, so that the other
// versions keep their content. Any other pair, NULL to NULL among them, needs no action.
OraXmlStateAction db_xml_state_update_action(int16_t old_ind, int16_t new_ind, bool multiply_used) {
  if (old_ind == kXmlValueNull && new_ind == kXmlValuePresent) return OraXmlStateAction::kNewDocument;
  if (old_ind != kXmlValuePresent) return OraXmlStateAction::kNone;
  if (new_ind == kXmlValueNull) return multiply_used ? OraXmlStateAction::kNone : OraXmlStateAction::kDeleteInPlace;
  if (new_ind == kXmlValuePresent)
    return multiply_used ? OraXmlStateAction::kNewDocument : OraXmlStateAction::kUpdateInPlace;
  return OraXmlStateAction::kNone;
}

// True for just the pairs where multiply_used changes the action, so NULL to a document, for one,
// costs no query.
bool db_xml_state_update_needs_test(int16_t old_ind, int16_t new_ind) {
  return old_ind == kXmlValuePresent && (new_ind == kXmlValueNull || new_ind == kXmlValuePresent);
}

// `used` means that at least two rows hold the document, since the row being edited or deleted is
// itself one of them. With `prepare` the statement is initialized and parsed; later calls may pass
// it again with `prepare` false, but only for the same tables and columns, because just the
// document id is bound anew. The statement stays with the caller, who frees it.
int32_t db_is_xml_multiply_used(DB_STREAM* s, const std::u16string& base_table, const std::u16string& adds_table,
                                const std::u16string& rowid_column, const std::u16string& xml_column, int32_t doc_id,
                                bool prepare, DB_VYA* vya, bool* used) {
  if (!s || !vya || !used) return QO_INVALID_POINTER;
  *used = false;
  if (prepare) {
    if (int32_t rc = db_vya_init(s->common.instance, vya)) return rc;
    vya->bind_count = 2;
    vya->define_count = 2;
    // Each holder gives one row. Document 7 held by base row 4 and by that row's version in state
    // 9 gives (4, 0) and (4, 9): two rows, so it is shared.
    const std::u16string sql = u"SELECT " + rowid_column + u", 0 AS VYR_STATE_ID FROM " + base_table + u" WHERE " +
                               xml_column + u" = :base_xml_id UNION ALL SELECT " + rowid_column + u", VYR_STATE_ID FROM " +
                               adds_table + u" WHERE " + xml_column + u" = :adds_xml_id";
    if (db_vya_prepare_stmt(vya, sql.c_str()) != 0)
      return db_stream_statement_failure(s, vya, "db_is_xml_multiply_used() parse error (%d).\n");
  }
  // The binds and defines point at these locals, so they are made again on every call, also for a
  // statement prepared earlier.
  int32_t base_id = doc_id, adds_id = doc_id, row_id = 0;
  int64_t state_id = 0;
  if (db_vya_bind_by_name(vya, ":base_xml_id", &base_id, 4, SQLT_INT, nullptr, nullptr) != 0 ||
      db_vya_bind_by_name(vya, ":adds_xml_id", &adds_id, 4, SQLT_INT, nullptr, nullptr) != 0 ||
      db_vya_define_by_pos(vya, 1, &row_id, 4, SQLT_INT, nullptr, nullptr, nullptr) != 0 ||
      db_vya_define_by_pos(vya, 2, &state_id, 8, SQLT_INT, nullptr, nullptr, nullptr) != 0)
    return db_stream_statement_failure(s, vya, "db_is_xml_multiply_used() bind error (%d).\n");
  // One iteration makes the execute fetch the first row as well. End of data here means that no
  // row holds the document.
  int32_t rc = db_vya_execute_stmt(vya, 1, kExecDefault);
  if (rc == kVersionedNoRow) return 0;
  if (rc != 0) return db_stream_statement_failure(s, vya, "db_is_xml_multiply_used() execute error (%d).\n");
  // The second row decides: end of data means a single holder, and a row means that the document
  // is shared. Further holders need not be counted.
  rc = db_vya_fetch(vya, 1);
  if (rc == kVersionedNoRow) return 0;
  if (rc != 0) return db_stream_statement_failure(s, vya, "db_is_xml_multiply_used() fetch error (%d).\n");
  *used = true;
  return 0;
}

namespace {

// The document ids the edit state's own version of the row holds, one an XML column of
// the record (-1 for NULL); no such version is -51, as the update read it a moment ago.
// State 0 edits the base row itself.
int32_t versioned_own_ids(DB_STREAM* s, const std::vector<std::u16string>& columns, const OraXmlStateRow& row,
                          std::vector<int32_t>* ids) {
  std::u16string sql = u"SELECT ";
  for (size_t k = 0; k < columns.size(); ++k) {
    // Column names become part of the SQL text, where a bind cannot stand, so each has to pass the
    // name check first.
    if (db_ddl_name_check(columns[k]) != 0) return QO_INVALID_NAME;
    sql += (k ? u", " : u"") + columns[k];
  }
  const bool base = row.row_state == 0;
  if (base)
    sql += u" FROM " + row.base_table + u" WHERE " + row.rowid_column + u" = :row_id";
  else
    sql += u" FROM " + row.adds_table + u" WHERE " + row.rowid_column + u" = :row_id AND VYR_STATE_ID = :row_state";
  // Sized before the defines, which take the address of each element; growing the vector
  // afterwards would leave Oracle writing to released memory.
  ids->assign(columns.size(), -1);
  std::vector<int16_t> nulls(columns.size(), 0);
  DB_VYA vya;
  if (int32_t rc = db_vya_init(s->common.instance, &vya)) return rc;
  vya.bind_count = base ? 1 : 2;
  vya.define_count = int32_t(columns.size());
  int64_t row_id = row.row_id, state = row.row_state;
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str()) != 0 ||
                       db_vya_bind_by_name(&vya, ":row_id", &row_id, 8, SQLT_INT, nullptr, nullptr) != 0 ||
                       (!base && db_vya_bind_by_name(&vya, ":row_state", &state, 8, SQLT_INT, nullptr, nullptr) != 0)
                   ? 1
                   : 0;
  for (size_t k = 0; rc == 0 && k < columns.size(); ++k)
    rc = db_vya_define_by_pos(&vya, int32_t(k) + 1, &(*ids)[k], 4, SQLT_INT, &nulls[k], nullptr, nullptr) != 0;
  // The exact fetch turns a missing row into an error instead of an empty result, and it fills all
  // the defines in this one call.
  if (rc == 0) rc = db_vya_execute_stmt(&vya, 1, kExecExactFetch) != 0;
  if (rc != 0) {
    rc = db_stream_statement_failure(s, &vya, "db_xml_update_state_docs: Execute/Fetch error %d.\n\n");
    db_vya_free(&vya);
    return rc;
  }
  db_vya_free(&vya);
  // The indicator, not the buffer, tells a NULL, so -1 is written for it explicitly.
  for (size_t k = 0; k < ids->size(); ++k)
    if (nulls[k] == -1) (*ids)[k] = -1;
  return 0;
}

}  // namespace

// Applies one row's new XML values and sets `ids` at each XML column's position: the id of a new
// document, the old id after an update in place, or 0 when the row is to have none. Positions of
// other columns are not touched. A stream without XML columns returns 0 at once. An error ends the
// loop, and documents already written for earlier columns are not undone here.
int32_t db_xml_update_state_docs(DB_STREAM* s, int32_t registration_id, const OraXmlStateRow& row,
                                 const int16_t* indicators, void* const* values, int32_t* ids) {
  if (!s || !indicators || !values || !ids) return QO_INVALID_POINTER;
  OraXmlStreamIo* io = s->xml_io;
  if (!io || io->columns.empty()) return 0;
  try {
    // A version the edit state did not write stays as it is, document and all: its
    // document counts as shared whatever else holds it.
    const bool own = row.row_state == row.edit_state;
    std::vector<int32_t> current;
    if (own) {
      std::vector<std::u16string> names;
      for (const OraXmlIoColumn& c : io->columns) names.emplace_back(c.entry.column_name);
      if (int32_t rc = versioned_own_ids(s, names, row, &current)) return rc;
    }
    for (size_t k = 0; k < io->columns.size(); ++k) {
      OraXmlIoColumn& c = io->columns[k];
      // Two numberings meet here: `current` follows the order of io->columns, while ids,
      // indicators and values go by the column's position in the record. A negative position means
      // that the column takes no part.
      const int32_t i = c.position;
      if (i < 0) continue;
      ids[i] = 0;
      const DB_BLOB_VALUE* b = db_stream_xml_document(indicators, values, i);
      const int16_t new_ind = b ? kXmlValuePresent : kXmlValueNull;
      const int32_t old = own ? current[k] : -1;
      // An id of 0 counts as no document, like the -1 for NULL. A version of another state counts
      // as holding one whose id is not known: with edit_state 9 and row_state 3, an incoming
      // document becomes kNewDocument and a NULL becomes kNone, so the -1 in `old` never reaches a
      // statement.
      const int16_t old_ind = own && old <= 0 ? kXmlValueNull : kXmlValuePresent;
      bool shared = !own;
      if (own && db_xml_state_update_needs_test(old_ind, new_ind)) {
        // The test statement is prepared for the first row that needs it and kept in the column
        // for the rows after it. After an error it is dropped, so a half-prepared statement is not
        // used again.
        const bool prepare = c.shared_test == nullptr;
        if (prepare) c.shared_test = new DB_VYA{};
        if (int32_t rc = db_is_xml_multiply_used(s, row.base_table, row.adds_table, row.rowid_column,
                                                 c.entry.column_name, old, prepare, c.shared_test, &shared)) {
          db_xml_free_statement(&c.shared_test);
          return rc;
        }
      }
      // The two cases that use `b` both require new_ind to be present, so it is not null there.
      switch (db_xml_state_update_action(old_ind, new_ind, shared)) {
        case OraXmlStateAction::kNewDocument:
          if (int32_t rc = db_xml_insert_new_doc(s, io, registration_id, int32_t(k), b, &ids[i])) return rc;
          break;
        case OraXmlStateAction::kUpdateInPlace: {
          // The update goes by the old id, so the row keeps its reference and only the document's
          // content changes.
          const OraXmlDocValue v{old, b->length, static_cast<const uint8_t*>(b->data)};
          if (int32_t rc = db_execute_update_xml(s, io, int32_t(k), &v, &old)) return rc;
          ids[i] = old;
          break;
        }
        case OraXmlStateAction::kDeleteInPlace:
          // No value is passed, just the id to remove; ids[i] keeps the 0 set above.
          if (int32_t rc = db_execute_update_xml(s, io, int32_t(k), nullptr, &old)) return rc;
          break;
        case OraXmlStateAction::kNone:
          break;
      }
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Takes the row's fields one by one for callers that do not build an OraXmlStateRow. Building it
// can run out of memory before the inner function's own handler is in place, hence the second try.
int32_t db_xml_update_state_docs_hook(DB_STREAM* s, int32_t registration_id, const std::u16string& base_table,
                                      const std::u16string& adds_table, const std::u16string& rowid_column,
                                      int64_t row_id, int64_t row_state, int64_t edit_state,
                                      const int16_t* indicators, void* const* values, int32_t* ids) {
  try {
    const OraXmlStateRow row{base_table, adds_table, rowid_column, row_id, row_state, edit_state};
    return db_xml_update_state_docs(s, registration_id, row, indicators, values, ids);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Deletes the documents held by no row other than the given versions, each a pair of row id and
// state. It has to run while those rows still exist, because their ids are read from them and each
// counts as its document's one holder. All rows are examined before the first document is deleted.
int32_t db_xml_state_delete_docs(DB_STREAM* s, const DB_REGINFO& r, const std::u16string& base_table,
                                 const std::u16string& adds_table, const std::u16string& rowid_column,
                                 const std::vector<std::pair<int64_t, int64_t>>& rows) {
  if (!s || !s->common.instance) return QO_INVALID_POINTER;
  if (rows.empty() || !(r.object_flags & DB_REG_XML)) return 0;
  std::vector<OraXmlDeletedDocs> columns;
  // Releases the test statements of the columns. Every return after the first collecting call has
  // to go through here.
  auto done = [&](int32_t rc) {
    db_xml_deleted_docs_free(&columns);
    return rc;
  };
  try {
    std::vector<VersionedXmlColumn> listed;
    if (int32_t rc = versioned_xml_columns(s->common.instance, r.registration_id, &listed)) {
      // The column list reports its errors on the instance, so they are copied to the stream this
      // function works for.
      s->common.xerr = s->common.instance->common.xerr;
      return rc;
    }
    if (listed.empty()) return 0;
    std::vector<std::u16string> names;
    for (const VersionedXmlColumn& c : listed) {
      OraXmlDeletedDocs d;
      d.column_id = c.column_id;
      d.column = c.name;
      columns.push_back(std::move(d));
      names.push_back(c.name);
    }
    // Every row's documents are asked about while the rows still hold them.
    for (const auto& [row_id, state] : rows) {
      std::vector<int32_t> ids;
      // Both states are set to the row's own; the id query reads only row_state, where 0 stands
      // for the base row.
      const OraXmlStateRow row{base_table, adds_table, rowid_column, row_id, state, state};
      if (int32_t rc = versioned_own_ids(s, names, row, &ids)) return done(rc);
      if (int32_t rc = db_xml_collect_unshared_ids(s, base_table, adds_table, rowid_column, &columns, ids))
        return done(rc);
    }
    // A row adds at most one id to a column's list, so as many placeholders as there are rows are
    // enough for any column.
    for (const OraXmlDeletedDocs& c : columns)
      if (!c.doomed.empty())
        if (int32_t rc = db_state_delete_xmldocs(s, r.owner, c.column_id, c.doomed, int32_t(rows.size())))
          return done(rc);
    return done(0);
  } catch (const std::bad_alloc&) {
    return done(QO_OUT_OF_MEMORY);
  }
}

// ids[k] belongs to (*columns)[k]; entries beyond the shorter of the two lists are ignored, and
// negative ids, which stand for NULL, are skipped. An id that no second row holds is added to the
// column's doomed list, which grows from call to call until the caller deletes the documents. The
// tables must stay the same between calls, since each column's statement is parsed just once.
int32_t db_xml_collect_unshared_ids(DB_STREAM* s, const std::u16string& base_table, const std::u16string& adds_table,
                                    const std::u16string& rowid_column, std::vector<OraXmlDeletedDocs>* columns,
                                    const std::vector<int32_t>& ids) {
  if (!s || !columns) return QO_INVALID_POINTER;
  try {
    for (size_t k = 0; k < columns->size() && k < ids.size(); ++k) {
      if (ids[k] < 0) continue;
      OraXmlDeletedDocs& c = (*columns)[k];
      bool used = false;
      const int32_t rc = db_is_xml_multiply_used(s, base_table, adds_table, rowid_column, c.column, ids[k], !c.prepared,
                                                 &c.test, &used);
      // Once set it stays set, also when a later call fails, so that db_xml_deleted_docs_free
      // still releases the statement.
      c.prepared = c.prepared || rc == 0;
      if (rc) return rc;
      if (!used) c.doomed.push_back(ids[k]);
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Only statements marked as prepared are freed, and the mark is cleared with them, so a second
// call does nothing more. The doomed lists are left as they are.
void db_xml_deleted_docs_free(std::vector<OraXmlDeletedDocs>* columns) {
  if (!columns) return;
  for (OraXmlDeletedDocs& c : *columns)
    if (c.prepared) {
      db_vya_free(&c.test);
      c.prepared = false;
    }
}

// Deletes documents by id through a list of `n` placeholders. Ids beyond `n` are ignored, and
// places without an id are bound as NULL, which an IN list never matches. For ids 7 and 9 with n =
// 4 the list is ( :1, :2, :3, :4) and the binds are 7, 9, NULL, NULL. The text therefore depends
// on the count alone, not on the ids.
int32_t db_state_delete_xmldocs(DB_STREAM* s, const std::u16string& owner, int32_t column_id,
                                const std::vector<int32_t>& ids, int32_t n) {
  if (!s) return QO_INVALID_POINTER;
  if (n <= 0) return 0;
  try {
    std::u16string sql = u"DELETE FROM " + db_make_xml_doc_table_name(column_id, owner.c_str()) + u" WHERE " +
                         kXmlDocIdColumn + u" IN (";
    for (int32_t j = 1; j <= n; ++j) sql += u" :" + vyr::core::widen(std::to_string(j)) + (j < n ? u"," : u")");
    DB_VYA vya;
    if (int32_t rc = db_vya_init(s->common.instance, &vya)) return rc;
    vya.bind_count = n;
    // Both vectors get their full size here because the binds keep pointers into them until the
    // execute.
    std::vector<int32_t> values(size_t(n), 0);
    std::vector<int16_t> ind(size_t(n), -1);
    for (size_t j = 0; j < ids.size() && j < size_t(n); ++j) values[j] = ids[j], ind[j] = 0;
    int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
    for (int32_t j = 0; rc == 0 && j < n; ++j) {
      const std::string name = ":" + std::to_string(j + 1);
      rc = db_vya_bind_by_name(&vya, name.c_str(), &values[size_t(j)], 4, SQLT_INT, &ind[size_t(j)], nullptr);
    }
    if (rc == 0) rc = db_vya_execute(&vya, 1);
    if (rc != 0) rc = db_stream_statement_failure(s, &vya, "db_state_delete_xmldocs: Oracle Execute error %d.\n\n");
    db_vya_free(&vya);
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Runs without a commit, so the deletes stay in the caller's transaction.
int32_t db_xml_delete_orphan_docs_hook(DB_INSTANCE* inst, const DB_REGINFO* registration) {
  return registration ? db_xml_delete_orphan_docs(inst, *registration, false) : QO_INVALID_POINTER;
}

// Runs one delete for each XML column and stops at the first that fails. With `commit` each
// column's delete is committed by itself, so a failure at the second column leaves the first one's
// documents deleted; without it the caller can still roll back everything.
int32_t db_xml_delete_orphan_docs(DB_INSTANCE* inst, const DB_REGINFO& reg, bool commit) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    std::vector<VersionedXmlColumn> columns;
    if (int32_t rc = versioned_xml_columns(inst, reg.registration_id, &columns)) return rc;
    const std::u16string business = versioned_business_table(reg), adds = versioned_adds_table(reg);
    for (const VersionedXmlColumn& c : columns) {
      const std::u16string doc = db_make_xml_doc_table_name(c.column_id, reg.owner);
      if (int rc = db_ddl_name_check(c.name)) return rc;
      // Documents still used by a row of another state stay: the adds table is asked too.
      const std::u16string sql = db_orphan_delete_sql(doc, kXmlDocIdColumn, business, adds, c.name, u"", false);
      if (int32_t ora = db_execute_immediate(inst, sql.c_str(), 0, commit ? kExecCommit : kExecDefault)) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "db_xml_delete_orphan_docs Execute  error (%d).\nError when deleting orphan xml docs from the "
                         "%U table.\n",
                         ora, doc.c_str());
        return QO_DB_IO_ERROR;
      }
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Deletes orphans like db_xml_delete_orphan_docs, but looks only at the ids in each column's log
// file instead of the whole document table. The log files are only read here; removing them is
// left to the caller.
int32_t db_xml_delete_orphan_docs_by_log(DB_INSTANCE* inst, const DB_REGINFO& reg,
                                         const std::vector<OraXmlLoggedColumn>& columns, bool commit) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    const std::u16string business = versioned_business_table(reg), adds = versioned_adds_table(reg);
    const int32_t kind = commit ? kExecCommit : kExecDefault;
    for (const OraXmlLoggedColumn& c : columns) {
      const std::u16string doc = db_make_xml_doc_table_name(c.column_id, reg.owner);
      if (int rc = db_ddl_name_check(c.column_name)) return rc;
      // A log that carries a data id shares its table with others, so the delete is narrowed to
      // its own rows. The same flag shapes the SQL and decides on the bind, because binding a name
      // that the text lacks would fail.
      const bool by_data_id = !db_log_without_data_id(c.logfile);
      const std::u16string sql = db_orphan_delete_sql(doc, kXmlDocIdColumn, business, adds, c.column_name,
                                                      db_make_logfile_data_table_name(inst, c.logfile), by_data_id);
      DB_VYA vya;
      if (int32_t rc = db_vya_init(inst, &vya)) return rc;
      vya.bind_count = 1;
      int32_t data_id = c.logfile.data_id;
      int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
      if (rc == 0 && by_data_id) rc = db_vya_bind_by_name(&vya, ":logfile_data_id", &data_id, 4, SQLT_INT, nullptr, nullptr);
      if (rc == 0) rc = db_vya_execute_stmt(&vya, 1, kind);
      if (rc != 0) {
        // The error goes to the instance first, since the log line takes its dbms_code from there.
        versioned_instance_failure(inst, &vya);
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "db_xml_delete_orphan_docs_by_log Execute  error (%d).\nError when deleting orphan xml docs "
                         "from the %U table.\n",
                         inst->common.xerr.dbms_code, doc.c_str());
        db_vya_free(&vya);
        return QO_DB_IO_ERROR;
      }
      db_vya_free(&vya);
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

namespace {

// A client's or a caller's list of state ids, written back as the numbers it holds.
bool xml_state_list(const std::u16string& text, std::u16string* out) {
  std::vector<int64_t> ids;
  // An empty list is refused like a malformed one, since IN () is not valid SQL.
  if (!db_parse_id_list(text.c_str(), &ids) || ids.empty()) return false;
  out->clear();
  // The ids 3 and 12 come out as "3,12", whatever spacing the incoming text had.
  for (size_t k = 0; k < ids.size(); ++k) *out += (k ? u"," : u"") + vyr::core::widen(std::to_string(ids[k]));
  return true;
}

// Used for cleaning up after a failure: the instance's error is kept and put back, so the caller
// sees what went wrong first and not the outcome of the deletion.
void xml_log_delete(DB_INSTANCE* inst, const VYRWCHAR* name) {
  const DB_XERR kept = inst->common.xerr;
  DB_log_delete(inst, name);
  inst->common.xerr = kept;
}

}  // namespace

// Selects the documents touched by two lists of states: those of base rows marked as deleted in
// one of the delete states, and those of adds rows written in one of the add states. The UNION
// also drops duplicates, so an id found on both sides is logged once. NULL columns are left out on
// both sides.
int32_t db_xml_log_ids_select(const DB_REGINFO& r, const OraXmlIdSource& q, const std::u16string& column,
                              bool with_data_id, int32_t data_id, std::u16string* select) {
  if (!select) return QO_INVALID_POINTER;
  if (q.kind != OraXmlIdSource::kByDeletesAndAdds) return QO_INVALID_PARAM_VALUE;
  if (db_ddl_name_check(column) != 0 || db_ddl_name_check(r.rowid_column) != 0) return QO_INVALID_NAME;
  std::u16string deleting, adding;
  if (!xml_state_list(q.delete_states, &deleting) || !xml_state_list(q.add_states, &adding))
    return QO_INVALID_PARAM_VALUE;
  // With data id 12 and column DOC the first half selects "12,b.DOC", without one "b.DOC". The two
  // halves need the same number of columns, so the prefix goes into both.
  const std::u16string id = with_data_id ? vyr::core::widen(std::to_string(data_id)) + u"," : u"";
  *select = u"SELECT " + id + u"b." + column + u"  FROM   " + versioned_business_table(r) + u" b WHERE  b." +
            r.rowid_column + u" IN (SELECT DISTINCT VYR_DELETES_ROW_ID FROM   " + q.deletes_table +
            u" WHERE  DELETED_AT IN (" + deleting + u")) AND b." + column + u" IS NOT NULL UNION  SELECT " + id +
            u"a." + column + u"  FROM   " + q.table + u" a WHERE  VYR_STATE_ID IN (" + adding + u") AND " + column +
            u" IS NOT NULL";
  return 0;
}

// Builds the condition for the kinds that read a single table. kByDeletesAndAdds reads two tables
// and is refused here; it has db_xml_log_ids_select instead.
int32_t db_xml_log_ids_condition(DB_INSTANCE* inst, const DB_REGINFO& r, const OraXmlIdSource& q,
                                 const std::u16string& column, std::u16string* condition) {
  if (!inst || !condition) return QO_INVALID_POINTER;
  if (db_ddl_name_check(column) != 0) return QO_INVALID_NAME;
  switch (q.kind) {
    case OraXmlIdSource::kByLogfile: {
      if (db_ddl_name_check(r.rowid_column) != 0) return QO_INVALID_NAME;
      *condition = u"VYR_STATE_ID = " + vyr::core::widen(std::to_string(q.state_id)) + u" AND " + column +
                   u" IS NOT NULL AND " + r.rowid_column + u" IN (SELECT vyr_row_id FROM   " +
                   db_make_logfile_data_table_name(inst, q.logfile) + u" ";
      // The subselect is still open at this point, so the filter can be added for a log that has a
      // data id; its parenthesis must be closed after that.
      if (!db_log_without_data_id(q.logfile))
        *condition += u" WHERE  logfile_data_id = " + vyr::core::widen(std::to_string(q.logfile.data_id));
      *condition += u") ";
      return 0;
    }
    case OraXmlIdSource::kByStates: {
      std::u16string states;
      if (!xml_state_list(q.add_states, &states)) return QO_INVALID_PARAM_VALUE;
      *condition = u"VYR_STATE_ID IN (" + states + u") AND " + column + u" IS NOT NULL";
      return 0;
    }
    // The caller's condition is taken over unchanged. Unlike the other kinds it gets no IS NOT
    // NULL for the column.
    case OraXmlIdSource::kByCondition:
      *condition = q.condition;
      return 0;
    default:
      return QO_INVALID_PARAM_VALUE;
  }
}

// Makes one log file for each XML column and fills it with the document ids that `q` selects. On
// success the files stay behind, described in `out`, for the caller to use and delete; on failure
// they are deleted and `out` is empty. The ids are read from the table's rows, so this has to run
// before those rows are removed.
int32_t db_xml_logfiles_create(DB_INSTANCE* inst, const DB_REGINFO& r, const OraXmlIdSource& q,
                               std::vector<OraXmlLoggedColumn>* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  out->clear();
  try {
    std::vector<VersionedXmlColumn> columns;
    if (int32_t rc = versioned_xml_columns(inst, r.registration_id, &columns)) return rc;
    // Any failure takes every log file made so far with it.
    auto failed = [&](int32_t rc) {
      for (const OraXmlLoggedColumn& c : *out) xml_log_delete(inst, c.logfile.name);
      out->clear();
      return rc;
    };
    for (const VersionedXmlColumn& x : columns) {
      OraXmlLoggedColumn c;
      c.column_id = x.column_id;
      c.column_name = x.name;
      DB_LOGFILE_INFO& log = c.logfile;
      if (int rc = DB_log_make_name(inst, log.name)) return failed(rc);
      vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, q.table.c_str());
      vyr::core::wcopy(log.column_name, DB_LOG_COLUMN_LEN, x.name.c_str());
      log.registration_id = r.registration_id;
      log.reginfo = r;
      log.flags = DB_LOG_ROWID | DB_LOG_DELETE_BY_ID;
      int32_t fd = 0;
      if (int rc = DB_log_open(inst, &log, 1, &fd)) return failed(rc);
      // Entered before it is filled, so that a failed query or close deletes this file too, and
      // after the open, so that the copy has whatever the open set in `log`.
      out->push_back(c);
      int32_t rc = 0;
      if (q.kind == OraXmlIdSource::kByDeletesAndAdds) {
        std::u16string select;
        rc = db_xml_log_ids_select(r, q, x.name, !db_log_without_data_id(log), log.data_id, &select);
        if (rc == 0) rc = db_log_add_ids_by_select(inst, fd, select.c_str());
      } else {
        std::u16string condition;
        rc = db_xml_log_ids_condition(inst, r, q, x.name, &condition);
        if (rc == 0)
          rc = db_log_add_user_ids_by_query(inst, fd, x.name.c_str(), q.table.c_str(), condition.c_str());
      }
      // The file is closed even when filling it failed, and the earlier error then takes
      // precedence over the one from closing.
      const int closed = DB_log_close(inst, fd);
      if (rc == 0) rc = closed;
      if (rc != 0) return failed(rc);
    }
    return 0;
  } catch (const std::bad_alloc&) {
    // `failed` exists only inside the try block, so the cleanup is repeated here.
    for (const OraXmlLoggedColumn& c : *out) xml_log_delete(inst, c.logfile.name);
    out->clear();
    return QO_OUT_OF_MEMORY;
  }
}

// Covers adds rows of one state whose row ids stand in an existing log file. This and the three
// functions after it set only the source fields their kind reads and leave the work to
// db_xml_logfiles_create.
int32_t db_xml_logfiles_by_logfile(DB_INSTANCE* inst, const DB_REGINFO& r, const std::u16string& adds_table,
                                   const DB_LOGFILE_INFO& logfile, int64_t state_id,
                                   std::vector<OraXmlLoggedColumn>* out) {
  OraXmlIdSource q;
  q.kind = OraXmlIdSource::kByLogfile;
  q.table = adds_table;
  q.logfile = logfile;
  q.state_id = state_id;
  return db_xml_logfiles_create(inst, r, q, out);
}

// `states` is a list of numbers as text; a malformed or empty one fails with
// QO_INVALID_PARAM_VALUE once the first column's log file is being filled, and that file is then
// deleted.
int32_t db_xml_logfiles_by_states(DB_INSTANCE* inst, const DB_REGINFO& r, const std::u16string& adds_table,
                                  const std::u16string& states, std::vector<OraXmlLoggedColumn>* out) {
  OraXmlIdSource q;
  q.kind = OraXmlIdSource::kByStates;
  q.table = adds_table;
  q.add_states = states;
  return db_xml_logfiles_create(inst, r, q, out);
}

// q.table is the adds table; the base table for the deleted rows is taken from the registration.
int32_t db_xml_logfiles_by_deletes_and_adds(DB_INSTANCE* inst, const DB_REGINFO& r, const std::u16string& adds_table,
                                            const std::u16string& deletes_table, const std::u16string& delete_states,
                                            const std::u16string& add_states, std::vector<OraXmlLoggedColumn>* out) {
  OraXmlIdSource q;
  q.kind = OraXmlIdSource::kByDeletesAndAdds;
  q.table = adds_table;
  q.deletes_table = deletes_table;
  q.delete_states = delete_states;
  q.add_states = add_states;
  return db_xml_logfiles_create(inst, r, q, out);
}

// `condition` has to be valid for `table` and is used for every XML column of the registration
// alike.
int32_t db_xml_log_doc_ids(DB_INSTANCE* inst, const DB_REGINFO& r, const std::u16string& table,
                           const std::u16string& condition, std::vector<OraXmlLoggedColumn>* out) {
  OraXmlIdSource q;
  q.kind = OraXmlIdSource::kByCondition;
  q.table = table;
  q.condition = condition;
  return db_xml_logfiles_create(inst, r, q, out);
}


namespace {
// Bits of one mask: 6, for example, is SELECT with UPDATE.
constexpr int32_t kSelect = 2, kUpdate = 4, kInsert = 8, kDelete = 0x10;
}  // namespace

// Grants on the business table first, then on each column's document and index tables. UPDATE
// alone (4) becomes 6 on the business table, and 30 on the other two, as INSERT (8) and DELETE
// (16) are added there. Grants already made are not taken back when a later one fails.
int32_t db_xml_grant_access(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t privileges, int32_t with_grant_option,
                            const VYRWCHAR* user) {
  if (!inst || !user) return QO_INVALID_POINTER;
  try {
    int32_t p = privileges;
    if (p & (kUpdate | kInsert | kDelete)) p |= kSelect;
    if (int rc = db_grant_privileges(inst, versioned_business_table(reg).c_str(), p, with_grant_option, user)) return rc;
    std::vector<VersionedXmlColumn> columns;
    if (int32_t rc = versioned_xml_columns(inst, reg.registration_id, &columns)) return rc;
    // An update of a row writes and deletes its documents and their index rows.
    const int32_t docs = (p & kUpdate) ? p | kInsert | kDelete : p;
    for (const VersionedXmlColumn& c : columns) {
      if (int rc = db_grant_privileges(inst, db_make_xml_doc_table_name(c.column_id, reg.owner).c_str(), docs,
                                       with_grant_option, user))
        return rc;
      // The result is not looked at, so a column without an index table does not make the whole
      // grant fail.
      db_grant_privileges(inst, db_make_xml_idx_table_name(c.column_id, reg.owner).c_str(), docs, with_grant_option,
                          user);
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// `held` is the mask the user has before the revoke, and it decides what may go. With held = 6,
// revoking SELECT (2) leaves nothing to do, because UPDATE still needs it, and returns
// QO_NOTHING_TO_REVOKE. Privileges of 0 succeed without touching anything.
int32_t db_xml_revoke_access(DB_INSTANCE* inst, const DB_REGINFO& reg, int32_t privileges, const VYRWCHAR* user,
                             int32_t held) {
  if (!inst || !user) return QO_INVALID_POINTER;
  if (privileges == 0) return 0;
  try {
    int32_t p = privileges;
    // SELECT stays while the user keeps a privilege that needs it.
    if ((p & kSelect) && (held & ~p & (kUpdate | kInsert | kDelete))) p &= ~kSelect;
    if (p == 0) return QO_NOTHING_TO_REVOKE;
    if (int rc = db_revoke_privileges(inst, versioned_business_table(reg).c_str(), p, user)) return rc;
    const int32_t kept = held & ~p;
    int32_t docs = p;
    // Losing UPDATE also takes the INSERT and DELETE that came with it on the document tables,
    // except those the user holds in their own right. With held = 14 and UPDATE (4) revoked, kept
    // is 10 and docs is 20: DELETE goes and INSERT stays. In the opposite case, where UPDATE is
    // kept, INSERT and DELETE must remain on the document tables.
    if (p & kUpdate) docs |= (kInsert | kDelete) & ~kept;
    else if (kept & kUpdate) docs &= ~(kInsert | kDelete);
    // Revoking only INSERT from a user who keeps UPDATE ends here: the business table has changed,
    // but the document tables need no change.
    if (docs == 0) return 0;
    std::vector<VersionedXmlColumn> columns;
    if (int32_t rc = versioned_xml_columns(inst, reg.registration_id, &columns)) return rc;
    for (const VersionedXmlColumn& c : columns) {
      if (int rc = db_revoke_privileges(inst, db_make_xml_doc_table_name(c.column_id, reg.owner).c_str(), docs, user))
        return rc;
      // As with the grant, a failure on the index table is passed over.
      db_revoke_privileges(inst, db_make_xml_idx_table_name(c.column_id, reg.owner).c_str(), docs, user);
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// `copy` is cleared first, so a null value or a length below 2 leaves it empty and still returns
// 0.
int32_t db_xml_doc_dup(const OraXmlDocValue& value, std::vector<uint8_t>* copy) {
  if (!copy) return QO_INVALID_POINTER;
  copy->clear();
  if (value.length < 2 || !value.data) return 0;
  try {
    const uint8_t* from = value.data + vyr::core::kXmlDocHeaderSize;
    copy->assign(from, from + (value.length - 1));
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::ora
