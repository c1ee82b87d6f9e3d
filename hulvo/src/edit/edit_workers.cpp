// Workers of the stream edits: insert set-up and buffered rows, updates by row id,
// deletes by id, id list and where clause. Every failure after the write transaction
// started rolls it back (the back-end leaves a user transaction to the user), and an
// automatic area lock is held only while one row or one statement is applied.
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vyr/backend/admin_entries.h>
#include <vyr/backend/layers.h>
#include <vyr/backend/locks.h>
#include <vyr/backend/registry.h>
#include <vyr/backend/state_rows.h>
#include <vyr/backend/statistics.h>
#include <vyr/backend/stream_edit.h>
#include <vyr/backend/stream_insert.h>
#include <vyr/backend/tables.h>
#include <vyr/backend/describe.h>
#include <vyr/chan/channel.h>
#include <vyr/chan/stream_buffer.h>
#include <vyr/common/layer_cache.h>
#include <vyr/core/bitmap.h>
#include <vyr/errors.h>
#include <vyr/layer_record.h>
#include <vyr/shape/coordref.h>
#include <vyr/shape/errors.h>
#include <vyr/sm_locks.h>

#include "edit/raster_insert.h"
#include "edit/raster_update.h"
#include "edit/svr_edit.h"
#include "query/svr_query.h"
#include "registry/svr_registry.h"
#include "version/svr_version.h"

// The statement parameters of a prepared update or delete; the back-end keeps the two
// arrays, which stay the stream's until it is closed.
extern "C" VYR_EXPORT void DB_stream_set_parameter_info(DB_STREAM* stream, int16_t count, DB_INPUT_DESC* defs,
                                                        void* values);

namespace {

constexpr int32_t kEflagNoAutolock = 0x20000 | 0x100000;
constexpr int32_t kRowLockBatch = 150;
constexpr int32_t kMetadataUnique = 0x10;

SVR_HANDLE* server(SVR_STREAM* s) { return s->server; }

void rollback(SVR_STREAM* s) { DB_trans_updt_rollback(s->server->instance); }

void count_written(SVR_STREAM* s) {
  SVR_HANDLE* h = s->server;
  if (!h->pinfo) return;
  h->pinfo->wcount++;
  if (h->sm_handle) SM_pinfo_update(h->sm_handle, h->pinfo);
}

bool registered(const SVR_STREAM* s) { return s->registration.registration_id > 0; }
bool versioned(const SVR_STREAM* s) { return registered(s) && (s->registration.object_flags & DB_REG_MULTIVERSION); }

// The registration's flag and permission refusals shared by every edit.
int32_t registration_edit_check(SVR_STREAM* s, int32_t needed) {
  const DB_REGINFO& r = s->registration;
  if (r.object_flags & DB_REG_VIEW) return QO_EDITS_REFUSED;
  if (r.permissions != -1 && (r.permissions & needed) != needed) return QO_NO_PERMISSIONS;
  if (id_list_required(s->server, &r, 0x400)) return QO_EDIT_NEEDS_ID_LIST;
  return 0;
}

bool schema_edit(const SVR_STREAM* s) { return s->query && s->query->schema_edit_mode; }

// The state an edit of a multiversioned table writes into. The stream's state is
// refreshed first (a stream that follows DEFAULT moves with it) under an automatic state
// lock, then checked: there must be one, not state 0, open and the user's (any, for the
// administrator); else -187, -395 or -25, and no row changes. Updates and deletes
// (`edit`) of a table whose edits move to the base table go there without a state
// (`st` stays zeroed), and into a closed state of the user's too. A failure releases the stream's state locks.
int32_t edit_state_prepare(SVR_STREAM* s, bool edit, DB_STATE_INFO* st) {
  std::memset(st, 0, sizeof *st);
  int32_t rc = stream_state_refresh(s);
  if (rc == 0 && edit && (s->registration.object_flags & DB_REG_EDITS_TO_BASE) && (!s->state_set || s->state_id == 0)) {
    stream_state_unlock(s);
    return 0;
  }
  if (rc == 0) rc = stream_state_check(s, edit, st);
  std::free(st->lineage_list);  // only the id and the lineage name are used
  st->lineage_list = nullptr;
  if (rc != 0) {
    std::memset(st, 0, sizeof *st);
    stream_state_unlock(s);
  }
  return rc;
}

// The first shape column's layer lets the server take an automatic area lock.
const QO_LAYER* autolock_layer(SVR_STREAM* s) {
  SVR_EDIT* e = s->edit;
  if (!e || !e->layers) return nullptr;
  for (int16_t i = 0; i < e->column_count; ++i)
    if (e->defs[i].type == DB_CT_SHAPE) return e->layers[i] && !(e->layers[i]->eflags & kEflagNoAutolock) ? e->layers[i] : nullptr;
  return nullptr;
}

// An automatic area lock held for the duration of one row or statement.
struct AreaLock {
  SVR_HANDLE* h;
  int32_t layer_id = 0;
  explicit AreaLock(SVR_HANDLE* server) : h(server) {}
  int32_t take(int32_t layer, const int64_t env[4]) {
    if (!envelope_lockable(layer, env) || !h->sm_handle) return 0;
    SM_AREA a{env[0], env[1], env[2], env[3]};
    int32_t rc = SM_autolock_add(h->sm_handle, layer, &a);
    if (rc == 0) layer_id = layer;
    return rc;
  }
  void release() {
    if (layer_id == 0) return;
    int32_t rc = SM_autolock_delete(h->sm_handle, layer_id);
    (void)rc;  // -48: the lock went with the shared state's clean-up
    layer_id = 0;
  }
  ~AreaLock() { release(); }
};

void envelope_grow(int64_t env[4], const COMPRESSED_FEATURE* f) {
  if (!f || f->numofpts <= 0) return;
  if (f->minx < env[0]) env[0] = f->minx;
  if (f->miny < env[1]) env[1] = f->miny;
  if (f->maxx > env[2]) env[2] = f->maxx;
  if (f->maxy > env[3]) env[3] = f->maxy;
}

void envelope_empty(int64_t env[4]) {
  env[0] = env[1] = INT64_MAX;
  env[2] = env[3] = INT64_MIN;
}

// The envelope of the shapes of the current row.
int32_t row_shape_envelope(SVR_STREAM* s, int64_t env[4]) {
  SVR_EDIT* e = s->edit;
  envelope_empty(env);
  for (int16_t i = 0; i < e->column_count; ++i)
    if (e->defs[i].type == DB_CT_SHAPE && e->indicators[i] == DB_IND_VALUE)
      envelope_grow(env, static_cast<const COMPRESSED_FEATURE*>(e->exec[i]));
  return 0;
}

// A plain layer (not multiversioned, no row locks) under LAYERAUTOLOCKING.
bool plain_layer_autolock(SVR_STREAM* s) {
  const DB_REGINFO& r = s->registration;
  return registered(s) && (r.object_flags & DB_REG_LAYER) && !(r.object_flags & (DB_REG_MULTIVERSION | DB_REG_ROW_LOCKING)) &&
         s->server->layerautolocking;
}

// The layer of the stream's table for the delete paths (no shape columns set up).
int32_t table_layer(SVR_STREAM* s, const QO_LAYER** out) {
  *out = nullptr;
  QO_LAYER* layer = nullptr;
  int32_t rc = DB_layer_get_info_by_table_name(s->server->instance, s->db_stream, s->registration.table_name, nullptr,
                                               nullptr, &layer);
  if (rc != 0) return rc;
  if (layer && !(layer->eflags & kEflagNoAutolock)) *out = layer;
  return 0;
}

int64_t row_id_of(SVR_STREAM* s) {
  SVR_EDIT* e = s->edit;
  int16_t last = int16_t(e->column_count - 1);
  const void* v = e->exec[last];
  if (!v) return 0;
  return e->defs[last].type == DB_CT_INT64 ? *static_cast<const int64_t*>(v) : *static_cast<const int32_t*>(v);
}

int32_t names_table_keep(SVR_EDIT* e, const VYRWCHAR* table) {
  size_t n = 0;
  while (table[n]) ++n;
  auto* t = static_cast<VYRWCHAR*>(std::malloc((n + 1) * sizeof(VYRWCHAR)));
  if (!t) return QO_OUT_OF_MEMORY;
  std::memcpy(t, table, (n + 1) * sizeof(VYRWCHAR));
  std::free(e->table);
  e->table = t;
  return 0;
}

// Inserts one row of a buffer; `buffering` lets the back-end gather it. Under
// LAYERAUTOLOCKING the row's area is locked automatically while the row goes in, as for
// an unbuffered row, so another user's area lock refuses it.
int32_t insert_buffered_row(SVR_STREAM* s, int32_t buffering) {
  SVR_EDIT* e = s->edit;
  AreaLock lock(s->server);
  int32_t rc = 0;
  if (!e->noreg && autolock_applies(s)) {
    int64_t env[4];
    row_shape_envelope(s, env);
    rc = lock.take(autolock_layer(s)->layer_id, env);
  }
  if (rc == 0) rc = DB_stream_execute_insert_table(s->db_stream, e->indicators, e->exec, buffering, s->auto_log_id);
  free_large_values(s);
  if (rc == 0 && !e->noreg) rc = mark_table_modified(s);
  if (rc != 0) {
    xerr_from_stream(s, rc);
    rollback(s);
    return mem_code(rc);
  }
  count_written(s);
  return 0;
}

// Updates one row by the id it carries as its last value; nothing commits. The area it
// locks stays locked as long as `lock` lives.
int32_t update_row_write(SVR_STREAM* s, AreaLock& lock) {
  SVR_HANDLE* h = server(s);
  SVR_EDIT* e = s->edit;
  VYRWCHAR column[DB_REGINFO_NAME_LEN] = {};
  int32_t rc = 0;
  // Request 64 named its row at set-up; the other forms send it as the last value.
  int64_t id = e->kind == EDIT_UPDATE_ROW && e->row_id > 0 ? e->row_id : row_id_of(s);
  if (!e->noreg) {
    rc = DB_registered_table_get_row_query_column(h->instance, &s->registration, column);
    if (rc == 0 && (s->registration.object_flags & DB_REG_ROW_LOCKING)) {
      int32_t conflicts = 0;
      rc = DB_row_lock_conflict_by_ids(s->db_stream, 1, &id, &conflicts);
    }
    if (rc == 0 && plain_layer_autolock(s) && autolock_layer(s)) {
      // The stored shape's envelope comes in layer units; the back-end turns it into the
      // lock's system units and widens it by the new shape. Empty until a stored shape
      // is found, so a row without one locks only its new shape.
      double old[4] = {DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};
      int32_t layer_id = 0;
      const int64_t* idp = &id;
      rc = DB_envelope_get_rows_update(s->db_stream, 0, old, 0, &idp, column, &layer_id);
      int64_t env[4];
      envelope_empty(env);
      if (rc == 0) rc = DB_envelope_readjust(s->db_stream, e->indicators, e->exec, old, env);
      if (rc == 0) rc = lock.take(layer_id, env);
    }
  }
  if (rc == 0 && e->state_id != 0) {
    DB_STATE_SELECT state;
    std::memset(&state, 0, sizeof state);
    state.state_id = e->state_id;
    state.lineage_name = e->lineage_name;
    rc = DB_stream_execute_update_state(s->db_stream, &s->registration, &state, e->indicators, e->exec,
                                        s->auto_log_id);
    if (rc == 0) rc = mark_table_modified(s);
  } else if (rc == 0) {
    rc = DB_stream_execute_update_row(s->db_stream, e->indicators, e->exec, s->registration.rowid_column[0] ? 1 : 0,
                                      column[0] ? column : nullptr, s->auto_log_id);
  }
  free_large_values(s);
  if (rc != 0) {
    xerr_from_stream(s, rc);
    rollback(s);
    return mem_code(rc);
  }
  return 0;
}

// The row counted, then the automatic commit when it is due.
int32_t update_row_commit(SVR_STREAM* s) {
  count_written(s);
  int32_t rc = DB_trans_auto_commit_control(server(s)->instance);
  if (rc != 0) xerr_from_stream(s, rc);
  return rc;
}

int32_t update_row_apply(SVR_STREAM* s) {
  AreaLock lock(server(s));
  int32_t rc = update_row_write(s, lock);
  return rc != 0 ? rc : update_row_commit(s);
}

// The registration of the stream's table; not registered leaves registration id 0.
int32_t registration_read(SVR_STREAM* s, const VYRWCHAR* table, bool plain_when_missing) {
  std::memset(&s->registration, 0, sizeof s->registration);
  int32_t rc = registration_get_by_name(server(s)->reg_cache, table, &s->registration);
  if (rc == QO_TABLE_NOREGISTERED && plain_when_missing) {
    std::memset(&s->registration, 0, sizeof s->registration);
    return 0;
  }
  return rc;
}

}  // namespace

bool autolock_applies(SVR_STREAM* s) { return plain_layer_autolock(s) && autolock_layer(s); }

// ---- inserts ----

// The column set-up of a table without registration.
int32_t stream_noreg_columns_setup(SVR_STREAM* s, const VYRWCHAR* table, int16_t count, VYRWCHAR** names) {
  return stream_columns_setup(s, table, count, names, false, false);
}

int32_t stream_insert_init(SVR_STREAM* s, const VYRWCHAR* table, int16_t count, VYRWCHAR** names,
                           bool rowid_appended) {
  SVR_HANDLE* h = server(s);
  int64_t state_id = 0;
  if (s->registration.registration_id != 0) {
    if (int32_t rc = registration_edit_check(s, QO_PRIV_INSERT)) return rc;
    if (versioned(s) && !schema_edit(s)) {
      DB_STATE_INFO st;
      if (int32_t rc = edit_state_prepare(s, false, &st)) return rc;
      state_id = st.state_id;
    }
  }
  int32_t rc = DB_trans_defwr_start(h->instance);
  if (rc == 0)
    rc = DB_stream_init_insert_table(s->db_stream, table, s->registration.registration_id != 0 ? &s->registration : nullptr,
                                     state_id, count, names, nullptr);
  if (rc == 0)
    rc = stream_columns_setup(s, table, count, names, s->registration.registration_id != 0, rowid_appended);
  if (rc == 0 && (s->registration.object_flags & DB_REG_RASTER)) rc = raster_insert_column_set(s, table);
  if (rc != 0) {
    if (rc != QO_CORE_OUT_OF_MEMORY && rc != QO_OUT_OF_MEMORY) xerr_from_stream(s, rc);
    if (state_id != 0) stream_state_unlock(s);
    return mem_code(rc);
  }
  SVR_EDIT* e = s->edit;
  e->kind = EDIT_INSERT;
  s->op_kind = EDIT_INSERT;
  return names_table_keep(e, table);
}

int32_t stream_insert_noreg_init(SVR_STREAM* s, const VYRWCHAR* table, int16_t count, VYRWCHAR** names) {
  SVR_HANDLE* h = server(s);
  int32_t rc = DB_trans_defwr_start(h->instance);
  if (rc == 0) rc = DB_stream_init_insert_noreg_table(s->db_stream, table, count, names);
  if (rc == 0) rc = stream_noreg_columns_setup(s, table, count, names);
  if (rc != 0) {
    if (rc != QO_CORE_OUT_OF_MEMORY && rc != QO_OUT_OF_MEMORY) xerr_from_stream(s, rc);
    return mem_code(rc);
  }
  SVR_EDIT* e = s->edit;
  e->kind = EDIT_INSERT;
  e->noreg = 1;
  s->op_kind = EDIT_INSERT;
  return names_table_keep(e, table);
}

// The extended error names the row that failed ("row 3 of the buffer"), so that a client
// that sent hundreds of rows can find it: in the message when nothing else filled it,
// else beside the DBMS's message.
void xerr_name_row(SVR_STREAM* s, int32_t rc, const std::string& row) {
  if (s->xerr.code == 0) s->xerr.code = rc;
  const char* meaning = vyr_error_text(rc);
  const std::string said = row + (meaning ? std::string(": ") + meaning : std::string());
  const std::u16string wide(said.begin(), said.end());
  if (s->xerr.message[0] == 0) svr_wcopy(s->xerr.message, wide.c_str(), DB_XERR_MSG_LEN);
  else if (s->xerr.text[0] == 0) svr_wcopy(s->xerr.text, wide.c_str(), DB_XERR_TEXT_LEN);
}

// The row of an out-of-band buffer (one too large for any buffer) follows on the
// channel: the rows buffered before it are written first, then the row, at once. A
// failure is kept in the stream as a buffered row's is.
int32_t insert_out_of_band_row(SVR_STREAM* s) {
  int32_t failed = DB_stream_flush_buffered_inserts(s->db_stream);
  if (failed != 0) xerr_from_stream(s, failed);
  int32_t rc = read_row_out_of_band(s);
  if (rc == QO_NET_FAILURE) {
    s->xerr.code = QO_NET_FAILURE;
    return rc;
  }
  if (failed == 0 && rc != 0) {
    free_large_values(s);
    failed = rc;
  }
  if (failed == 0) failed = insert_buffered_row(s, 1);
  else free_large_values(s);
  if (failed == 0 && (failed = DB_stream_flush_buffered_inserts(s->db_stream)) != 0) {
    xerr_from_stream(s, failed);
    rollback(s);
  }
  if (failed != 0) {
    xerr_name_row(s, failed, "the out-of-band row");
    s->insert_failure_untold = 1;
  }
  return 0;
}

int32_t stream_insert_buffer(SVR_STREAM* s, int32_t final) {
  SVR_HANDLE* h = server(s);
  SVR_EDIT* e = s->edit;
  if (s->xerr.code != 0) {
    if (CH_write_long(h->channel, s->xerr.code) != 0) return QO_NET_FAILURE;
    s->insert_failure_untold = 0;
    return 0;
  }
  int32_t rc = DB_stream_init_array_insert(s->db_stream, e->column_count, e->defs, 1);
  if (CH_write_long(h->channel, mem_code(rc)) != 0) {
    s->xerr.code = QO_NET_FAILURE;
    return QO_NET_FAILURE;
  }
  if (rc != 0) {
    xerr_from_stream(s, mem_code(rc));
    return mem_code(rc);
  }
  SB_BUFFER* sb = s->stream_buffer->sb;
  SB_reset(sb);
  if (SB_receive_buffer(h->channel, sb) != 0) {
    s->xerr.code = QO_NET_FAILURE;
    return QO_NET_FAILURE;
  }
  stream_buffer_account(s);
  if (SB_is_out_of_band(sb)) return insert_out_of_band_row(s);
  SB_ROW row{e->column_count, e->defs, e->sb_values, e->sb_lengths, e->indicators};
  int32_t failed = 0;
  int64_t position = 0;
  while (failed == 0) {
    rc = buffer_row_take(s, &row);
    if (rc == QO_NO_MORE_ROWS) break;
    ++position;
    // Rows with long values are gathered too: the back-end keeps its own copy of them.
    if (rc == 0) rc = insert_buffered_row(s, 1);
    else free_large_values(s);
    if (rc != 0) {
      failed = rc;
      // A row refused for itself is named by its place. A DBMS failure can come back with
      // a later row than the refused one (the back-end sends the rows it gathered
      // together): the DBMS's own words say which.
      if (rc != QO_DB_IO_ERROR) xerr_name_row(s, rc, "row " + std::to_string(position) + " of the buffer");
      s->insert_failure_untold = 1;
      drain_buffer_rows(s, &row);
      break;
    }
  }
  if (final && failed == 0 && (rc = DB_stream_flush_buffered_inserts(s->db_stream)) != 0) {
    xerr_from_stream(s, rc);
    rollback(s);
    return rc;
  }
  return 0;
}

// One row of an unbuffered stream, under an automatic area lock of its shape when one
// applies.
int32_t insert_one_row(SVR_STREAM* s) {
  SVR_HANDLE* h = server(s);
  SVR_EDIT* e = s->edit;
  int32_t rc = DB_stream_init_array_insert(s->db_stream, e->column_count, e->defs, 0);
  if (rc != 0) {
    free_large_values(s);
    if (rc != QO_CORE_OUT_OF_MEMORY) s->xerr.code = rc;
    return mem_code(rc);
  }
  AreaLock lock(h);
  if (autolock_applies(s)) {
    int64_t env[4];
    row_shape_envelope(s, env);
    if ((rc = lock.take(autolock_layer(s)->layer_id, env)) != 0) {
      free_large_values(s);
      rollback(s);
      return rc;
    }
  }
  rc = DB_stream_execute_insert_table(s->db_stream, e->indicators, e->exec, 0, s->auto_log_id);
  free_large_values(s);
  if (rc == 0 && !e->noreg) rc = mark_table_modified(s);
  if (rc != 0) {
    if (s->xerr.code == 0) xerr_from_stream(s, rc);
    rollback(s);
    return mem_code(rc);
  }
  count_written(s);
  if ((rc = DB_trans_auto_commit_control(h->instance)) != 0) xerr_from_stream(s, rc);
  return rc;
}

int32_t stream_insert_row(SVR_STREAM* s) {
  int32_t rc = read_row_out_of_band(s);
  if (rc != 0) return rc;
  // The row's raster value goes in first; the row then refers to its raster.
  svrRasterOperation* raster = nullptr;
  if ((rc = raster_insert_begin(s, &raster)) != 0) {
    raster_insert_fail(raster);
    free_large_values(s);
    rollback(s);
    return rc;
  }
  rc = insert_one_row(s);
  if (rc != 0) raster_insert_fail(raster);
  else raster_insert_done(raster);
  return rc;
}

int32_t stream_set_buffering(SVR_STREAM* s, int32_t flag) {
  s->buffered_insert = flag;
  return 0;
}

int32_t stream_flush(SVR_STREAM* s) {
  SVR_EDIT* e = s->edit;
  int32_t rc = 0;
  if (e && e->kind == EDIT_UPDATE_ROW) rc = stream_update_buffer(s);
  else if (e && e->kind == EDIT_INSERT) rc = stream_insert_buffer(s, 1);
  if (rc == QO_NET_FAILURE) return rc;
  s->insert_failure_untold = 0;  // the flush's answer tells it
  if (rc == 0) return s->xerr.code;
  if (s->xerr.code == 0) xerr_from_stream(s, rc);
  if (!e || !e->edit_init_done) rollback(s);
  return rc;
}

// ---- updates by where clause ----

int32_t stream_update_init(SVR_STREAM* s, const VYRWCHAR* table, int16_t count, VYRWCHAR** names,
                           const VYRWCHAR* where) {
  SVR_HANDLE* h = server(s);
  VYRWCHAR* wrapped = nullptr;
  int32_t rc = client_where_wrap(where, &wrapped);
  if (rc != 0) return rc;
  if ((rc = DB_trans_defwr_start(h->instance)) != 0) {
    std::free(wrapped);
    xerr_from_stream(s, rc);
    return rc;
  }
  if ((rc = registration_read(s, table, true)) == 0 && registered(s)) rc = registration_edit_check(s, QO_PRIV_UPDATE);
  DB_STATE_INFO st;
  std::memset(&st, 0, sizeof st);
  if (rc == 0 && versioned(s)) rc = edit_state_prepare(s, true, &st);
  if (rc == 0 && st.state_id != 0) {
    // The rows change in the stream's state: new versions are rows of the state's tables.
    if (s->registration.permissions != -1 && !(s->registration.permissions & QO_PRIV_INSERT))
      rc = QO_NO_PERMISSIONS;
    if (rc == 0) rc = stream_columns_setup(s, table, count, names, true, false);
    // The back-end takes the raster column as one (its values are raster values).
    if (rc == 0 && (s->registration.object_flags & DB_REG_RASTER)) rc = raster_insert_column_set(s, table);
    if (rc == 0) rc = DB_stream_update_state_init(s->db_stream, &s->registration, count, s->edit->defs, wrapped);
    // The state set-up gave the stream the table's layer: the shape columns are described
    // again with it (their flags and coordinate references go to the client).
    if (rc == 0) rc = stream_columns_setup(s, table, count, names, true, false);
    if (rc == 0 && (s->registration.object_flags & DB_REG_RASTER)) rc = raster_insert_column_set(s, table);
    std::free(wrapped);
    if (rc != 0) {
      if (rc != QO_CORE_OUT_OF_MEMORY && rc != QO_OUT_OF_MEMORY && rc != QO_NO_PERMISSIONS) xerr_from_stream(s, rc);
      stream_state_unlock(s);
      return mem_code(rc);
    }
    SVR_EDIT* e = s->edit;
    e->kind = EDIT_UPDATE_WHERE;
    e->first_execute_done = 0;
    e->state_id = st.state_id;
    e->lineage_name = st.lineage_name;
    edit_params_free(e);
    DB_stream_set_parameter_info(s->db_stream, 0, nullptr, nullptr);
    s->op_kind = 2;
    return names_table_keep(e, table);
  }
  if (rc == 0 && registered(s)) rc = DB_row_lock_set_reginfo(s->db_stream, &s->registration);
  if (rc != 0) {
    std::free(wrapped);
    return rc;
  }
  // The back-end takes the where clause and frees it.
  rc = DB_stream_init_update_table(s->db_stream, registered(s) ? &s->registration : nullptr, table, count, names,
                                   wrapped);
  if (rc == 0) rc = stream_columns_setup(s, table, count, names, registered(s), false);
  if (rc == 0 && registered(s) && (s->registration.object_flags & DB_REG_RASTER)) rc = raster_insert_column_set(s, table);
  if (rc != 0) {
    if (rc != QO_CORE_OUT_OF_MEMORY && rc != QO_OUT_OF_MEMORY) xerr_from_stream(s, rc);
    return mem_code(rc);
  }
  SVR_EDIT* e = s->edit;
  if ((rc = DB_stream_init_update_buffer(s->db_stream, e->column_count, e->defs)) != 0) {
    s->xerr.code = mem_code(rc);
    return mem_code(rc);
  }
  e->kind = EDIT_UPDATE_WHERE;
  e->first_execute_done = 0;
  e->state_id = e->lineage_name = 0;
  edit_params_free(e);
  DB_stream_set_parameter_info(s->db_stream, 0, nullptr, nullptr);  // none until the first execute
  s->op_kind = 2;
  return names_table_keep(e, table);
}

// ---- updates by row id ----

namespace {

// The versioned forms of requests 64, 65 and 204: the row changes in the stream's state,
// which writes a new version of it and records the old one as deleted, hence the insert
// and delete privileges. Request 64 names its row now; the others take each row's id as
// its last value (request 204 in the order of its id list).
int32_t set_row_state_work(SVR_STREAM* s, const DB_STATE_INFO& st, const VYRWCHAR* table, int64_t row_id,
                           int16_t count, VYRWCHAR** names, bool by_id, const int64_t* ids, int64_t id_count,
                           bool ordered) {
  int32_t rc = 0;
  constexpr int32_t kWrites = QO_PRIV_INSERT | QO_PRIV_DELETE;
  if (s->registration.permissions != -1 && (s->registration.permissions & kWrites) != kWrites) return QO_NO_PERMISSIONS;
  if (ordered && (id_count < 0 || id_count > INT32_MAX)) return QO_OUT_OF_MEMORY;
  if (by_id) svr_wcopy(names[count - 1], s->registration.rowid_column, DB_REGINFO_NAME_LEN);
  if ((rc = stream_columns_setup(s, table, count, names, true, by_id)) != 0) {
    rollback(s);
    return rc;
  }
  SVR_EDIT* e = s->edit;
  DB_STATE_SELECT sel;
  std::memset(&sel, 0, sizeof sel);
  sel.state_id = st.state_id;
  sel.lineage_name = st.lineage_name;
  if (!by_id)
    rc = DB_stream_set_row_state_init(s->db_stream, &s->registration, e->column_count, e->defs, row_id);
  else if (ordered)
    rc = DB_stream_update_ordered_state_init(s->db_stream, &s->registration, ids, int32_t(id_count), e->column_count,
                                             e->defs, &sel);
  else
    rc = DB_stream_update_row_state_init(s->db_stream, &s->registration, e->column_count, e->defs);
  if (rc == 0 && by_id) rc = DB_row_lock_init(s->db_stream, &s->registration, 1, 2, kRowLockBatch, 0);
  if (rc != 0) {
    if (rc != QO_CORE_OUT_OF_MEMORY) xerr_from_stream(s, rc);
    rollback(s);
    return mem_code(rc);
  }
  // The state set-up gave the stream the table's layer: the shape columns are described
  // again with it (their flags and coordinate references go to the client).
  if ((rc = stream_columns_setup(s, table, count, names, true, by_id)) != 0) {
    rollback(s);
    return rc;
  }
  e = s->edit;
  e->kind = EDIT_UPDATE_ROW;
  e->row_id = row_id;
  e->state_id = st.state_id;
  e->lineage_name = st.lineage_name;
  e->first_execute_done = 0;
  s->op_kind = 2;
  return names_table_keep(e, table);
}

// A failure of the versioned set-up releases the state locks it took.
int32_t set_row_state_init(SVR_STREAM* s, const DB_STATE_INFO& st, const VYRWCHAR* table, int64_t row_id,
                           int16_t count, VYRWCHAR** names, bool by_id, const int64_t* ids, int64_t id_count,
                           bool ordered) {
  int32_t rc = set_row_state_work(s, st, table, row_id, count, names, by_id, ids, id_count, ordered);
  if (rc != 0) stream_state_unlock(s);
  return rc;
}

// Shared by requests 64, 65 and 204 on a registered table.
int32_t set_row_common(SVR_STREAM* s, const VYRWCHAR* table, int64_t row_id, int16_t count, VYRWCHAR** names,
                       bool by_id, const int64_t* ids = nullptr, int64_t id_count = 0, bool ordered = false) {
  SVR_HANDLE* h = server(s);
  int32_t rc = DB_trans_defwr_start(h->instance);
  if (rc != 0) {
    xerr_from_stream(s, rc);
    return rc;
  }
  if ((rc = registration_read(s, table, false)) != 0) return rc;
  if ((rc = registration_edit_check(s, QO_PRIV_UPDATE | QO_PRIV_SELECT)) != 0) return rc;
  if (versioned(s)) {
    DB_STATE_INFO st;
    if ((rc = edit_state_prepare(s, true, &st)) != 0) return rc;
    if (st.state_id != 0) return set_row_state_init(s, st, table, row_id, count, names, by_id, ids, id_count, ordered);
  }
  rc = DB_stream_init_set_row(s->db_stream, &s->registration, by_id ? -1 : row_id, count, names, nullptr);
  if (rc != 0) {
    if (rc != QO_CORE_OUT_OF_MEMORY) xerr_from_stream(s, rc);
    rollback(s);
    return mem_code(rc);
  }
  if ((rc = stream_columns_setup(s, table, count, names, true, by_id)) != 0) {
    rollback(s);
    return rc;
  }
  if ((s->registration.object_flags & DB_REG_RASTER) && (rc = raster_insert_column_set(s, table)) != 0) {
    xerr_from_stream(s, rc);
    rollback(s);
    return rc;
  }
  SVR_EDIT* e = s->edit;
  if ((rc = DB_stream_init_update_buffer(s->db_stream, e->column_count, e->defs)) != 0) {
    s->xerr.code = mem_code(rc);
    return mem_code(rc);
  }
  e->kind = EDIT_UPDATE_ROW;
  e->row_id = row_id;
  e->state_id = e->lineage_name = 0;
  s->op_kind = 2;
  return names_table_keep(e, table);
}

}  // namespace

int32_t stream_set_row_init(SVR_STREAM* s, const VYRWCHAR* table, int64_t row_id, int16_t count, VYRWCHAR** names) {
  return set_row_common(s, table, row_id, count, names, false);
}

int32_t stream_set_row_by_id_init(SVR_STREAM* s, const VYRWCHAR* table, int16_t count, VYRWCHAR** names) {
  return set_row_common(s, table, -1, count, names, true);
}

int32_t stream_set_rows_by_ids_init(SVR_STREAM* s, const VYRWCHAR* table, const int64_t* ids, int64_t id_count,
                                    int16_t count, VYRWCHAR** names) {
  // The ids order a versioned update only; other tables take the ids sent with each row.
  return set_row_common(s, table, -1, count, names, true, ids, id_count, true);
}

int32_t noreg_dml_check(SVR_STREAM* s, const VYRWCHAR* table, VYRWCHAR* key_out) {
  SVR_HANDLE* h = server(s);
  DB_REGINFO r;
  int32_t rc = registration_get_by_name(h->reg_cache, table, &r);
  if (rc == 0) return h->registry_present ? 0 : QO_UNSUPPORTED;
  if (rc != QO_TABLE_NOREGISTERED && rc != QO_TABLE_NOEXIST) return rc;
  VYRWCHAR user[SVR_USER_LEN] = {};
  DB_instance_get_current_user(h->instance, user);
  DB_TABLE_METADATA md;
  std::memset(&md, 0, sizeof md);
  rc = DB_table_get_dbms_metadata(h->instance, user, table, kMetadataUnique, &md);
  VYRWCHAR key[DB_METADATA_NAME_LEN] = {};
  if (rc == 0) {
    for (int32_t i = 0; i < md.column_count && !key[0]; ++i)
      if (md.columns[i].unique) svr_wcopy(key, md.columns[i].name, DB_METADATA_NAME_LEN);
    if (!key[0] && md.pk_column_count > 0) svr_wcopy(key, md.pk_columns[0], DB_METADATA_NAME_LEN);
  }
  for (int32_t i = 0; md.columns && i < md.column_count; ++i) std::free(md.columns[i].default_text);
  std::free(md.columns);
  std::free(md.pk_columns);
  if (rc != 0) return rc;
  if (!key[0]) return QO_NO_AUTOINCREMENT;
  if (key_out) svr_wcopy(key_out, key, DB_REGINFO_NAME_LEN);
  std::memset(&s->registration, 0, sizeof s->registration);
  s->registration.registration_id = -1;
  if ((rc = DB_stream_set_noreg_dml_mode(s->db_stream, table, key, 1)) != 0) return rc;
  SVR_EDIT* e = edit_of(s);
  if (!e) return QO_OUT_OF_MEMORY;
  e->noreg = 1;
  return 1;
}

int32_t stream_set_noreg_row_init(SVR_STREAM* s, const VYRWCHAR* table, int16_t count, VYRWCHAR** names) {
  SVR_HANDLE* h = server(s);
  int32_t rc = DB_trans_defwr_start(h->instance);
  if (rc == 0) rc = DB_stream_init_set_noreg_row(s->db_stream, table, count, names);
  if (rc == 0) rc = stream_columns_setup(s, table, count, names, false, false);
  SVR_EDIT* e = s->edit;
  if (rc == 0 && (rc = DB_stream_init_update_buffer(s->db_stream, e->column_count, e->defs)) != 0)
    s->xerr.code = mem_code(rc);
  if (rc != 0) {
    if (s->xerr.code == 0) xerr_from_stream(s, rc);
    rollback(s);
    return mem_code(rc);
  }
  e->kind = EDIT_UPDATE_ROW;
  s->op_kind = 2;
  return names_table_keep(e, table);
}

int32_t stream_update_buffer(SVR_STREAM* s) {
  SVR_HANDLE* h = server(s);
  SVR_EDIT* e = s->edit;
  if (CH_write_long(h->channel, s->xerr.code) != 0) return QO_NET_FAILURE;
  if (s->xerr.code != 0) return 0;
  SB_BUFFER* sb = s->stream_buffer->sb;
  SB_reset(sb);
  if (SB_receive_buffer(h->channel, sb) != 0) {
    s->xerr.code = QO_NET_FAILURE;
    return QO_NET_FAILURE;
  }
  stream_buffer_account(s);
  SB_ROW row{e->column_count, e->defs, e->sb_values, e->sb_lengths, e->indicators};
  int32_t rc = 0;
  if (!e->noreg && (rc = DB_row_lock_init(s->db_stream, &s->registration, 1, 2, kRowLockBatch, 0)) != 0) {
    xerr_from_stream(s, rc);
    rollback(s);
    drain_buffer_rows(s, &row);
    return rc;
  }
  for (;;) {
    rc = buffer_row_take(s, &row);
    if (rc == QO_NO_MORE_ROWS) return 0;
    if (rc == 0) rc = update_row_apply(s);
    if (rc != 0) {
      free_large_values(s);
      if (s->xerr.code == 0) s->xerr.code = rc;
      drain_buffer_rows(s, &row);
      return 0;
    }
  }
}

int32_t stream_update_row(SVR_STREAM* s) {
  int32_t rc = read_row_out_of_band(s);
  if (rc != 0) return rc;
  if (!s->edit->noreg && (rc = DB_row_lock_init(s->db_stream, &s->registration, 0, 2, 0, 0)) != 0) {
    free_large_values(s);
    xerr_from_stream(s, rc);
    rollback(s);
    return rc;
  }
  // The row's raster value changes first; the row then refers to its raster.
  svrRasterOperation* raster = nullptr;
  int32_t no_row_update = 0;
  if ((rc = raster_update_by_id_begin(s, &raster, &no_row_update)) != 0) {
    free_large_values(s);
    rollback(s);
    raster_update_fail(raster);  // after the rollback: it puts back what that cannot
    return rc;
  }
  AreaLock lock(server(s));
  rc = no_row_update ? 0 : update_row_write(s, lock);
  if (rc != 0) {
    raster_update_fail(raster);
    return rc;
  }
  // What the raster's update leaves to do after the row's goes with the row's commit.
  raster_update_done(raster);
  return no_row_update ? 0 : update_row_commit(s);
}

int32_t read_update_parameters(SVR_STREAM* s) {
  SVR_HANDLE* h = server(s);
  SVR_EDIT* e = s->edit;
  if (h->client_release < EDIT_RELEASE_PARAMETERS) return 0;
  if (!e->first_execute_done && !e->params) {
    int16_t count = 0;
    DB_INPUT_DESC* descs = nullptr;
    if (CH_read_input_desc(h->channel, &count, &descs) != 0) return QO_NET_FAILURE;
    e->params = descs;
    e->param_count = count;
    if (count >= 1) {
      if (MUB_allocate_parameter_pointers(count, descs, &e->param_values) != 0) return QO_OUT_OF_MEMORY;
      DB_stream_set_parameter_info(s->db_stream, count, descs, e->param_values);
    }
  }
  if (e->param_count < 1) return 0;
  MUB_ROW row{};
  row.param_count = e->param_count;
  row.params = e->params;
  row.param_values = e->param_values;
  return mem_code(MUB_read_parameter_data(h->channel, &row));
}

int32_t execute_unprepared_drain(SVR_HANDLE* h, SVR_STREAM* s, bool with_row) {
  if (h->client_release >= EDIT_RELEASE_PARAMETERS) {
    int16_t count = 0;
    DB_INPUT_DESC* descs = nullptr;
    if (CH_read_input_desc(h->channel, &count, &descs) != 0) return QO_NET_FAILURE;
    int32_t rc = 0;
    if (count >= 1) {
      DB_PARAM_VALUE* values = nullptr;
      rc = MUB_allocate_parameter_pointers(count, descs, &values) == 0 ? 0 : QO_NET_FAILURE;
      MUB_ROW row{};
      row.param_count = count, row.params = descs, row.param_values = values;
      if (rc == 0 && MUB_read_parameter_data(h->channel, &row) == QO_NET_FAILURE) rc = QO_NET_FAILURE;
      if (values) MUB_free_parameter_pointers(count, descs, values);
    }
    std::free(descs);
    if (rc != 0) return rc;
  }
  if (!with_row || !s || !s->edit || !s->edit->edit_init_done || s->edit->column_count < 1) return 0;
  int32_t rc = read_row_out_of_band(s);
  free_large_values(s);
  return rc == QO_NET_FAILURE ? rc : 0;
}

int32_t stream_execute_update(SVR_STREAM* s) {
  SVR_HANDLE* h = server(s);
  SVR_EDIT* e = s->edit;
  int32_t rc = read_update_parameters(s);
  if (rc == QO_NET_FAILURE) return rc;
  int32_t row_rc = read_row_out_of_band(s);
  if (rc == 0) rc = row_rc;
  if (rc != 0) return rc;
  if (registered(s) && !e->first_execute_done &&
      (rc = DB_row_lock_init(s->db_stream, &s->registration, 1, 2, 0, 0)) != 0) {
    free_large_values(s);
    xerr_from_stream(s, rc);
    rollback(s);
    return rc;
  }
  // The rows' raster value changes first; the rows then refer to its raster. No row
  // matched (-1005): nothing was written, the transaction stays as it is.
  svrRasterOperation* raster = nullptr;
  int32_t no_row_update = 0;
  if ((rc = raster_update_begin(s, &raster, &no_row_update)) != 0) {
    free_large_values(s);
    if (s->xerr.code == 0) xerr_from_stream(s, rc);
    if (rc == QO_NO_ROWS_UPDATED) {
      delete raster;
      return rc;
    }
    rollback(s);
    raster_update_fail(raster);  // after the rollback: it puts back what that cannot
    return mem_code(rc);
  }
  AreaLock lock(h);
  if (registered(s) && (s->registration.object_flags & DB_REG_ROW_LOCKING)) {
    int32_t conflicts = 0;
    rc = DB_row_lock_conflict_by_query(s->db_stream, &conflicts);
  } else if (autolock_applies(s)) {
    int64_t env[4];
    int32_t layer_id = 0;
    rc = DB_envelope_get_update(s->db_stream, e->indicators, e->exec, env, &layer_id);
    if (rc == 0) rc = lock.take(layer_id, env);
  }
  if (rc == 0 && e->state_id != 0) {
    DB_STATE_SELECT state;
    std::memset(&state, 0, sizeof state);
    state.state_id = e->state_id;
    state.lineage_name = e->lineage_name;
    rc = DB_stream_execute_update_state(s->db_stream, &s->registration, &state, e->indicators, e->exec,
                                        s->auto_log_id);
    if (rc == 0 && !e->first_execute_done) rc = mark_table_modified(s);
  } else if (rc == 0 && !no_row_update) {
    rc = DB_stream_execute_update_table(s->db_stream, e->indicators, e->exec, s->auto_log_id);
  }
  free_large_values(s);
  e->first_execute_done = 1;
  if (rc != 0) {
    xerr_from_stream(s, rc);
    lock.release();
    if (rc != QO_NO_ROWS_UPDATED || raster) rollback(s);  // nothing matched: nothing to take back
    raster_update_fail(raster);
    return mem_code(rc);
  }
  lock.release();
  raster_update_done(raster);
  count_written(s);
  if ((rc = DB_trans_auto_commit_control(h->instance)) != 0) xerr_from_stream(s, rc);
  return rc;
}

// ---- deletes ----

namespace {

// What every delete but the prepared execute checks first. A multiversioned table in the
// stream's state is deleted from in that state: `state` is filled and its id is not 0.
int32_t delete_common(SVR_STREAM* s, const VYRWCHAR* table, bool plain_when_missing, DB_STATE_SELECT* state,
                      bool schema_edit_plain = false) {
  SVR_HANDLE* h = server(s);
  std::memset(state, 0, sizeof *state);
  int32_t rc = DB_trans_defwr_start(h->instance);
  if (rc != 0) {
    xerr_from_instance(s, rc);
    return rc;
  }
  if ((rc = registration_read(s, table, plain_when_missing)) != 0) return rc;
  if (!registered(s)) return 0;
  if ((rc = registration_edit_check(s, QO_PRIV_DELETE)) != 0) return rc;
  if (versioned(s) && !(schema_edit_plain && schema_edit(s))) {
    DB_STATE_INFO st;
    if ((rc = edit_state_prepare(s, true, &st)) != 0) return rc;
    if (st.state_id == 0) return 0;  // the registration sends its edits to the base table
    // The deletes are written as rows of the state's tables.
    if (s->registration.permissions != -1 && !(s->registration.permissions & QO_PRIV_INSERT)) {
      stream_state_unlock(s);
      return QO_NO_PERMISSIONS;
    }
    state->state_id = st.state_id;
    state->lineage_name = st.lineage_name;
  }
  return 0;
}

// The automatic state locks a versioned delete took go when the delete ends.
struct DeleteStateUnlock {
  SVR_STREAM* s;
  const DB_STATE_SELECT& state;
  ~DeleteStateUnlock() {
    if (state.state_id != 0) stream_state_unlock(s);
  }
};

int32_t delete_failed(SVR_STREAM* s, int32_t rc) {
  if (s->xerr.code == 0) xerr_from_stream(s, rc);
  rollback(s);
  return mem_code(rc);
}

int32_t delete_done(SVR_STREAM* s) {
  int32_t rc = DB_trans_auto_commit_control(server(s)->instance);
  if (rc != 0) xerr_from_stream(s, rc);
  return rc;
}

// A delete in the stream's state: the rows the state added go, the others get delete
// records; the table is marked modified in the state and, as every other edit, the
// auto-commit control runs.
int32_t delete_in_state_done(SVR_STREAM* s, int32_t rc) {
  if (rc == 0) rc = mark_table_modified(s);
  if (rc != 0) return rc == QO_NO_ROWS_DELETED ? rc : delete_failed(s, rc);
  return delete_done(s);
}

}  // namespace

int32_t stream_delete_row(SVR_STREAM* s, const VYRWCHAR* table, int64_t row_id) {
  SVR_HANDLE* h = server(s);
  DB_STATE_SELECT state;
  int32_t rc = delete_common(s, table, false, &state);
  if (rc != 0) return rc;
  DeleteStateUnlock unlock{s, state};
  if ((rc = DB_row_lock_init(s->db_stream, &s->registration, 1, 0, 8, 16)) != 0) return delete_failed(s, rc);
  if (state.state_id != 0)
    return delete_in_state_done(s, DB_stream_delete_state_by_ids(s->db_stream, &s->registration, &row_id, 1, &state));
  const bool row_locks = s->registration.object_flags & DB_REG_ROW_LOCKING;
  if (row_locks) {
    int32_t conflicts = 0;
    if ((rc = DB_row_lock_conflict_by_ids(s->db_stream, 1, &row_id, &conflicts)) != 0) return delete_failed(s, rc);
  }
  AreaLock lock(h);
  if (plain_layer_autolock(s)) {
    const QO_LAYER* layer = nullptr;
    if ((rc = table_layer(s, &layer)) != 0) {
      xerr_from_instance(s, rc);
      return delete_failed(s, rc);
    }
    if (layer) {
      int64_t env[4];
      int32_t layer_id = 0;
      rc = DB_envelope_get_delete_by_id(s->db_stream, &s->registration, row_id, env, &layer_id);
      if (rc == 0) rc = lock.take(layer_id, env);
      else if (rc == QO_ROW_NOEXIST) rc = 0;  // the row has no shape: nothing to lock
      if (rc != 0) return delete_failed(s, rc);
    }
  }
  if (row_locks) {
    if ((rc = DB_row_lock_remove_by_ids(s->db_stream, 1, &row_id, -1)) == 0) rc = DB_row_lock_flush(s->db_stream);
    if (rc != 0) return delete_failed(s, rc);
  }
  if ((rc = DB_stream_delete_row(s->db_stream, &s->registration, row_id)) != 0) return delete_failed(s, rc);
  return delete_done(s);
}

int32_t stream_delete_by_ids(SVR_STREAM* s, const VYRWCHAR* table, const int64_t* ids, int64_t count) {
  SVR_HANDLE* h = server(s);
  if (count > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  int32_t rc = DB_trans_defwr_start(h->instance);
  if (rc != 0) {
    xerr_from_stream(s, rc);
    return rc;
  }
  int32_t noreg = noreg_dml_check(s, table, nullptr);
  if (noreg < 0) return noreg;
  DB_STATE_SELECT state;
  std::memset(&state, 0, sizeof state);
  if (noreg == 0) {
    if ((rc = delete_common(s, table, false, &state)) != 0) return rc;
  }
  DeleteStateUnlock unlock{s, state};
  if (noreg == 0 && (rc = DB_row_lock_init(s->db_stream, &s->registration, 1, 0, 0, 16)) != 0)
    return delete_failed(s, rc);
  if (state.state_id != 0)
    return delete_in_state_done(s, DB_stream_delete_state_by_ids(s->db_stream, &s->registration, ids, int32_t(count),
                                                                  &state));
  const bool row_locks = registered(s) && (s->registration.object_flags & DB_REG_ROW_LOCKING);
  if (row_locks) {
    int32_t conflicts = 0;
    if ((rc = DB_row_lock_conflict_by_ids(s->db_stream, int32_t(count), ids, &conflicts)) != 0)
      return delete_failed(s, rc);
  }
  AreaLock lock(h);
  if (plain_layer_autolock(s)) {
    const QO_LAYER* layer = nullptr;
    if ((rc = table_layer(s, &layer)) != 0) return delete_failed(s, rc);
    if (layer) {
      // The envelope of the listed rows: each row's, joined.
      int64_t env[4];
      envelope_empty(env);
      int32_t layer_id = 0;
      for (int64_t i = 0; i < count; ++i) {
        int64_t one[4];
        int32_t id_of_layer = 0;
        rc = DB_envelope_get_delete_by_id(s->db_stream, &s->registration, ids[i], one, &id_of_layer);
        if (rc == QO_ROW_NOEXIST) continue;
        if (rc != 0) {
          xerr_from_instance(s, rc);
          return delete_failed(s, rc);
        }
        layer_id = id_of_layer;
        for (int k = 0; k < 2; ++k) env[k] = one[k] < env[k] ? one[k] : env[k];
        for (int k = 2; k < 4; ++k) env[k] = one[k] > env[k] ? one[k] : env[k];
      }
      if ((rc = lock.take(layer_id, env)) != 0) return delete_failed(s, rc);
    }
  }
  if (row_locks) {
    if ((rc = DB_row_lock_remove_by_ids(s->db_stream, count, ids, -1)) == 0) rc = DB_row_lock_flush(s->db_stream);
    if (rc != 0) return delete_failed(s, rc);
  }
  if ((rc = DB_stream_delete_by_ids(s->db_stream, &s->registration, ids, int32_t(count))) != 0) return delete_failed(s, rc);
  return delete_done(s);
}

int32_t stream_delete_where(SVR_STREAM* s, const VYRWCHAR* table, const VYRWCHAR* where) {
  SVR_HANDLE* h = server(s);
  VYRWCHAR* wrapped = nullptr;
  int32_t rc = client_where_wrap(where, &wrapped);
  if (rc != 0) return rc;
  struct Free {
    VYRWCHAR* p;
    ~Free() { std::free(p); }
  } keep{wrapped};
  DB_STATE_SELECT state;
  if ((rc = delete_common(s, table, true, &state, true)) != 0) return rc;
  DeleteStateUnlock unlock{s, state};
  if (state.state_id != 0)
    return delete_in_state_done(s, DB_stream_delete_state_where(s->db_stream, &s->registration, wrapped, &state));
  if (registered(s) && (s->registration.object_flags & DB_REG_ROW_LOCKING)) {
    int32_t conflicts = 0;
    if ((rc = DB_row_lock_conflict_by_query(s->db_stream, &conflicts)) != 0) return delete_failed(s, rc);
  }
  AreaLock lock(h);
  if (plain_layer_autolock(s)) {
    const QO_LAYER* layer = nullptr;
    if ((rc = table_layer(s, &layer)) != 0) return delete_failed(s, rc);
    if (layer) {
      const VYRWCHAR* tables[1] = {table};
      DB_QUERYINFO q{};
      q.table_count = 1, q.tables = tables, q.where = wrapped;
      double d[4] = {9.999e35, 9.999e35, -9.999e35, -9.999e35};
      rc = DB_layer_calculate_envelope(h->instance, layer, &q, nullptr, 0, d, nullptr, nullptr);
      if (rc != 0) {
        xerr_from_instance(s, rc);
        return delete_failed(s, rc);
      }
      if (d[2] >= d[0] && d[3] >= d[1]) {
        int64_t env[4];
        rc = KxsEnvelopeToSystem(layer->coordref, d, env);
        if (rc != 0) return delete_failed(s, MUB_map_shape_error_to_vyr(rc));
        if ((rc = lock.take(layer->layer_id, env)) != 0) return delete_failed(s, rc);
      }
    }
  }
  if ((rc = DB_stream_delete_where(s->db_stream, table, wrapped)) != 0) {
    if (rc == QO_NO_ROWS_DELETED) {
      xerr_from_stream(s, rc);
      return rc;  // nothing matched: nothing to take back
    }
    return delete_failed(s, rc);
  }
  return delete_done(s);
}

int32_t stream_delete_init(SVR_STREAM* s, const VYRWCHAR* table, const VYRWCHAR* where) {
  VYRWCHAR* wrapped = nullptr;
  int32_t rc = client_where_wrap(where, &wrapped);
  if (rc != 0) return rc;
  SVR_EDIT* e = edit_of(s);
  if (!e) {
    std::free(wrapped);
    return QO_OUT_OF_MEMORY;
  }
  std::free(e->where);
  e->where = wrapped;
  DB_STATE_SELECT state;
  if ((rc = delete_common(s, table, true, &state)) != 0) return rc;
  if (registered(s) && (rc = DB_row_lock_init(s->db_stream, &s->registration, 1, 0, 0, 16)) != 0)
    return delete_failed(s, rc);
  if ((rc = DB_stream_init_delete_table(s->db_stream, table, wrapped)) != 0) {
    if (rc != QO_CORE_OUT_OF_MEMORY) xerr_from_stream(s, rc);
    return mem_code(rc);
  }
  e->kind = EDIT_DELETE;
  e->edit_init_done = 1;
  e->first_execute_done = 0;
  edit_params_free(e);
  DB_stream_set_parameter_info(s->db_stream, 0, nullptr, nullptr);  // none until the first execute
  e->state_id = state.state_id;
  e->lineage_name = state.lineage_name;
  return names_table_keep(e, table);
}

int32_t stream_execute_delete(SVR_STREAM* s) {
  SVR_HANDLE* h = server(s);
  SVR_EDIT* e = s->edit;
  int32_t rc = read_update_parameters(s);
  if (rc != 0) return rc;
  if (e->state_id != 0) {
    DB_STATE_SELECT state;
    std::memset(&state, 0, sizeof state);
    state.state_id = e->state_id;
    state.lineage_name = e->lineage_name;
    rc = DB_stream_execute_delete_state(s->db_stream, &s->registration, &state);
    if (rc == 0 && !e->first_execute_done) rc = mark_table_modified(s);
  } else {
    AreaLock lock(h);
    if (registered(s) && (s->registration.object_flags & DB_REG_ROW_LOCKING)) {
      int32_t conflicts = 0;
      rc = DB_row_lock_conflict_by_query(s->db_stream, &conflicts);
    } else if (plain_layer_autolock(s) && e->param_count < 1) {
      // The rows' area: the prepared condition over the layer (with parameters it cannot
      // be computed before the statement runs, so no area is locked).
      const QO_LAYER* layer = nullptr;
      rc = table_layer(s, &layer);
      if (rc == 0 && layer) {
        const VYRWCHAR* tables[1] = {e->table};
        DB_QUERYINFO q{};
        q.table_count = 1, q.tables = tables, q.where = e->where;
        double d[4] = {9.999e35, 9.999e35, -9.999e35, -9.999e35};
        rc = DB_layer_calculate_envelope(h->instance, layer, &q, nullptr, 0, d, nullptr, nullptr);
        if (rc == 0 && d[2] >= d[0] && d[3] >= d[1]) {
          int64_t env[4];
          rc = KxsEnvelopeToSystem(layer->coordref, d, env);
          if (rc != 0) rc = MUB_map_shape_error_to_vyr(rc);
          else rc = lock.take(layer->layer_id, env);
        }
      }
    }
    if (rc == 0) rc = DB_stream_execute_delete_table(s->db_stream, registered(s) ? &s->registration : nullptr);
  }
  e->first_execute_done = 1;
  if (rc == QO_NO_ROWS_DELETED) return rc;  // nothing matched: not rolled back
  if (rc != 0) {
    if (s->xerr.code == 0) xerr_from_stream(s, rc);
    rollback(s);
  }
  return mem_code(rc);
}
