#include "stream/pg_stream_sql.h"
#include "connection/pg_db_stream.h"
#include "stream/pg_spatial_search.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "statement/pg_cursor.h"
#include "statement/pg_session.h"
#include "stream/pg_stream_query.h"
#include "connection/pg_text.h"
#include "statement/pg_trace.h"
#include "statement/pg_trans.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/common/state.h"
#include "vyr/shape/feature.h"

namespace vyr::pg {
namespace {

int keep_sql_text(PgStreamRecord& r, const std::u16string& text) {
  std::free(r.sql_text);
  r.sql_text = static_cast<VYRWCHAR*>(std::malloc((text.size() + 1) * sizeof(VYRWCHAR)));
  if (!r.sql_text) return QO_OUT_OF_MEMORY;
  std::memcpy(r.sql_text, text.c_str(), (text.size() + 1) * sizeof(VYRWCHAR));
  return 0;
}

bool xerr_names_state(const DB_XERR& x, const char16_t* state) {
  return std::u16string(x.text).find(state) != std::u16string::npos;
}

// A statement the server refuses inside a transaction block (VACUUM, CREATE DATABASE...)
// runs on its own: the open default transaction ends, the text runs, a new one begins.
// Never inside the caller's user transaction, whose work END would commit.
int run_outside_transaction(DB_STREAM* stream) {
  DB_INSTANCE* inst = stream->common.instance;
  PgStreamRecord& r = stream->rec;
  int rc = db_trans_commit_end(inst);
  if (rc == 0) rc = db_execute_direct_primary(inst, r.sql_text, 1, 2);
  if (rc != 0) DB_stream_set_xerr(stream, &inst->common.xerr);
  r.rows_affected = inst->rows_affected;
  int trc = DB_trans_def_start(inst);
  return rc != 0 ? rc : trc;
}

}  // namespace

// Statements without result columns run now; a query runs at its first fetch, its
// hidden columns placed and its rowset sized here.
int db_execute_sql(DB_STREAM* stream) {
  DB_INSTANCE* inst = stream->common.instance;
  PgStreamRecord& r = stream->rec;
  r.rows_affected = 0;
  r.row_count = 0;
  int rc = 0;
  if (r.returns_rows && !r.prepare_deferred) return db_stream_execute_select(stream);
  if (r.param_count > 0 && !r.prepare_deferred && (rc = db_stream_bind_query_parameters(stream)) != 0) return rc;
  if (r.prepare_deferred) {
    // Texts the DBMS would not prepare (several statements in one) run as sent.
    rc = r.stmt->executeImmediate(inst, stream, r.sql_text);
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    r.rows_affected = r.stmt->getRowsAffected();
  } else if (!r.returns_rows) {
    int32_t rows = 0;
    r.stmt->rearm();
    rc = r.stmt->executeEx(&rows);
    r.rows_affected = rows;
  } else {
    return 0;
  }
  if (rc != 0 && r.sql_text && !inst->user_trans && xerr_names_state(stream->common.xerr, u"25001"))
    rc = run_outside_transaction(stream);
  if (rc != 0) {
    log_print(inst, 0, "db_execute_sql Execute Error (%d).\n", stream->common.xerr.dbms_code);
    return rc;
  }
  inst->rows_affected = int32_t(r.rows_affected);
  return 0;
}

int64_t db_stream_rows_affected(const DB_STREAM* stream) { return stream ? stream->rec.rows_affected : 0; }

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

int DB_stream_prepare_sql(DB_STREAM* stream, const VYRWCHAR* sql, int32_t) {
  if (!stream || !sql) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  if (!inst) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  PgStreamRecord& r = stream->rec;
  r.executed = r.prepare_deferred = r.returns_rows = 0;
  r.rows_affected = 0;
  // A refused text leaves nothing to execute, not the stream's previous statement.
  std::free(r.sql_text);
  r.sql_text = nullptr;
  db_stream_query_free(stream);  // a layer query's state does not carry over

  std::u16string text(sql);
  if (r.param_count > 0) {
    // Typed markers, bound in their order at execution.
    if (!r.param_defs) return QO_INVALID_POINTER;
    int prc = db_stream_prepare_caller_params(stream, text.c_str());
    if (prc != 0) return prc;
    if ((prc = keep_sql_text(r, text)) != 0) return prc;
    int16_t n = 0;
    prc = r.stmt->getColumnDefs(&n, nullptr, nullptr, nullptr);
    if (prc == QO_NOTHING_TO_DESCRIBE) return 0;
    if (prc == 0) r.returns_rows = n > 0;
    return prc;
  }
  // Only the whole statement is a trace command: switching on runs "SELECT 1" instead,
  // switching off is refused.
  int rc = db_stream_session_trace_command(inst, text);
  if (rc != 0) return rc;

  if (!r.stmt) {
    r.stmt = new (std::nothrow) DBCursor();
    if (!r.stmt) return QO_OUT_OF_MEMORY;
  }
  r.stmt->reset();
  r.stmt->enableSavepoint();
  r.stmt->setServerCursor(inst->open.system_tables ? 0 : 1);
  rc = r.stmt->prepare(inst, stream, text.c_str());
  if (rc == QO_SQL_SYNTAX_ERROR) {
    // A syntax error at prepare: the text is run directly at execution.
    r.prepare_deferred = 1;
    return keep_sql_text(r, text);
  }
  if (rc != 0) return rc;
  if ((rc = keep_sql_text(r, text)) != 0) return rc;
  int16_t count = 0;
  rc = r.stmt->getColumnDefs(&count, nullptr, nullptr, nullptr);
  if (rc == QO_NOTHING_TO_DESCRIBE) return 0;
  if (rc == 0) r.returns_rows = count > 0;
  return rc;
}

int DB_stream_execute_query(DB_STREAM* stream, int32_t log_descriptor, int32_t rebuild_allowed,
                            const DB_STATE_SELECT* state_select, void** values) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  PgStreamRecord& r = stream->rec;
  PgStreamQuery* sq = db_stream_query_get(stream, false);
  (void)rebuild_allowed;
  QO_LAYER* layer = stream->common.layer;
  if (layer && layer->layer_id == -1) {
    if (layer->coordref) layer->coordref->srid = -1;
    if (sq && sq->shape_columns > 1) return QO_MULTIPLE_SPATIAL_COLUMNS;
  }
  int rc = 0;
  if (log_descriptor > 0 && (!sq || !sq->layer_query)) {
    // SQL text: the rows are logged by a column its select list holds.
    if (!sq && r.stmt && !r.prepare_deferred && (rc = DB_stream_describe_sql(stream, nullptr, nullptr, nullptr, nullptr, nullptr)) != 0)
      return rc;
    sq = db_stream_query_get(stream, false);
    // A statement without a select list has no rows to log.
    if (!sq || sq->reported == 0) return QO_OPERATION_NOT_AVAILABLE;
  }
  if (state_select && (rc = db_stream_follow_state(stream, state_select)) != 0) return rc;
  if (sq && sq->executed_once && (rc = db_stream_execute_reset(stream, log_descriptor)) != 0) return rc;
  if (log_descriptor > 0) {
    if ((rc = db_stream_attach_log(stream, log_descriptor)) != 0) return rc;
    if (sq->layer_query && sq->defs.empty() && !sq->cache_deferred) {
      int16_t n = 0;
      if ((rc = DB_stream_describe_sql(stream, nullptr, &n, nullptr, nullptr, nullptr)) != 0) return rc;
    }
    bool rebuilt = false;
    if ((rc = db_stream_add_log_id_column(stream, &rebuilt)) != 0) return rc;
  }
  if (stream->common.spatial_filters || r.prefilter_active) {
    if (sq && sq->q.keyset.active) return QO_KEYSET_WITH_SPATIAL_FILTER;
    if ((rc = S_adjust_query_for_search(stream)) != 0) return rc;
  }
  if (!r.sql_text) return QO_INVALID_PARAM_VALUE;
  if (sq && sq->cache_deferred) {
    // A cached description deferred the prepare: prepared now, without a savepoint. With
    // that description held and no text of the caller's that the parse could refuse (a
    // refusal is answered here, not by the first fetch), it goes with the execution.
    const bool with_execution = !sq->defs.empty() && !db_query_has_caller_text(sq->q);
    if ((rc = db_stream_prepare_query(stream, r.sql_text, false, with_execution)) != 0) {
      r.executed = 1;
      return rc;
    }
    sq->cache_deferred = false;
  }
  if (!r.stmt) return QO_INVALID_PARAM_VALUE;
  if (sq && sq->shape_pos >= 0 && values && sq->shape_pos < sq->reported) {
    // The caller's buffer at the shape position is the stream's shape record.
    r.shape = static_cast<COMPRESSED_FEATURE*>(values[sq->shape_pos]);
    r.shape_owned = 0;
  }
  rc = db_execute_sql(stream);
  r.executed = 1;
  return rc;
}

}  // extern "C"
