// Deletes through a stream on DB2: one row by its row id, the rows a condition picks,
// a list of row ids in IN lists of 150, and a delete a stream sets up and runs, also in
// a version's state (the shared state delete, stream/db2_state_edits.h). Archived
// tables' history is kept by its own steps, which come later: such tables are refused
// here, so that no row goes without what belongs to it; so are the plain deletes of
// versioned tables, whose rows change in states. The documents of a table's XML columns
// and the rasters of its raster column that no row refers to any more go after its rows.
#include <memory>
#include <new>
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "connection/db2_errors.h"
#include "stream/db2_delete_stream.h"
#include "vyr/cli/stream/base_edits.h"
#include "stream/db2_noreg_delete.h"
#include "stream/db2_delete_docs.h"
#include "stream/db2_edit_values.h"
#include "stream/db2_state_edits.h"
#include "stream/db2_stream_parts.h"
#include "stream/db2_stream_rasters.h"
#include "stream/db2_stream_xml.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/cli/connection/sqlstate_names.h"
#include "vyr/cli/versioning/state_deletes.h"
#include "vyr/common/id_in_lists.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

namespace {

using U = std::u16string;

constexpr size_t kDeleteIdsPerList = 150;

struct Db2DeleteState {
  U target;
  U where;  // "" for none
  // The delete in a state: its read prepared once and run again.
  std::unique_ptr<vyr::cli::StateDeleteContext> in_state;
};

Db2DeleteState* delete_state(DB_STREAM* s) { return static_cast<Db2DeleteState*>(s->parts[size_t(Db2StreamPart::kDelete)]); }

void release_delete(DB_STREAM* s, int32_t, int32_t) {
  delete delete_state(s);
  s->parts[size_t(Db2StreamPart::kDelete)] = nullptr;
}

const Db2StreamPartRegistration kDeleteRelease(Db2StreamPart::kDelete, release_delete);

Db2OrphanDocsDelete orphan_docs = nullptr;
Db2ArchivedDelete archived_delete = nullptr;

// A table archived in place, whose rows the archive code closes.
bool archived(const DB_REGINFO& r) {
  return archived_delete && (r.object_flags & DB_REG_ARCHIVING) &&
         !(r.object_flags & (DB_REG_MULTIVERSION | DB_REG_RASTER | DB_REG_XML));
}

// Tables whose rows take more with them than this delete removes.
bool kept_elsewhere(const DB_STREAM* s, const DB_REGINFO& r) {
  if ((r.object_flags & DB_REG_XML) && !orphan_docs) return true;
  return r.object_flags & (DB_REG_MULTIVERSION | DB_REG_ARCHIVING) & ~vyr::cli::db_base_edit_allowed(s, r);
}

// After rows of a registered table went (`rc` the delete's answer): its documents that
// no row refers to any more, their failure the stream's.
int documents_after(DB_STREAM* s, const DB_REGINFO* reg, int rc) {
  if (rc != 0 || !reg || !(reg->object_flags & DB_REG_XML) || reg->registration_id <= 0) return rc;
  DB_INSTANCE* inst = s->common.instance;
  rc = orphan_docs(inst, *reg, false);
  if (rc != 0 && s->common.xerr.code == 0) s->common.xerr = inst->common.xerr;
  return rc;
}

int target_of(DB_INSTANCE* inst, const VYRWCHAR* table, U* out) {
  TableName t;
  if (!table || !table[0]) return QO_INVALID_LAYER_NAME;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), vyr::core::wstr(inst->current_user), false, &t))
    return rc;
  if (t.table.empty() || t.owner.empty()) return QO_INVALID_LAYER_NAME;
  *out = t.owner + u"." + t.table;
  return 0;
}

// "DELETE FROM <target> WHERE <condition>" on a statement of its own, its one marker
// taking `row_id` when given: -1002 when no row went; a failure's diagnostics are the stream's extended error (42S02 and 42704 -37,
// syntax -42, else -51).
int run_delete(DB_STREAM* s, const U& target, const U& condition, const int64_t* row_id = nullptr) {
  DB_INSTANCE* inst = s->common.instance;
  // The stream's own parameters belong to its queries; a condition with markers has none.
  if (vyr::common::db_sql_count_markers(condition) != (row_id ? 1 : 0)) return QO_FUNCTION_NOT_SUPPORTED;
  const U sql = condition.empty() ? u"DELETE FROM " + target + u" " : u"DELETE FROM " + target + u" WHERE " + condition;
  vyr::odbc::CliCursor st;
  SQLRETURN r = st.allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r)) r = st.prepareStatementText(sql);
  int64_t id = row_id ? *row_id : 0;
  SQLLEN id_indicator = sizeof id;
  if (SQL_SUCCEEDED(r) && row_id) r = st.bindParameterTo(1, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &id, sizeof id, &id_indicator);
  if (SQL_SUCCEEDED(r)) r = st.executeBound();
  if (r == SQL_NO_DATA) return QO_NO_ROWS_DELETED;
  if (!SQL_SUCCEEDED(r)) {
    DB_CLI_ERROR record{};
    db_cli_get_diag_record(&record, inst, st.statement(), r);
    db_cli_set_stream_xerr(s, record);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_stream_execute_delete_table Execute Error (%d).\n", int(r));
    const std::string state = vyr::core::narrow(record.sqlstate);
    if (state == "42S02" || state == "42704") return QO_TABLE_NOEXIST;
    if (vyr::cli::db_sqlstate_is(state.c_str(), "37000") || state == "42601") return QO_SQL_SYNTAX_ERROR;
    return QO_DB_IO_ERROR;
  }
  SQLLEN rows = 0;
  if (!SQL_SUCCEEDED(st.affectedRows(&rows))) rows = 0;
  return rows > 0 ? 0 : QO_NO_ROWS_DELETED;
}

// A registered table's row-id column and name as the deletes write them.
int registered_target(DB_INSTANCE* inst, const DB_STREAM* s, const DB_REGINFO& reg, U* table, U* column) {
  if (!reg.rowid_column[0]) return QO_NO_VYR_ROWID_COLUMN;
  if (kept_elsewhere(s, reg) && !archived(reg)) return QO_FUNCTION_NOT_SUPPORTED;
  *column = db_delimited_identifier(vyr::core::wstr(reg.rowid_column));
  if (column->empty()) return QO_INVALID_NAME;
  const U name = vyr::core::wstr(reg.owner) + u"." + vyr::core::wstr(reg.table_name);
  return target_of(inst, name.c_str(), table);
}

int delete_where(DB_STREAM* s, const VYRWCHAR* table, const VYRWCHAR* where) {
  DB_INSTANCE* inst = s->common.instance;
  vyr_xerr_clear(&s->common.xerr);
  U target, condition;
  if (int rc = target_of(inst, table, &target)) return rc;
  if (int rc = vyr::common::db_sql_edit_where(where, &condition)) return rc;
  DB_REGINFO reg;
  const bool registered = db_edit_registration(inst, nullptr, target, &reg);
  if (registered && archived(reg)) return archived_delete(s, reg, target, condition.empty() ? U(u"1 = 1") : u"(" + condition + u")", nullptr);
  if (registered && kept_elsewhere(s, reg)) return QO_FUNCTION_NOT_SUPPORTED;
  const int rc = run_delete(s, target, condition.empty() ? U(u"1 = 1") : u"(" + condition + u")");
  return db_stream_rasters_after_delete(s, registered ? &reg : nullptr,
                                        documents_after(s, registered ? &reg : nullptr, rc));
}

int delete_by_ids(DB_STREAM* s, const DB_REGINFO* reg, const int64_t* ids, int32_t count) {
  DB_INSTANCE* inst = s->common.instance;
  vyr_xerr_clear(&s->common.xerr);
  if (count <= 0) return 0;
  if (!ids || !reg) return QO_INVALID_POINTER;
  U target, column;
  if (int rc = s->noreg_dml_mode ? db_noreg_delete_target(s, &target, &column)
                                 : registered_target(inst, s, *reg, &target, &column))
    return rc;
  const int rc = vyr::common::db_delete_by_id_conditions(
      vyr::common::db_id_in_conditions(column, ids, size_t(count), kDeleteIdsPerList),
      [&](const U& condition) {
        return archived(*reg) ? archived_delete(s, *reg, target, condition, nullptr) : run_delete(s, target, condition);
      });
  return db_stream_rasters_after_delete(s, reg, documents_after(s, reg, rc));
}

int delete_row(DB_STREAM* s, const DB_REGINFO* reg, int64_t row_id) {
  DB_INSTANCE* inst = s->common.instance;
  vyr_xerr_clear(&s->common.xerr);
  if (!reg) return QO_INVALID_POINTER;
  U target, column;
  if (int rc = registered_target(inst, s, *reg, &target, &column)) return rc;
  const int rc = archived(*reg) ? archived_delete(s, *reg, target, column, &row_id)
                                 : run_delete(s, target, column + u" = ?", &row_id);
  return rc == QO_NO_ROWS_DELETED ? QO_ROW_NOEXIST
                                  : db_stream_rasters_after_delete(s, reg, documents_after(s, reg, rc));
}

int init_delete(DB_STREAM* s, const VYRWCHAR* table, const VYRWCHAR* where) {
  vyr_xerr_clear(&s->common.xerr);
  auto d = std::make_unique<Db2DeleteState>();
  if (int rc = target_of(s->common.instance, table, &d->target)) return rc;
  if (int rc = vyr::common::db_sql_edit_where(where, &d->where)) return rc;
  release_delete(s, 0, 0);
  s->parts[size_t(Db2StreamPart::kDelete)] = d.release();
  return 0;
}

int execute_delete(DB_STREAM* s, const DB_REGINFO* given) {
  vyr_xerr_clear(&s->common.xerr);
  const Db2DeleteState* d = delete_state(s);
  if (!d) return QO_NOT_SET_UP;
  DB_REGINFO reg{};
  const bool registered = db_edit_registration(s->common.instance, given, d->target, &reg);
  if (registered && archived(reg)) return archived_delete(s, reg, d->target, d->where.empty() ? U(u"1 = 1") : u"(" + d->where + u")", nullptr);
  if (registered && kept_elsewhere(s, reg)) return QO_FUNCTION_NOT_SUPPORTED;
  const int rc = run_delete(s, d->target, d->where.empty() ? U() : u"(" + d->where + u")");
  return db_stream_rasters_after_delete(s, registered ? &reg : nullptr,
                                        documents_after(s, registered ? &reg : nullptr, rc));
}

int execute_delete_state(DB_STREAM* s, const DB_REGINFO* r, const DB_STATE_SELECT* ss) {
  vyr_xerr_clear(&s->common.xerr);
  if (!r || !ss) return QO_INVALID_POINTER;
  Db2DeleteState* d = delete_state(s);
  if (!d) return QO_NOT_SET_UP;
  if (int rc = db_state_delete_refused(*r)) return rc;
  if (int rc = db_state_edit_params_fit(s, d->where)) return rc;
  if (!d->in_state) d->in_state = std::make_unique<vyr::cli::StateDeleteContext>();
  return vyr::cli::state_delete_execute(db_state_edit_policy(), s, *d->in_state, *r,
                                        d->where.empty() ? U() : u"(" + d->where + u")", ss);
}

}  // namespace

int db_delete_stream_condition(DB_STREAM* s, U* condition) {
  const Db2DeleteState* d = delete_state(s);
  if (!d) return QO_NOT_SET_UP;
  *condition = d->where;
  return 0;
}
void db_delete_orphan_docs_hook_set(Db2OrphanDocsDelete hook) { orphan_docs = hook; }
void db_delete_archived_hook_set(Db2ArchivedDelete hook) { archived_delete = hook; }

}  // namespace vyr::db2

extern "C" {

int DB_stream_delete_where(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* where) {
  return vyr::db2::db_edit_guarded(stream, [&] { return vyr::db2::delete_where(stream, table, where); });
}

int DB_stream_delete_row(DB_STREAM* stream, const DB_REGINFO* registration, int64_t row_id) {
  return vyr::db2::db_edit_guarded(stream, [&] { return vyr::db2::delete_row(stream, registration, row_id); });
}

int DB_stream_delete_by_ids(DB_STREAM* stream, const DB_REGINFO* registration, const int64_t* row_ids, int32_t count) {
  return vyr::db2::db_edit_guarded(stream, [&] { return vyr::db2::delete_by_ids(stream, registration, row_ids, count); });
}

int DB_stream_init_delete_table(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* where) {
  return vyr::db2::db_edit_guarded(stream, [&] { return vyr::db2::init_delete(stream, table, where); });
}

int DB_stream_execute_delete_table(DB_STREAM* stream, const DB_REGINFO* registration) {
  return vyr::db2::db_edit_guarded(stream, [&] { return vyr::db2::execute_delete(stream, registration); });
}

int DB_stream_execute_delete_state(DB_STREAM* stream, const DB_REGINFO* registration, const DB_STATE_SELECT* state) {
  return vyr::db2::db_edit_guarded(stream,
                                   [&] { return vyr::db2::execute_delete_state(stream, registration, state); });
}

}  // extern "C"
