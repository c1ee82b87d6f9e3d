// Plug-in stream requests: a stream takes a plug-in with typed inputs (126) or with one
// text (127), and a plug-in stream runs (128).
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <vyr/chan/channel.h>
#include <vyr/chan/query_codecs.h>
#include <vyr/chan/records.h>
#include <vyr/chan/shape_records.h>
#include <vyr/chan/stream_buffer.h>
#include <vyr/core/errlog.h>
#include <vyr/errors.h>
#include <vyr/shape/feature.h>
#include <vyr/shape/shape.h>

#include "core/svr_reduced.h"
#include "core/svr_reply.h"
#include "core/svr_request_io.h"
#include "core/svr_top.h"
#include "edit/svr_edit.h"
#include "plugin/svr_plugin.h"
#include "query/svr_query.h"

namespace {

constexpr int32_t kLibraryBound = 512;

// The typed inputs of request 126, freed with the handler.
struct PluginInputs {
  std::vector<DB_INPUT_DESC> descs;
  std::vector<void*> values;
  ~PluginInputs() {
    for (size_t i = 0; i < values.size(); ++i) {
      void* v = values[i];
      if (!v) continue;
      switch (descs[i].type) {
        case DB_CT_BLOB:
        case DB_CT_CLOB:
          std::free(static_cast<DB_BLOB_VALUE*>(v)->data);
          break;
        case DB_CT_SHAPE: {
          COMPRESSED_FEATURE* f = static_cast<COMPRESSED_FEATURE*>(v);
          KxCoordRefFree(f->coordref);
          f->coordref = nullptr;
          MUB_comp_feature_free(f);
          break;
        }
        default:
          break;
      }
      std::free(v);
    }
  }
};

// Reads one input of `type` into a value of its own: 0, a channel failure, or the code
// that ends the request (the client's shape status, a failed shape set-up, an unusable
// binary value, an unknown type).
int32_t plugin_input_read(SVR_HANDLE* h, int32_t type, void** out) {
  *out = nullptr;
  switch (type) {
    case DB_CT_SMALLINT: {
      auto* v = static_cast<int16_t*>(std::calloc(1, sizeof(int16_t)));
      *out = v;
      return v ? CH_read_short(h->channel, v) : QO_OUT_OF_MEMORY;
    }
    case DB_CT_INTEGER: {
      auto* v = static_cast<int32_t*>(std::calloc(1, sizeof(int32_t)));
      *out = v;
      return v ? CH_read_long(h->channel, v) : QO_OUT_OF_MEMORY;
    }
    case DB_CT_FLOAT: {
      auto* v = static_cast<float*>(std::calloc(1, sizeof(float)));
      *out = v;
      return v ? CH_read_float(h->channel, v) : QO_OUT_OF_MEMORY;
    }
    case DB_CT_DOUBLE: {
      auto* v = static_cast<double*>(std::calloc(1, sizeof(double)));
      *out = v;
      return v ? CH_read_lfloat(h->channel, v) : QO_OUT_OF_MEMORY;
    }
    case DB_CT_STRING:
    case DB_CT_NSTRING: {
      VYRWCHAR* text = nullptr;
      int32_t rc = CH_read_dynamic_string(h->channel, &text);
      *out = text;
      return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc;
    }
    case DB_CT_BLOB:
    case DB_CT_CLOB: {
      int32_t length = 0;
      if (CH_read_long(h->channel, &length) != 0 || length < 1) return QO_NET_FAILURE;
      auto* v = static_cast<DB_BLOB_VALUE*>(std::calloc(1, sizeof(DB_BLOB_VALUE)));
      if (v) v->data = static_cast<uint8_t*>(std::malloc(size_t(length)));
      *out = v;
      bool room = v && v->data;
      if (v) v->capacity = room ? length : 0;
      int32_t rc = MUB_read_direct_blob(h->channel, length, room ? 0 : 1, nullptr, room ? v : nullptr);
      if (rc == 0 && !room) return QO_OUT_OF_MEMORY;  // read and dropped: the channel is in step
      return rc;
    }
    case DB_CT_DATE: {
      struct tm t{};
      if (CH_read_date(h->channel, &t) != 0) return QO_NET_FAILURE;
      auto* v = static_cast<DB_DATE_VALUE*>(std::calloc(1, sizeof(DB_DATE_VALUE)));
      *out = v;
      if (!v) return QO_OUT_OF_MEMORY;
      *v = DB_DATE_VALUE{t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon, t.tm_year, t.tm_wday, t.tm_yday, t.tm_isdst};
      return 0;
    }
    case DB_CT_SHAPE: {
      int32_t status = 0;
      if (CH_read_long(h->channel, &status) != 0) return QO_NET_FAILURE;
      if (status != 0) return status;
      auto* f = static_cast<COMPRESSED_FEATURE*>(std::calloc(1, sizeof(COMPRESSED_FEATURE)));
      *out = f;
      int32_t rc = f ? KxsShapeInit(nullptr, f) : QO_OUT_OF_MEMORY;
      send_return_code(h, rc);  // the client sends the shape only after this
      if (rc != 0) return rc;
      rc = CH_read_compressed_feature(h->channel, f);
      return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc;
    }
    default:
      return QO_FAILURE;
  }
}

int32_t plugin_stream_find(SVR_HANDLE* h, int32_t id, SVR_STREAM** s) {
  int32_t rc = stream_find(id, h, s);
  if (rc != 0) return rc;
  stream_errors_reset(*s);
  return stream_query(*s) && stream_plugin(*s) ? 0 : QO_OUT_OF_MEMORY;
}

// Every shape column's row value starts as an empty shape in the reference given.
void plugin_empty_shapes(SVR_QUERY* q, KxCoordRef* ref) {
  for (int16_t i = 0; i < q->column_count; ++i) {
    if (q->columns[i].type != DB_CT_SHAPE || !q->values || !q->values[i]) continue;
    COMPRESSED_FEATURE* f = static_cast<COMPRESSED_FEATURE*>(q->values[i]);
    MUB_comp_feature_free(f);
    std::memset(f, 0, sizeof *f);
    KxsShapeInit(ref, f);
  }
}

// After the reply of request 126: the stream's buffers and row holders for its kind.
int32_t plugin_kind_setup(SVR_STREAM* s, int16_t kind) {
  SVR_PLUGIN* p = s->plugin;
  SVR_QUERY* q = s->query;
  p->kind = kind;
  int32_t rc = 0;
  if (kind == SSA_KIND_QUERY) {
    rc = stream_buffers_setup(s, SB_TYPE_TO_CLIENT);
  } else {
    rc = edit_row_block_setup(s, q->column_count, q->columns);
    SVR_EDIT* e = s->edit;
    for (int16_t i = 0; rc == 0 && e && i < e->column_count; ++i)
      if (e->defs[i].type == DB_CT_SHAPE) KxsShapeInit(p->coordref, &e->shapes[i]);
  }
  if (rc == 0) plugin_empty_shapes(q, p->coordref);
  return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc;
}

// Stream id, plug-in kind, input count, the input descriptions, each input in the form
// of its type, the library name.
int32_t stream_ssa_execute(SVR_HANDLE* h, int32_t) {
  int32_t stream_id = 0;
  int16_t kind = 0, count = 0, described = 0;
  DB_INPUT_DESC* descs = nullptr;
  READ_ARG(CH_read_long(h->channel, &stream_id));
  READ_ARG(CH_read_short(h->channel, &kind));
  READ_ARG(CH_read_short(h->channel, &count));
  READ_ARG(CH_read_input_desc(h->channel, &described, &descs));
  PluginInputs in;
  int32_t rc = 0;
  try {
    in.descs.assign(descs, descs + (described > 0 ? described : 0));
    in.values.assign(in.descs.size(), nullptr);
  } catch (...) {
    rc = QO_OUT_OF_MEMORY;
  }
  std::free(descs);
  for (size_t i = 0; rc == 0 && i < in.descs.size(); ++i) rc = plugin_input_read(h, in.descs[i].type, &in.values[i]);
  if (rc == QO_NET_FAILURE) {
    send_return_code(h, QO_NET_FAILURE);
    CH_flush(h->channel);
    return QO_NET_FAILURE;
  }
  if (rc == QO_FAILURE) {
    // The inputs after an unknown type cannot be told from the next request.
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Plug-in input of an unknown type.  Ending the connection.\n");
    send_return_code(h, QO_FAILURE);
    CH_flush(h->channel);
    top_connection_end(h, SVR_EXIT_BAD_REQUEST);
  }
  if (rc != 0) return reply(h, rc);
  VYRWCHAR library[kLibraryBound];
  READ_ARG(CH_read_safe_string(h->channel, library, kLibraryBound));
  if (int32_t rc = 0; reduced_refused(h, &rc)) return rc;

  SVR_STREAM* s = nullptr;
  rc = plugin_stream_find(h, stream_id, &s);
  if (rc == 0 && kind != SSA_KIND_QUERY && kind != SSA_KIND_INSERT) rc = QO_INVALID_PARAM_VALUE;
  KxCoordRef* ref = nullptr;
  if (rc == 0 && KxCoordRefCreate(&ref) != 0) rc = QO_OUT_OF_MEMORY;
  if (rc == 0)
    rc = plugin_stream_init(h, s, in.descs.data(), in.values.data(), library, int32_t(in.descs.size()), ref);
  KxCoordRefFree(ref);
  if (rc == QO_NET_FAILURE) return rc;
  send_return_code(h, rc);
  if (rc != 0) return rc;
  SVR_QUERY* q = s->query;
  WRITE_RESULT(CH_write_column_def(h->channel, q->column_count, q->columns));
  WRITE_RESULT(CH_write_coordref(h->channel, s->plugin->coordref));
  CH_flush(h->channel);
  // What fails from here is the request's result; the client has its reply.
  return plugin_kind_setup(s, kind);
}

// Stream id, library name, the text the plug-in is handed.
int32_t stream_ssa_prepare(SVR_HANDLE* h, int32_t) {
  int32_t stream_id = 0;
  VYRWCHAR library[kLibraryBound];
  READ_ARG(CH_read_long(h->channel, &stream_id));
  READ_ARG(CH_read_safe_string(h->channel, library, kLibraryBound));
  VYRWCHAR* text = nullptr;
  int32_t rc = CH_read_dynamic_string(h->channel, &text);
  if (rc != 0) {
    std::free(text);
    send_return_code(h, QO_NET_FAILURE);
    return QO_NET_FAILURE;
  }
  if (reduced_refused(h, &rc)) {
    std::free(text);
    return rc;
  }
  SVR_STREAM* s = nullptr;
  rc = plugin_stream_find(h, stream_id, &s);
  if (rc == 0) {
    int32_t length = 0;
    while (text && text[length]) ++length;
    DB_INPUT_DESC desc{DB_CT_STRING, length};
    void* value = text;
    rc = plugin_stream_init(h, s, &desc, &value, library, 1, nullptr);
    if (rc == 0) plugin_empty_shapes(s->query, nullptr);
  }
  std::free(text);
  if (rc == QO_NET_FAILURE) return rc;
  return reply(h, rc);
}

// One buffer of rows from the client, each handed to the plug-in.
int32_t plugin_insert_buffer(SVR_STREAM* s) {
  SVR_HANDLE* h = s->server;
  SVR_EDIT* e = s->edit;
  if (CH_write_long(h->channel, 0) != 0) return QO_NET_FAILURE;  // ready
  SB_BUFFER* sb = s->stream_buffer ? s->stream_buffer->sb : nullptr;
  if (!sb) return QO_INVALID_STREAM;
  SB_reset(sb);
  if (SB_receive_buffer(h->channel, sb) != 0) return QO_NET_FAILURE;
  stream_buffer_account(s);
  SB_ROW row{e->column_count, e->defs, e->sb_values, e->sb_lengths, e->indicators};
  int32_t rc = 0;
  while (rc == 0) {
    rc = buffer_row_take(s, &row);
    if (rc == QO_NO_MORE_ROWS) {
      rc = 0;
      break;
    }
    if (rc == 0) rc = plugin_exec(s, SSA_EXEC_ROW, e->exec, e->indicators);
    free_large_values(s);
    if (rc == QO_NO_MORE_ROWS) rc = 0;  // no output for that row
    if (rc != 0) drain_buffer_rows(s, &row);
  }
  return rc;
}

int32_t stream_execute_with_ssa(SVR_HANDLE* h, int32_t) {
  int32_t stream_id = 0;
  READ_ARG(CH_read_long(h->channel, &stream_id));
  SVR_STREAM* s = nullptr;
  int32_t rc = plugin_stream_find(h, stream_id, &s);
  if (rc != 0) return reply(h, rc);
  SVR_PLUGIN* p = s->plugin;
  if (!stream_plugin_active(s) || (p->kind != SSA_KIND_QUERY && p->kind != SSA_KIND_INSERT))
    return reply(h, QO_NOT_SET_UP);
  if (p->kind == SSA_KIND_QUERY) return stream_execute(h, s);
  if (!s->edit || !s->edit->exec) return reply(h, QO_NOT_SET_UP);
  if (s->buffered_insert) {
    rc = plugin_insert_buffer(s);
    if (rc != 0 && rc != QO_NET_FAILURE && s->xerr.code == 0) s->xerr.code = rc;
    return rc;
  }
  rc = read_row_out_of_band(s);
  if (rc == 0) rc = plugin_exec(s, SSA_EXEC_ROW, s->edit->exec, s->edit->indicators);
  free_large_values(s);
  if (rc == QO_NET_FAILURE) return rc;
  if (rc == QO_NO_MORE_ROWS) rc = 0;  // the plug-in took the row without output
  return reply(h, rc);
}

}  // namespace

const SvrRequestEntry svr_plugin_requests[] = {
    {SVR_REQ_STREAM_SSA_EXECUTE, stream_ssa_execute},
    {SVR_REQ_STREAM_SSA_PREPARE, stream_ssa_prepare},
    {SVR_REQ_STREAM_EXECUTE_WITH_SSA, stream_execute_with_ssa},
};
const int32_t svr_plugin_request_count = sizeof svr_plugin_requests / sizeof svr_plugin_requests[0];
