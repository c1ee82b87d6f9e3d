// Deletes through a stream on Informix: rows of a table by a where text or by their ids,
// and the current rows of a table archived in place closed at the archive time instead.
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <vector>
#include <new>
#include <string>

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_errors.h"
#include "connection/ifx_instance.h"
#include "stream/ifx_delete.h"
#include "stream/ifx_stream_values.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/base_edits.h"
#include "vyr/common/id_in_lists.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/reginfo.h"
#include "xml/ifx_xml_tables.h"

namespace vyr::informix {

namespace {

constexpr size_t kIdsPerList = 150;

// The archive's key refused a second closed version of a row.
bool db_archive_close_conflict(const vyr::common::CursorError& e) {
  return e.native == -268 && e.message.find(u"kwx_ct2_") != std::u16string::npos;
}

// One statement run on a statement of its own, its markers taking `values` in the text's
// order (-66 for one without a value, nothing run); *rows the rows it touched.
int run_once(DB_STREAM* s, const QueryText& text, std::vector<MarkerValue> values, SQLLEN* rows,
             vyr::common::CursorError* failure = nullptr) {
  *rows = 0;
  DB_INSTANCE* inst = s->common.instance;
  vyr::odbc::CliCursor c;
  SQLRETURN r = c.allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r)) r = c.prepareStatementText(text.text());
  if (!SQL_SUCCEEDED(r)) return db_stream_statement_failure(s, c, StreamPhase::kPrepare, failure);
  MarkerValues bound;
  bound.user = std::move(values);
  if (int rc = db_bind_query_markers(&c, text.markers(), &bound))
    return rc == QO_DB_IO_ERROR ? db_stream_statement_failure(s, c, StreamPhase::kBind, failure) : rc;
  r = c.executeBound();
  if (r == SQL_NO_DATA) return 0;
  if (!SQL_SUCCEEDED(r)) return db_stream_statement_failure(s, c, StreamPhase::kExecute, failure);
  if (!SQL_SUCCEEDED(c.affectedRows(rows))) *rows = 0;
  return 0;
}

// The current rows of an archived table removed, where closing them collides with a
// closed version the archive keeps already: -1 when none matched.
int db_stream_delete_current_where(DB_STREAM* s, const std::u16string& table, const std::u16string& condition,
                                   const std::vector<MarkerValue>& params) {
  SQLLEN rows = 0;
  QueryText text;
  text += u"DELETE FROM " + table + u" WHERE ( ";
  if (int rc = text.fragment(condition)) return rc;
  text += u" ) AND KWX_TO_DATE = " + std::u16string(kArchiveCurrentTo) + u" ";
  if (int rc = run_once(s, text, params, &rows)) return rc == QO_DB_IO_ERROR ? rc : QO_DB_IO_ERROR;
  return rows > 0 ? 0 : -1;
}

// The rows of `table` matching `condition` (its markers taking `params`) deleted, or
// closed when the table is archived in place; 0 also when none matched (*rows: how many
// did).
int delete_rows(DB_STREAM* s, const std::u16string& table, const DB_REGINFO* reg, const std::u16string& condition,
                const std::vector<MarkerValue>& params, SQLLEN* rows) {
  *rows = 0;
  QueryText text;
  if (!reg || !db_archives_in_place(*reg)) {
    text += u"DELETE FROM " + table + u" WHERE ";
    if (int rc = text.fragment(condition)) return rc;
    return run_once(s, text, params, rows);
  }
  SQL_TIMESTAMP_STRUCT at{};
  if (int rc = db_stream_archive_moment(s, &at)) return rc;
  // The caller's condition stands in parentheses: it cannot reach past the current rows.
  text += u"UPDATE " + table + u" SET KWX_TO_DATE = ";
  text.marker(MarkerKind::kUserValue, 0);
  text += u" WHERE KWX_TO_DATE = " + std::u16string(kArchiveCurrentTo) + u" AND ( ";
  if (int rc = text.fragment(condition)) return rc;
  text += u" )";
  std::vector<MarkerValue> values = {db_marker_timestamp(at)};
  values.insert(values.end(), params.begin(), params.end());
  vyr::common::CursorError failure;
  const int rc = run_once(s, text, std::move(values), rows, &failure);
  if (rc != 0 && db_archive_close_conflict(failure)) {
    const int fallback = db_stream_delete_current_where(s, table, condition, params);
    if (fallback == 0) *rows = 1;
    return fallback;
  }
  return rc;
}

// The stream's parameter values, as a delete's condition takes them.
int stream_params(DB_STREAM* s, std::vector<MarkerValue>* out) {
  return db_parameter_marker_values(s->parameter_count, s->parameter_types,
                                    static_cast<const DB_PARAM_VALUE*>(s->parameter_values), false, out);
}

// A registered table's name as statements write it.
std::u16string registered_name(const DB_REGINFO& r) {
  std::u16string name = vyr::core::wstr(r.owner) + u"." + vyr::core::wstr(r.table_name);
  if (r.database_name[0]) name = vyr::core::wstr(r.database_name) + u":" + name;
  return name;
}

// A versioned table's rows go through its state, but for a registration that moves its
// edits to the base table.
bool versioned_refused(const DB_STREAM* s, const DB_REGINFO& r) {
  return r.object_flags & kRegVersioned & ~vyr::cli::db_base_edit_allowed(s, r);
}

// After rows of a registered table went (`rc` the delete's answer): its documents that
// no row refers to any more, their failure the stream's. A table archived in place keeps
// its closed rows, and their documents with them.
int documents_after(DB_STREAM* s, const DB_REGINFO* reg, int rc) {
  if (rc != 0 || !reg || !(reg->object_flags & DB_REG_XML) || reg->registration_id <= 0 || db_archives_in_place(*reg))
    return rc;
  DB_INSTANCE* inst = s->common.instance;
  rc = db_xml_delete_orphan_docs(inst, *reg);
  if (rc != 0 && s->common.xerr.code == 0) s->common.xerr = inst->common.xerr;
  return rc;
}

}  // namespace

int db_stream_delete_where(DB_STREAM* s, const VYRWCHAR* table, const VYRWCHAR* where) {
  vyr_xerr_clear(&s->common.xerr);
  const std::u16string name = vyr::core::wstr(table);
  if (name.empty() || !db_plain_name(name, u".:")) return QO_INVALID_LAYER_NAME;
  std::u16string condition;
  if (int rc = vyr::common::db_sql_edit_where(where, &condition)) return rc;
  if (condition.empty()) condition = u"1 = 1";
  DB_REGINFO reg{};
  const bool registered = db_registration_by_name(s->common.instance, name, &reg);
  // A versioned table's rows go through its state.
  if (registered && versioned_refused(s, reg)) return QO_FUNCTION_NOT_SUPPORTED;
  std::vector<MarkerValue> params;
  if (int rc = stream_params(s, &params)) return rc;
  SQLLEN rows = 0;
  return documents_after(s, registered ? &reg : nullptr,
                         delete_rows(s, name, registered ? &reg : nullptr, condition, params, &rows));
}

int db_stream_delete_by_ids(DB_STREAM* s, const DB_REGINFO* reg, const int64_t* ids, int32_t count) {
  vyr_xerr_clear(&s->common.xerr);
  if (count <= 0) return 0;
  if (!ids) return QO_INVALID_POINTER;
  // A table without registration: the rows its no-registration mode's key names.
  const bool noreg = s->noreg_dml_mode && s->noreg_key_column[0];
  if (!noreg && !reg->rowid_column[0]) return QO_NO_VYR_ROWID_COLUMN;
  if (!noreg && versioned_refused(s, *reg)) return QO_FUNCTION_NOT_SUPPORTED;
  std::u16string column, table;
  if (noreg) {
    column = vyr::core::wstr(s->noreg_key_column);
    table = vyr::core::wstr(s->table_name);
    if (s->table_owner[0]) table = vyr::core::wstr(s->table_owner) + u"." + table;
    if (s->table_database[0]) table = vyr::core::wstr(s->table_database) + u":" + table;
  } else {
    column = vyr::core::wstr(reg->rowid_column);
    table = registered_name(*reg);
  }
  if (!db_plain_name(column) || !db_plain_name(table, u".:")) return QO_INVALID_NAME;
  const int rc = vyr::common::db_delete_by_id_conditions(
      vyr::common::db_id_in_conditions(column, ids, size_t(count), kIdsPerList),
      [&](const std::u16string& condition) {
        SQLLEN rows = 0;
        return delete_rows(s, table, noreg ? nullptr : reg, condition, {}, &rows);
      });
  return documents_after(s, noreg ? nullptr : reg, rc);
}

int db_stream_delete_row(DB_STREAM* s, const DB_REGINFO* reg, int64_t row_id) {
  vyr_xerr_clear(&s->common.xerr);
  if (!reg->rowid_column[0]) return QO_NO_VYR_ROWID_COLUMN;
  if (versioned_refused(s, *reg)) return QO_FUNCTION_NOT_SUPPORTED;
  const std::u16string column = vyr::core::wstr(reg->rowid_column);
  const std::u16string table = registered_name(*reg);
  if (!db_plain_name(column) || !db_plain_name(table, u".:")) return QO_INVALID_NAME;
  SQLLEN rows = 0;
  const std::u16string condition = column + u" = " + vyr::core::widen(std::to_string(row_id));
  if (int rc = delete_rows(s, table, reg, condition, {}, &rows)) return rc;
  return rows > 0 ? documents_after(s, reg, 0) : QO_ROW_NOEXIST;
}

int db_stream_init_delete(DB_STREAM* s, const VYRWCHAR* table, const VYRWCHAR* where) {
  vyr_xerr_clear(&s->common.xerr);
  auto d = std::make_unique<DeleteState>();
  d->table = vyr::core::wstr(table);
  if (d->table.empty() || !db_plain_name(d->table, u".:")) return QO_INVALID_LAYER_NAME;
  if (int rc = vyr::common::db_sql_edit_where(where, &d->where)) return rc;
  delete s->delete_state;
  s->delete_state = d.release();
  return 0;
}

int db_stream_execute_delete(DB_STREAM* s, const DB_REGINFO* given) {
  vyr_xerr_clear(&s->common.xerr);
  const DeleteState* d = s->delete_state;
  if (!d) return QO_NOT_SET_UP;
  DB_REGINFO reg{};
  const bool registered = given && given->registration_id > 0 ? (reg = *given, true)
                                                              : db_registration_by_name(s->common.instance, d->table, &reg);
  // A versioned table's rows go through its state.
  if (registered && versioned_refused(s, reg)) return QO_FUNCTION_NOT_SUPPORTED;
  std::vector<MarkerValue> params;
  if (int rc = stream_params(s, &params)) return rc;
  SQLLEN rows = 0;
  return documents_after(
      s, registered ? &reg : nullptr,
      delete_rows(s, d->table, registered ? &reg : nullptr, d->where.empty() ? u"1 = 1" : d->where, params, &rows));
}

}  // namespace vyr::informix

extern "C" {

int DB_stream_delete_where(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* where) {
  if (!stream || !stream->common.instance || !table) return QO_INVALID_POINTER;
  try {
    return vyr::informix::db_stream_delete_where(stream, table, where);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_delete_row(DB_STREAM* stream, const DB_REGINFO* registration, int64_t row_id) {
  if (!stream || !stream->common.instance || !registration) return QO_INVALID_POINTER;
  try {
    return vyr::informix::db_stream_delete_row(stream, registration, row_id);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_init_delete_table(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* where) {
  if (!stream || !stream->common.instance || !table) return QO_INVALID_POINTER;
  try {
    return vyr::informix::db_stream_init_delete(stream, table, where);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_execute_delete_table(DB_STREAM* stream, const DB_REGINFO* registration) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  try {
    return vyr::informix::db_stream_execute_delete(stream, registration);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_stream_delete_by_ids(DB_STREAM* stream, const DB_REGINFO* registration, const int64_t* row_ids, int32_t count) {
  if (!stream || !stream->common.instance || !registration) return QO_INVALID_POINTER;
  try {
    return vyr::informix::db_stream_delete_by_ids(stream, registration, row_ids, count);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
