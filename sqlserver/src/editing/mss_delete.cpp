// Deletes of rows of tables that are not edited through versions: one row by its row id,
// the rows of a WHERE text, of a list of ids, and a prepared delete run with the stream's
// parameters. Rows of a table that archives in place are closed, not deleted.
#include <cstring>
#include <string>
#include <vector>

#include "catalog/mss_layer_flags.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_cli_profile.h"
#include "editing/mss_archive_versions.h"
#include "editing/mss_edit.h"
#include "schema/mss_privileges.h"
#include "stream/mss_stream_sql.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/id_in_lists.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"
#include "xml/mss_xml_cleanup.h"
#include "xml/mss_xml_stream_state.h"

namespace vyr::sqlserver {

namespace {

constexpr int32_t kIdsPerBatch = 150;

// A unique index of the history (kwx_ct2_) or of the row's UUID refused the closed row:
// the open row goes instead.
bool duplicate_history_key(const DB_STREAM* s) {
  if (s->common.xerr.dbms_code != 2601) return false;
  const std::u16string m = vyr::core::wstr(s->common.xerr.message);
  std::u16string folded;
  for (char16_t c : m) folded += vyr::core::ascii_lower(c);
  return folded.find(u"kwx_ct2_") != std::u16string::npos || folded.find(u"uuid_") != std::u16string::npos;
}

const int32_t kDatePairs[] = {DB_CT_DATE, 16, DB_CT_DATE, 16};

}  // namespace

// The current versions of a condition (checked and parenthesised by the caller) go.
int db_nv_archive_delete_current_where(DB_STREAM* s, const std::u16string& table, const std::u16string& condition,
                                       int32_t* rows) {
  vyr::odbc::CliCursor* c = db_stream_statement(s, kStmtMain);
  if (!c) return QO_OUT_OF_MEMORY;
  const SQL_TIMESTAMP_STRUCT open = db_edit_open_ended_date();
  const int32_t pair[] = {DB_CT_DATE, 16};
  int rc = c->prepareParamsKind(s->common.instance, s,
                                u"DELETE FROM " + table + u" WHERE " + condition + u" AND KWX_TO_DATE = ?", 1, pair,
                                false, kCursorPrimary);
  if (rc == 0) rc = c->setDate(1, 0, &open);
  if (rc == 0) rc = c->executeCount(rows);
  return rc;
}

int db_nv_archive_delete_current_row(DB_STREAM* s, const DB_REGINFO& r, int64_t row_id, int32_t* rows) {
  return db_nv_archive_delete_current_where(
      s, db_edit_registered_name(s->common.instance, r),
      db_edit_column_name(r.rowid_column) + u" = " + vyr::common::db_decimal(row_id), rows);
}

namespace {

// Closes the current rows of the condition at the archive time; on a duplicate history
// key deletes them instead.
int close_archived_rows(DB_STREAM* s, const std::u16string& table, const std::u16string& condition, int32_t* rows,
                        const DB_REGINFO* row_of = nullptr, int64_t row_id = 0) {
  DB_INSTANCE* inst = s->common.instance;
  vyr::odbc::CliCursor* c = db_stream_statement(s, kStmtMain);
  if (!c) return QO_OUT_OF_MEMORY;
  const SQL_TIMESTAMP_STRUCT open = db_edit_open_ended_date();
  SQL_TIMESTAMP_STRUCT at{};
  const std::u16string sql = u"UPDATE " + table + u" SET KWX_TO_DATE = ? WHERE " + condition + u" AND KWX_TO_DATE = ?";
  int rc = db_stream_archive_moment(s, &at);
  if (rc == 0) rc = c->prepareParamsKind(inst, s, sql, 2, kDatePairs, false, kCursorPrimary);
  if (rc == 0) rc = c->setDate(1, 0, &at);
  if (rc == 0) rc = c->setDate(2, 0, &open);
  if (rc == 0) rc = c->executeCount(rows);
  if (rc == QO_DB_IO_ERROR && duplicate_history_key(s))
    rc = row_of ? db_nv_archive_delete_current_row(s, *row_of, row_id, rows)
                : db_nv_archive_delete_current_where(s, table, condition, rows);
  return rc;
}

// The layer of a registered layer table: the stream's when it is that table's, else the
// connection's cached one; none for a table that is no layer.
int registered_layer(DB_STREAM* s, const DB_REGINFO& r, const QO_LAYER** out) {
  *out = nullptr;
  if (!(r.object_flags & DB_REG_LAYER)) return 0;
  const QO_LAYER* l = s->common.layer;
  if (l && vyr::core::wequal_nocase(vyr::core::wstr(l->table_name), vyr::core::wstr(r.table_name)) &&
      vyr::core::wequal_nocase(vyr::core::wstr(l->owner), vyr::core::wstr(r.owner))) {
    *out = l;
    return 0;
  }
  std::u16string name = vyr::core::wstr(r.owner) + u"." + vyr::core::wstr(r.table_name);
  if (r.database_name[0]) name = vyr::core::wstr(r.database_name) + u"." + name;
  QO_LAYER* read = nullptr;
  const int rc = DB_layer_get_info_by_table_name(s->common.instance, s, name.c_str(), nullptr, nullptr, &read);
  if (rc == QO_LAYER_NOEXIST) return 0;
  *out = read;
  return rc;
}

// Touching no row is no failure of the clean-up.
int run_cad_delete(vyr::odbc::CliCursor* c) {
  const int rc = c->execute();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// Rows of a native layer's CAD side table that no row of the table refers to any more
// (nor, for a versioned table, a row of its adds table), removed after the rows. An
// archiving table keeps its history rows and with them their CAD rows.
int S_delete_orphan_cad_rows(DB_STREAM* s, const DB_REGINFO& r, const QO_LAYER* layer, vyr::odbc::CliCursor* c, bool execute,
                             bool* prepared = nullptr) {
  if (prepared) *prepared = false;
  if (db_edit_archives_in_place(r)) return 0;
  if (!layer)
    if (int rc = registered_layer(s, r, &layer)) return rc;
  if (!db_edit_layer_native(layer) || !(layer->layer_mask & kLayerMaskCadData) ||
      (layer->layer_mask & DB_HAS_GEOM_COL_MASK))
    return 0;
  DB_INSTANCE* inst = s->common.instance;
  const std::u16string side = db_edit_beside(inst, r, u"VYR_GEOMETRY" + vyr::common::db_decimal(layer->layer_id));
  const std::u16string rowid = db_edit_column_name(r.rowid_column);
  auto unreferenced_by = [&](const std::u16string& table) {
    return u" NOT EXISTS (SELECT " + rowid + u" FROM " + table + u" WHERE " + table + u"." + rowid + u" = " + side +
           u".GEOMETRY_ID)";
  };
  std::u16string sql = u"DELETE FROM " + side + u" WHERE" + unreferenced_by(db_edit_registered_name(inst, r));
  if (r.object_flags & DB_REG_MULTIVERSION)
    sql += u" AND" + unreferenced_by(db_edit_beside(inst, r, u"a" + vyr::common::db_decimal(r.registration_id)));
  int rc = c->prepare(inst, s, sql, kCursorPrimary);
  if (rc == 0 && prepared) *prepared = true;
  if (rc == 0 && execute) rc = run_cad_delete(c);
  return rc;
}

// The rasters of deleted rows: the business table's delete trigger marks them, and the
// marked ones go once the rows are gone. Rows of a table archiving in place are only
// closed and keep theirs; ST_Raster values go with their rows.
int S_delete_orphan_rasters(DB_STREAM* s, const DB_REGINFO& r) {
  if (!(r.object_flags & DB_REG_RASTER) || db_edit_archives_in_place(r)) return 0;
  DB_INSTANCE* inst = s->common.instance;
  QO_RASTERCOLUMN column{};
  std::u16string db = vyr::core::wstr(r.database_name);
  if (db.empty()) db = db_current_database_name(inst);
  const std::u16string table = db + u"." + vyr::core::wstr(r.owner) + u"." + vyr::core::wstr(r.table_name);
  if (int rc = DB_rastercolumn_get_info_by_name(inst, s, table.c_str(), nullptr, nullptr, &column)) return rc;
  return DB_rastercolumn_delete_orphans(inst, &column);
}

// The documents of deleted rows: every document of the table's XML columns that no row
// (nor, for a versioned table, an adds row) refers to any more. Rows of a table archiving
// in place are only closed and keep theirs.
int S_delete_orphan_docs(DB_STREAM* s, const DB_REGINFO& r) {
  if (!(r.object_flags & DB_REG_XML) || r.registration_id <= 0 || db_edit_archives_in_place(r)) return 0;
  DB_INSTANCE* inst = s->common.instance;
  const int rc = db_xml_delete_orphan_docs(inst, r, (r.object_flags & DB_REG_MULTIVERSION) != 0);
  if (rc != 0 && s->common.xerr.code == 0) s->common.xerr = inst->common.xerr;
  return rc;
}

// The documents of one deleted row by their ids (read before the row went). A versioned
// table's adds rows may share them: there only the ones no row refers to go.
int S_delete_row_docs(DB_STREAM* s, const DB_REGINFO& r, const std::vector<int32_t>& ids) {
  if (ids.empty()) return 0;
  if (r.object_flags & DB_REG_MULTIVERSION) return S_delete_orphan_docs(s, r);
  MssStreamXml* x = db_stream_xml(s);
  if (!x) return 0;
  DB_INSTANCE* inst = s->common.instance;
  for (size_t k = 0; k < ids.size() && k < x->columns.size(); ++k) {
    if (ids[k] <= 0) continue;
    vyr::odbc::CliCursor c;
    int rc = c.prepareAndExecute(inst, s, u"DELETE FROM " + x->columns[k]->doc_table + u" WHERE vyr_xml_id = " +
                                              vyr::common::db_decimal(ids[k]),
                                 kCursorPrimary);
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    if (rc != 0) return rc;
  }
  return 0;
}

// What deleted rows leave behind: the layer's CAD rows, the rasters, then the documents
// (a single row's go by their ids: `documents` false).
int S_delete_dependents(DB_STREAM* s, const DB_REGINFO& r, bool documents = true) {
  vyr::odbc::CliCursor* cad = db_stream_statement(s, kStmtCadDelete);
  if (!cad) return QO_OUT_OF_MEMORY;
  if (int rc = S_delete_orphan_cad_rows(s, r, nullptr, cad, true)) return rc;
  if (int rc = S_delete_orphan_rasters(s, r)) return rc;
  return documents ? S_delete_orphan_docs(s, r) : 0;
}

int delete_rows(DB_STREAM* s, const std::u16string& table, const std::u16string& condition, int32_t* rows) {
  vyr::odbc::CliCursor* c = db_stream_statement(s, kStmtMain);
  if (!c) return QO_OUT_OF_MEMORY;
  int rc = c->prepare(s->common.instance, s, u"DELETE FROM " + table + u" WHERE " + condition, kCursorPrimary);
  if (rc == 0) rc = c->executeCount(rows);
  return rc;
}

// The schema-edit delete of a versioned table: its deletes-table rows, its adds table and
// the table itself, all under the condition.
int S_delete_where_all_states(DB_STREAM* s, const DB_REGINFO& r, const std::u16string& table, const std::u16string& condition) {
  DB_INSTANCE* inst = s->common.instance;
  std::u16string db = vyr::core::wstr(r.database_name);
  if (db.empty()) db = db_current_database_name(inst);
  const std::u16string prefix = db_bracket_identifier(db) + u"." + db_bracket_identifier(vyr::core::wstr(r.owner)) + u".";
  const std::u16string adds = prefix + db_bracket_identifier(u"a" + vyr::common::db_decimal(r.registration_id));
  const std::u16string deletes = prefix + db_bracket_identifier(u"d" + vyr::common::db_decimal(r.registration_id));
  const std::u16string rowid = db_edit_column_name(r.rowid_column);
  int32_t rows = 0, earlier = 0;
  int rc = delete_rows(s, deletes,
                       u"VYR_DELETES_ROW_ID IN ( SELECT " + rowid + u" FROM " + table + u" WHERE " + condition +
                           u" UNION SELECT " + rowid + u" FROM " + adds + u" WHERE " + condition + u")",
                       &rows);
  earlier += rows;
  const QO_LAYER* layer = nullptr;
  if (rc == 0) rc = registered_layer(s, r, &layer);
  if (rc == 0 && db_edit_layer_native(layer) && (layer->layer_mask & kLayerMaskCadData) &&
      !(layer->layer_mask & DB_HAS_GEOM_COL_MASK)) {
    rc = delete_rows(s, prefix + db_bracket_identifier(u"VYR_GEOMETRY" + vyr::common::db_decimal(layer->layer_id)),
                     u"GEOMETRY_ID IN ( SELECT " + rowid + u" FROM " + table + u" WHERE " + condition +
                         u" UNION SELECT " + rowid + u" FROM " + adds + u" WHERE " + condition + u")",
                     &rows);
    earlier += rows;
  }
  if (rc == 0) rc = delete_rows(s, adds, condition, &rows), earlier += rows;
  if (rc == 0) rc = delete_rows(s, table, condition, &rows);
  if (rc != 0) return rc;
  return rows > 0 || earlier > 0 ? 0 : QO_NO_ROWS_DELETED;
}

// The rows of an already checked condition of `table`.
int S_delete_where(DB_STREAM* s, const std::u16string& table, const DB_REGINFO* reg, const std::u16string& condition) {
  int32_t rows = 0;
  int rc = 0;
  if (reg && s->schema_edit_mode == 1 && (reg->object_flags & DB_REG_MULTIVERSION))
    return S_delete_where_all_states(s, *reg, table, condition);
  if (reg && db_edit_archives_in_place(*reg)) rc = close_archived_rows(s, table, condition, &rows);
  else rc = delete_rows(s, table, condition, &rows);
  if (rc != 0) return rc;
  if (rows <= 0) return QO_NO_ROWS_DELETED;
  if (!reg) return 0;
  return S_delete_dependents(s, *reg);
}

}  // namespace

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_stream_delete_row(DB_STREAM* s, const DB_REGINFO* reg, int64_t row_id) {
  if (!s || !s->common.instance || !reg) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  if (!reg->rowid_column[0]) return QO_NO_VYR_ROWID_COLUMN;
  const std::u16string table = db_edit_registered_name(s->common.instance, *reg);
  const std::u16string condition = db_edit_column_name(reg->rowid_column) + u" = " + vyr::common::db_decimal(row_id);
  const bool archive = db_edit_archives_in_place(*reg);
  // The row's documents, read before it goes.
  std::vector<int32_t> documents;
  if (!archive && reg->registration_id > 0 && (reg->object_flags & DB_REG_XML)) {
    bool found = false;
    if (int rc = db_xml_fetch_ids(s, *reg, reg->rowid_column, row_id, &documents, &found)) return rc;
  } else {
    db_xml_stream_free(s);
  }
  int32_t rows = 0;
  int rc = archive ? close_archived_rows(s, table, condition, &rows, reg, row_id)
                   : delete_rows(s, table, condition, &rows);
  if (rc != 0) return rc;
  if (rows <= 0) return QO_ROW_NOEXIST;
  if ((rc = S_delete_dependents(s, *reg, false)) != 0) return rc;
  return S_delete_row_docs(s, *reg, documents);
}

int DB_stream_delete_where(DB_STREAM* s, const VYRWCHAR* table, const VYRWCHAR* where) {
  if (!s || !s->common.instance || !table) return QO_INVALID_POINTER;
  TableNameParts parts;
  std::u16string name, condition;
  if (int rc = db_edit_table_name(s, table, &parts, &name)) return rc;
  if (int rc = db_edit_condition(where, &condition)) return rc;
  DB_REGINFO reg{};
  const bool registered = db_edit_registration(s->common.instance, table, &reg);
  return S_delete_where(s, name, registered ? &reg : nullptr, condition);
}

int DB_stream_delete_by_ids(DB_STREAM* s, const DB_REGINFO* reg, const int64_t* ids, int32_t count) {
  if (!s || !s->common.instance) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  if (count <= 0) return 0;
  if (!ids) return QO_INVALID_POINTER;
  std::u16string table, column;
  const DB_REGINFO* r = nullptr;
  if (s->noreg_dml_mode) {
    std::u16string db = vyr::core::wstr(s->table_database);
    if (db.empty()) db = db_current_database_name(s->common.instance);
    table = db_bracket_identifier(db) + u"." + db_bracket_identifier(vyr::core::wstr(s->table_owner)) + u"." +
            db_bracket_identifier(vyr::core::wstr(s->table_name));
    column = db_edit_column_name(s->noreg_key_column);
  } else {
    if (!reg) return QO_INVALID_POINTER;
    if (!reg->rowid_column[0]) return QO_NO_VYR_ROWID_COLUMN;
    table = db_edit_registered_name(s->common.instance, *reg);
    column = db_edit_column_name(reg->rowid_column);
    r = reg;
  }
  return vyr::common::db_delete_by_id_conditions(
      vyr::common::db_id_in_conditions(column, ids, size_t(count), kIdsPerBatch),
      [&](const std::u16string& condition) { return S_delete_where(s, table, r, condition); });
}

int DB_stream_init_delete_table(DB_STREAM* s, const VYRWCHAR* table, const VYRWCHAR* where) {
  if (!s || !s->common.instance || !table) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  MssEditState* e = db_stream_edit_state(s);
  if (!e) return QO_OUT_OF_MEMORY;
  TableNameParts parts;
  if (int rc = db_edit_table_name(s, table, &parts, &e->target)) return rc;
  std::u16string t;
  if (int rc = vyr::common::db_sql_edit_where(where, &t)) return rc;
  e->delete_where = t.empty() ? std::u16string() : u"(" + t + u")";
  e->delete_prepared = false;
  e->delete_state.reset();
  vyr::core::wcopy(s->table_database, MSS_NAME_LEN, parts.database);
  vyr::core::wcopy(s->table_owner, MSS_NAME_LEN, parts.owner);
  vyr::core::wcopy(s->table_name, 161, parts.table);
  return 0;
}

int DB_stream_execute_delete_table(DB_STREAM* s, const DB_REGINFO* reg) {
  if (!s || !s->common.instance) return QO_INVALID_POINTER;
  MssEditState* e = s->edit;
  if (!e || e->target.empty()) return QO_NOT_SET_UP;
  vyr::odbc::CliCursor* c = db_stream_statement(s, kStmtMain);
  if (!c) return QO_OUT_OF_MEMORY;
  if (!e->delete_prepared) {
    std::u16string sql = u"DELETE FROM " + e->target;
    if (!e->delete_where.empty()) sql += u" WHERE " + e->delete_where;
    std::vector<int32_t> pairs;
    db_edit_stream_param_pairs(s, &pairs);
    int rc = pairs.empty() ? c->prepare(s->common.instance, s, sql, kCursorPrimary)
                           : c->prepareParamsKind(s->common.instance, s, sql, int16_t(pairs.size() / 2), pairs.data(),
                                                  false, kCursorPrimary);
    if (rc != 0) return rc;
    // A registered layer's CAD rows that lose their row go after each execution.
    e->delete_cad_prepared = false;
    if (reg && reg->registration_id > 0) {
      vyr::odbc::CliCursor* cad = db_stream_statement(s, kStmtCadDelete);
      if (!cad) return QO_OUT_OF_MEMORY;
      if ((rc = S_delete_orphan_cad_rows(s, *reg, nullptr, cad, false, &e->delete_cad_prepared))) return rc;
    }
    e->delete_prepared = true;
  }
  if (s->parameter_count > 0) {
    if (int rc = db_stream_set_parameter_values(s, c, 1)) return rc;
  }
  int32_t rows = 0;
  if (int rc = c->executeCount(&rows)) return rc;
  if (rows <= 0) return QO_NO_ROWS_DELETED;
  if (e->delete_cad_prepared)
    if (int rc = run_cad_delete(db_stream_statement(s, kStmtCadDelete))) return rc;
  if (!reg || reg->registration_id <= 0) return 0;
  if (int rc = S_delete_orphan_rasters(s, *reg)) return rc;
  return S_delete_orphan_docs(s, *reg);
}

}  // extern "C"
