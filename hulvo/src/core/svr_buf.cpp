// The connection's list of open streams and its pool of idle buffers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <vyr/chan/stream_buffer.h>
#include <vyr/common/state.h>
#include <vyr/core/errlog.h>
#include <vyr/errors.h>
#include <vyr/layer_record.h>

#include "core/svr_buf.h"
#include "core/svr_handle.h"
#include "core/svr_reply.h"
#include "core/svr_workers.h"

namespace {

// Sizes the release table, so the family enumerators must run from 0 up to kCount, which stays
// last.
constexpr int32_t kStreamFamilyCount = static_cast<int32_t>(SvrStreamFamily::kCount);
// Constant-initialised: registrations made during static start-up find it ready.
SVR_STREAM_RELEASE_FN g_stream_releases[kStreamFamilyCount] = {};

// Every family's release, in family order.
void stream_families_release(SVR_STREAM* s, SvrStreamEnd end) {
  // A family that registered nothing has a null slot and is skipped. The end value tells each
  // function whether the stream is only closed or is going away.
  for (SVR_STREAM_RELEASE_FN release : g_stream_releases)
    if (release) release(s, end);
}

// A node stays linked in the pool while a stream uses it; its kind alone tells whether it may be
// taken.
enum { kIdleStream = 0, kIdleRaster = 1, kStreamInUse = 2, kRasterInUse = 3 };

// want 0/1: a stream buffer of type 2/1; want 2: a raster buffer.
int32_t buffer_pool_take(SVR_HANDLE* h, int32_t want, const DB_STREAM_OPTIONS& o,
                         SVR_BUFFER_NODE** out) {
  *out = nullptr;
  // A stream buffer is reused only if all three sizes match the wanted options, so buffers built
  // before an option change are passed over. Its direction need not match, as SB_set_type switches
  // it.
  for (SVR_BUFFER_NODE* n = h->buffer_pool; n; n = n->next) {
    if (want < 2 && n->kind == kIdleStream && n->minsize == o.minbufsize &&
        n->maxsize == o.maxbufsize && n->count == o.maxbufcount) {
      n->kind = kStreamInUse;
      n->type = want == 0 ? SB_TYPE_TO_CLIENT : SB_TYPE_FROM_CLIENT;
      SB_set_type(n->sb, n->type);
      *out = n;
      return 0;
    }
    if (want == 2 && n->kind == kIdleRaster && n->raster_size == o.rasterbufsize) {
      n->kind = kRasterInUse;
      *out = n;
      return 0;
    }
  }
  // The zeroed block leaves the pointer of the other buffer kind null, which node_free and
  // buffer_pool_return rely on.
  SVR_BUFFER_NODE* n = static_cast<SVR_BUFFER_NODE*>(std::calloc(1, sizeof(SVR_BUFFER_NODE)));
  if (!n) return QO_OUT_OF_MEMORY;
  int32_t rc;
  if (want < 2) {
    n->kind = kStreamInUse;
    n->type = want == 0 ? SB_TYPE_TO_CLIENT : SB_TYPE_FROM_CLIENT;
    n->minsize = o.minbufsize, n->maxsize = o.maxbufsize, n->count = o.maxbufcount;
    rc = SB_init(n->type, o.minbufsize, o.maxbufsize, o.maxbufcount, h->channel_type, h->channel,
                 &n->sb);
  } else {
    n->kind = kRasterInUse;
    n->raster_size = o.rasterbufsize;
    rc = RB_init(&n->rb, o.rasterbufsize, h->channel, h->errlog);
  }
  // The node is not linked yet, so freeing it is enough. The core library's out-of-memory code is
  // turned into the server's own.
  if (rc != 0) {
    std::free(n);
    return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc;
  }
  n->next = h->buffer_pool;
  h->buffer_pool = n;
  *out = n;
  return 0;
}

void node_free(SVR_BUFFER_NODE* node) {
  if (node->sb) SB_free(node->sb);
  if (node->rb) RB_free(node->rb);
  std::free(node);
}

void unlink_node(SVR_HANDLE* h, SVR_BUFFER_NODE* node) {
  // Walking the links rather than the nodes lets the head be removed in the same way as any later
  // node.
  for (SVR_BUFFER_NODE** p = &h->buffer_pool; *p; p = &(*p)->next) {
    if (*p == node) {
      *p = node->next;
      node_free(node);
      return;
    }
  }
}

// Keeps at most STREAMPOOLSIZE idle buffers of each kind; the rest are freed.
void buffer_pool_return(SVR_HANDLE* h, SVR_BUFFER_NODE** slot) {
  SVR_BUFFER_NODE* node = *slot;
  *slot = nullptr;
  // An empty slot is accepted, so a stream whose buffers went back at close can be freed later
  // without returning them twice.
  if (!node) return;
  int32_t idle_kind = node->kind == kStreamInUse ? kIdleStream : kIdleRaster;
  // The node still counts as in use here, so it is not counted itself. With streampoolsize 2 and
  // one idle buffer of the kind, it is reset and kept; with two already idle, it is freed.
  if (buffer_pool_idle_count(h, idle_kind) < h->options.streampoolsize) {
    if (node->sb) SB_reset(node->sb);
    if (node->rb) RB_reset(node->rb);
    node->kind = idle_kind;
  } else {
    unlink_node(h, node);
  }
}

// The caller must already have taken the stream off h->streams, since the block is freed here.
void stream_release(SVR_HANDLE* h, SVR_STREAM* s) {
  stream_families_release(s, SvrStreamEnd::kFree);
  buffer_pool_return(h, &s->stream_buffer);
  buffer_pool_return(h, &s->raster_buffer);
  if (s->log_id != -1 && s->db_stream) DB_log_close(h->instance, s->log_id);
  std::free(s);
  h->stream_count--;
}

}  // namespace

SvrStreamReleaseRegistration::SvrStreamReleaseRegistration(SvrStreamFamily family,
                                                           SVR_STREAM_RELEASE_FN release) {
  // A later registration for the same family replaces the earlier one.
  g_stream_releases[static_cast<int32_t>(family)] = release;
}

SVR_STREAM_RELEASE_FN stream_release_of(SvrStreamFamily family) {
  int32_t i = static_cast<int32_t>(family);
  // Any value outside the table yields null, the same answer as a family without a release
  // function.
  return i >= 0 && i < kStreamFamilyCount ? g_stream_releases[i] : nullptr;
}

int32_t buffer_pool_idle_count(const SVR_HANDLE* h, int32_t kind) {
  int32_t n = 0;
  for (const SVR_BUFFER_NODE* p = h->buffer_pool; p; p = p->next)
    if (p->kind == kind) ++n;
  return n;
}

// Frees nodes in use as well as idle ones, so no stream may use its buffer pointers afterwards.
void buffer_pool_free(SVR_HANDLE* h) {
  while (SVR_BUFFER_NODE* n = h->buffer_pool) {
    h->buffer_pool = n->next;
    node_free(n);
  }
}

// If the back-end stream cannot be initialised, nothing is left behind and *out stays null. If a
// buffer cannot be had later, *out is already set and the listed stream must still be freed by its
// id.
int32_t stream_create(SVR_HANDLE* h, SVR_STREAM** out) {
  *out = nullptr;
  SVR_STREAM* s = static_cast<SVR_STREAM*>(std::calloc(1, sizeof(SVR_STREAM)));
  if (!s) return QO_OUT_OF_MEMORY;
  s->server = h;
  char name[32];
  // The back-end sees a name made of connection and stream number: connection 7 with next id 3
  // gives "7_3". The number is used up only once initialisation succeeds.
  std::snprintf(name, sizeof name, "%d_%u", h->connection_id, h->next_stream_id);
  DB_STREAM_CALLER caller{h->user_name, name};
  int32_t rc = DB_stream_init(&s->db_stream, h->instance, &caller, &h->options);
  if (rc != 0) {
    std::free(s);
    return rc;
  }
  s->id = h->next_stream_id++;
  h->stream_count++;
  SVR_STREAM** tail = &h->streams;
  while (*tail) tail = &(*tail)->next;
  *tail = s;
  // The zeroed block would read as log 0, so -1 has to be set explicitly to mean that no log is
  // open.
  s->log_id = -1;
  s->auto_log_id = -1;
  *out = s;
  rc = buffer_pool_take(h, 0, h->options, &s->stream_buffer);
  if (rc == 0) rc = buffer_pool_take(h, 2, h->options, &s->raster_buffer);
  if (rc != 0) return rc;  // the stream stays on the list
  int64_t state = h->sm_handle ? SM_shared_info64(h->sm_handle, SM_INFO64_DEFAULT_STATE) : 0;
  s->state_id = s->diff_state_id = state;
  // Without a shared-memory handle, or with a default state of 0, both flags stay 0 and the stream
  // counts as having no state set.
  s->state_set = s->diff_set = state != 0;
  return 0;
}

int32_t stream_find(int32_t id, SVR_HANDLE* h, SVR_STREAM** out) {
  *out = nullptr;
  for (SVR_STREAM* s = h->streams; s; s = s->next) {
    // Comparing as 64-bit values keeps a negative id from being converted to a large unsigned one
    // and matching a stream.
    if (static_cast<int64_t>(s->id) == id) {
      *out = s;
      return 0;
    }
  }
  return QO_INVALID_STREAM;
}

void stream_errors_reset(SVR_STREAM* s) {
  if (!s) return;
  last_xerr_clear(s->server);
  vyr_xerr_clear(&s->xerr);
}

void xerr_from_stream(SVR_STREAM* s, int32_t rc) {
  if (s->db_stream) DB_stream_get_xerr(s->db_stream, &s->xerr);
  // The caller's code is only a fallback: it is stored when the extended error carries no code, so
  // a failure is not left looking like success.
  if (s->xerr.code == 0) s->xerr.code = rc;
}

void xerr_from_instance(SVR_STREAM* s, int32_t rc) {
  DB_instance_get_xerr(&s->xerr, s->server->instance);
  if (s->xerr.code == 0) s->xerr.code = rc;
}

int32_t stream_untold_insert_failure(SVR_STREAM* s) {
  if (!s->insert_failure_untold) return 0;
  // Clearing the flag makes the failure reported once; a second call returns 0. QO_FAILURE stands
  // in when the stream kept no code.
  s->insert_failure_untold = 0;
  return s->xerr.code != 0 ? s->xerr.code : QO_FAILURE;
}

// The stream is unlinked first and is gone afterwards even if an error is returned. A flush error
// outranks an insert failure not yet told, and both outrank an extent that could not be written.
int32_t stream_free(SVR_HANDLE* h, int32_t id) {
  SVR_STREAM** p = &h->streams;
  while (*p && static_cast<int64_t>((*p)->id) != id) p = &(*p)->next;
  SVR_STREAM* s = *p;
  if (!s) return QO_INVALID_STREAM;
  *p = s->next;
  // Rows the back-end still holds go in before the extent they grow is written; a
  // failing one is the answer.
  int32_t flushed = 0;
  if (s->buffered_insert && s->db_stream) flushed = DB_stream_flush_buffered_inserts(s->db_stream);
  if (flushed != 0) DB_stream_get_xerr(s->db_stream, &h->last_xerr);  // the stream's own goes with it
  else if (s->insert_failure_untold) h->last_xerr = s->xerr;
  if (flushed == 0) flushed = stream_untold_insert_failure(s);
  // Has to come before DB_stream_free, because the extent is obtained through the back-end stream.
  int32_t rc = stream_extent_update(s, "stream_free");
  if (flushed != 0) rc = flushed;
  if (s->db_stream) {
    DB_stream_free(s->db_stream);
    std::free(s->db_stream);  // the back-end frees what the stream holds, we the block
    s->db_stream = nullptr;
  }
  // After the back-end stream, which points at the edit's parameter values.
  stream_release(h, s);
  return rc;
}

// Ends the statement but keeps the stream, its id and its place on the list for another one.
// Errors rank as in stream_free and are copied to the connection before the stream's own record is
// cleared.
int32_t stream_close(SVR_STREAM* s, int32_t free_state) {
  if (!s) return QO_INVALID_STREAM;
  SVR_HANDLE* h = s->server;
  buffer_pool_return(h, &s->stream_buffer);
  buffer_pool_return(h, &s->raster_buffer);
  int32_t flushed = 0;
  if (s->buffered_insert && s->db_stream) flushed = DB_stream_flush_buffered_inserts(s->db_stream);
  if (flushed != 0) DB_stream_get_xerr(s->db_stream, &h->last_xerr);  // the stream's own is cleared below
  else if (s->insert_failure_untold) h->last_xerr = s->xerr;
  if (flushed == 0) flushed = stream_untold_insert_failure(s);
  int32_t rc = stream_extent_update(s, "stream_close");
  if (flushed != 0) rc = flushed;
  if (s->db_stream) DB_stream_close(s->db_stream, free_state, 0);
  // The edit, the query's set-up and an edit's automatic state locks end with the statement.
  stream_families_release(s, SvrStreamEnd::kClose);
  vyr_xerr_clear(&s->xerr);
  if (free_state) {
    s->buffered_insert = 0;
    s->auto_log_id = -1;
    s->state_set = s->diff_set = 1;
  }
  if (s->log_id != -1) {
    DB_log_close(h->instance, s->log_id);
    s->log_id = -1;
  }
  // Zero ids take the closed stream out of the layer and registration in-use checks, which ignore
  // 0.
  s->registration.registration_id = 0;
  s->layer_id = 0;
  // Rearms the extent update for the next statement; with op_kind 0 it does nothing until an
  // insert or update is set up.
  s->extent_handled = 0;
  s->op_kind = 0;
  return rc;
}

// Disconnect path: results are not reported, and buffers are freed together with the pool instead
// of being returned one by one.
void stream_free_all(SVR_HANDLE* h) {
  while (SVR_STREAM* s = h->streams) {
    h->streams = s->next;
    stream_extent_update(s, nullptr);
    if (s->db_stream) {
      DB_stream_close(s->db_stream, 1, 1);
      std::free(s->db_stream);
      s->db_stream = nullptr;
    }
    stream_families_release(s, SvrStreamEnd::kFree);
    s->stream_buffer = s->raster_buffer = nullptr;  // the pool is freed below
    if (s->log_id != -1) DB_log_close(h->instance, s->log_id);
    std::free(s);
  }
  // Set outright because this loop bypasses stream_release, which does the counting for single
  // streams.
  h->stream_count = 0;
  buffer_pool_free(h);
}

void stream_layer_note(SVR_STREAM* s, int16_t count, const DB_COLUMN_DEF* defs, QO_LAYER* const* layers) {
  s->layer_id = 0;
  // The first shape column that has a layer wins. With an integer column and two shape columns,
  // the first shape column's layer is noted; with no layers array the id stays 0.
  for (int16_t i = 0; layers && i < count; ++i)
    if (defs[i].type == DB_CT_SHAPE && layers[i]) {
      s->layer_id = layers[i]->layer_id;
      return;
    }
}

int32_t stream_layer_in_use(SVR_HANDLE* h, int32_t layer_id) {
  // Only this connection's streams are searched. Id 0 marks a stream with no layer, so it must not
  // match.
  for (SVR_STREAM* s = h->streams; s; s = s->next)
    if (s->layer_id == layer_id && layer_id != 0) return QO_LAYER_INUSE;
  return 0;
}

int32_t stream_registration_in_use(SVR_HANDLE* h, const DB_REGINFO* registration) {
  // No registration, or one with id 0, counts as not in use.
  if (!registration) return 0;
  for (SVR_STREAM* s = h->streams; s; s = s->next)
    if (s->registration.registration_id == registration->registration_id &&
        registration->registration_id != 0)
      return QO_REGISTRATION_IN_USE;
  return 0;
}

void stream_buffers_release(SVR_STREAM* s) {
  buffer_pool_return(s->server, &s->stream_buffer);
  buffer_pool_return(s->server, &s->raster_buffer);
}

int32_t stream_buffers_setup(SVR_STREAM* s, int32_t type) {
  SVR_HANDLE* h = s->server;
  int32_t rc = 0;
  if (type == SB_TYPE_FROM_CLIENT || type == SB_TYPE_TO_CLIENT) {
    if (s->stream_buffer) {
      // A buffer already held is only turned round, on the node and in the buffer itself; it keeps
      // the sizes it was created with.
      s->stream_buffer->type = type;
      rc = SB_set_type(s->stream_buffer->sb, type);
    } else {
      rc = buffer_pool_take(h, type == SB_TYPE_TO_CLIENT ? 0 : 1, h->options, &s->stream_buffer);
    }
  }
  if (!s->raster_buffer) return buffer_pool_take(h, 2, h->options, &s->raster_buffer);
  return rc;
}

void stream_buffer_account(SVR_STREAM* s) {
  SVR_HANDLE* h = s->server;
  // Statistics are optional: without a buffer or a process record nothing is counted.
  if (!s->stream_buffer || !h->pinfo) return;
  const SB_BUFFER* sb = s->stream_buffer->sb;
  SM_PINFO* p = h->pinfo;
  if (SB_is_out_of_band(sb)) {
    p->fb_partial++;
  } else if (!SB_is_empty(sb)) {
    p->fb_count++;
    p->fb_fcount += SB_get_object_count(sb);
    // Rounds to the nearest kilobyte: 1500 bytes count as 1, 1536 as 2 and 511 as 0. Widening
    // first keeps the addition from overflowing 32 bits.
    p->fb_kbytes += (static_cast<int64_t>(SB_get_bytes_used(sb)) + 512) / 1024;
  } else {
    return;
  }
  if (h->sm_handle) SM_pinfo_update(h->sm_handle, p);
}

// An insert or update stream may have written features outside its layer's extent. With
// `who` null (disconnect) nothing is logged.
int32_t stream_extent_update(SVR_STREAM* s, const char* who) {
  if ((s->op_kind != 1 && s->op_kind != 2) || s->extent_handled || !s->db_stream) return 0;
  // Set before the attempt, so a failed write is not tried again for the same statement.
  s->extent_handled = 1;
  QO_LAYER layer;
  std::memset(&layer, 0, sizeof layer);
  if (DB_layer_update_extent(s->db_stream, &layer) != 0) return 0;  // nothing grew
  SVR_HANDLE* h = s->server;
  int32_t rc = layer_extent_write(h, &layer);
  if (rc == 0) return 0;
  if (who) {
    if (rc == QO_DB_IO_ERROR) {
      DB_XERR x{};
      DB_instance_get_xerr(&x, h->instance);
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                       "WARNING: %s failed to alter layer extent for %d. The layer extent remains "
                       "unchanged. \nDBMS Error in %s(): %d\n%U\n%U\n",
                       who, layer.layer_id, who, x.dbms_code, x.message, x.text);
    } else {
      MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                       "WARNING: %s failed to alter layer extent for %d. The layer extent remains "
                       "unchanged. \n",
                       who, layer.layer_id);
    }
  }
  // The caller gets this one code whatever layer_extent_write returned; the cause appears only in
  // the log.
  return QO_LAYER_EXTENT_NOT_CHANGED;
}

int32_t connection_stream_options_set(SVR_HANDLE* h, const int32_t in[DB_STREAM_OPTION_COUNT]) {
  int32_t v[DB_STREAM_OPTION_COUNT];
  // The options are read as a plain array from minbufsize on, so the fields must be contiguous
  // 32-bit integers in the same order as the indexes used here.
  const int32_t* cur = &h->options.minbufsize;
  // Zero means keep the current value, except at index 8, where 0 is a setting of its own.
  for (int32_t i = 0; i < DB_STREAM_OPTION_COUNT; ++i) v[i] = (in[i] == 0 && i != 8) ? cur[i] : in[i];
  // Tested after merging, so a new minimum is also held against the current maximum: 8192 against
  // an unchanged 4096 is refused.
  if (v[0] < 0 || v[1] < 0 || v[1] < v[0]) return QO_INVALID_PARAM_VALUE;
  for (int32_t i : {2, 3, 4, 5, 8, 9})
    if (v[i] < 0) return QO_INVALID_PARAM_VALUE;
  if (v[3] > h->limits.maxarraysize || v[4] > h->limits.attrbufsize ||
      v[5] > h->limits.shapeptsbufsize)
    return QO_BUFFER_ABOVE_LIMIT;
  // Here and for index 7, an out-of-range value is replaced by 0 with a logged warning, and the
  // rest of the request still applies.
  if (v[6] < 0 || v[6] > h->limits.blob_bytes) {
    v[6] = 0;
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                     "\nWarning: \"blob_bytes\" is an obsolete parameter.\nModification of this "
                     "parameter has been ignored.\n");
  }
  if (v[7] < 0 || v[7] > h->limits.max_bytes_per_blob) {
    v[7] = 0;
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR,
                     "\nWarning: \"max_bytes_per_blob\" is an obsolete parameter.\nModification "
                     "of this parameter has been ignored.\n");
  }
  // Stored only after every check, so a refused request leaves the old options whole.
  std::memcpy(&h->options, v, sizeof v);
  return 0;
}
