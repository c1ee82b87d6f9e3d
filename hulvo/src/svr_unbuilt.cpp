// Requests of areas this server does not serve yet (plug-in streams). Each reads the
// arguments its request carries, so the channel stays in step, and answers "not
// available"; the session goes on.
//
// The plug-in execute reads its typed inputs, a shape input after the set-up answer the
// client waits for. Only input the reader cannot place (an unknown input type) ends the
// connection: the bytes after it cannot be told apart from the next request.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <vyr/chan/channel.h>
#include <vyr/chan/query_codecs.h>
#include <vyr/chan/shape_records.h>
#include <vyr/chan/records.h>
#include <vyr/chan/xml_archive_codecs.h>
#include <vyr/core/errlog.h>
#include <vyr/errors.h>
#include <vyr/shape/shape.h>

#include "svr_internal.h"
#include "svr_request_io.h"
#include "svr_requests.h"

namespace {

constexpr int32_t kNameBoundMax = 1001;

// One argument of a request: its read operation, with the bound of a safe string.
enum class Arg { Long, Ulong, Int64, Safe, Dynamic };
struct ArgRead {
  Arg kind;
  int32_t bound;
};

constexpr ArgRead L{Arg::Long, 0}, U{Arg::Ulong, 0}, I64{Arg::Int64, 0}, D{Arg::Dynamic, 0};
constexpr ArgRead S(int32_t bound) { return {Arg::Safe, bound}; }

struct UnbuiltRequest {
  int32_t code;
  int32_t count;
  ArgRead args[5];
};

// The plain arguments of each request, in the order the client sends them.
const UnbuiltRequest kUnbuilt[] = {
    {SVR_REQ_STREAM_SSA_PREPARE, 3, {L, S(512), D}},
    {SVR_REQ_STREAM_EXECUTE_WITH_SSA, 1, {L}},
    {SVR_REQ_UNASSIGNED_279, 0, {}},  // no request of this number exists
};


const UnbuiltRequest* unbuilt_find(int32_t code) {
  for (const UnbuiltRequest& r : kUnbuilt)
    if (r.code == code) return &r;
  return nullptr;
}

int32_t arg_read(SVR_HANDLE* h, const ArgRead& a) {
  switch (a.kind) {
    case Arg::Long: {
      int32_t v = 0;
      return CH_read_long(h->channel, &v);
    }
    case Arg::Ulong: {
      uint32_t v = 0;
      return CH_read_ulong(h->channel, &v);
    }
    case Arg::Int64: {
      int64_t v = 0;
      return CH_read_int64(h->channel, &v);
    }
    case Arg::Safe: {
      VYRWCHAR text[kNameBoundMax];
      return CH_read_safe_string(h->channel, text, a.bound);
    }
    case Arg::Dynamic: {
      VYRWCHAR* text = nullptr;
      int32_t rc = CH_read_dynamic_string(h->channel, &text);
      std::free(text);
      return rc == QO_CORE_OUT_OF_MEMORY ? 0 : rc;  // skipped whole: the channel is in step
    }
  }
  return QO_NET_FAILURE;
}

int32_t request_not_available(SVR_HANDLE* h, int32_t code) {
  const UnbuiltRequest* r = unbuilt_find(code);
  for (int32_t i = 0; r && i < r->count; ++i) READ_ARG(arg_read(h, r->args[i]));
  return reply(h, QO_OPERATION_NOT_AVAILABLE);
}

// Reads one plug-in input of `type`: 0, a channel failure, or the code that ends the
// request (the client's shape status, a failed shape set-up, an unusable binary value,
// an unknown type).
int32_t plugin_input_read(SVR_HANDLE* h, int32_t type) {
  switch (type) {
    case 1: {
      int16_t v = 0;
      return CH_read_short(h->channel, &v);
    }
    case 2:
      return arg_read(h, L);
    case 3: {
      float v = 0;
      return CH_read_float(h->channel, &v);
    }
    case 4: {
      double v = 0;
      return CH_read_lfloat(h->channel, &v);
    }
    case 5:
    case 14:
      return arg_read(h, D);
    case 6:
    case 13: {
      int32_t length = 0;
      if (CH_read_long(h->channel, &length) != 0 || length < 1) return QO_NET_FAILURE;
      return MUB_read_direct_blob(h->channel, length, 1, nullptr, nullptr);
    }
    case 7: {
      struct tm v{};
      return CH_read_date(h->channel, &v);
    }
    case 8: {
      int32_t status = 0;
      if (CH_read_long(h->channel, &status) != 0) return QO_NET_FAILURE;
      if (status != 0) return status;
      COMPRESSED_FEATURE shape;
      std::memset(&shape, 0, sizeof shape);
      int32_t rc = KxsShapeInit(nullptr, &shape);
      send_return_code(h, rc);  // the client sends the shape only after this
      if (rc != 0) return rc;
      rc = CH_read_compressed_feature(h->channel, &shape);
      KxsShapeFree(&shape);
      return rc == QO_CORE_OUT_OF_MEMORY ? 0 : rc;  // skipped whole: the channel is in step
    }
    default:
      return QO_FAILURE;
  }
}

// Stream id, plug-in kind, input count, the input descriptions, each input in the form
// of its type, the library name.
int32_t request_plugin_execute(SVR_HANDLE* h, int32_t) {
  int32_t stream_id = 0;
  int16_t kind = 0, count = 0, described = 0;
  DB_INPUT_DESC* descs = nullptr;
  READ_ARG(CH_read_long(h->channel, &stream_id));
  READ_ARG(CH_read_short(h->channel, &kind));
  READ_ARG(CH_read_short(h->channel, &count));
  READ_ARG(CH_read_input_desc(h->channel, &described, &descs));
  int32_t rc = 0;
  for (int16_t i = 0; rc == 0 && i < described; ++i) rc = plugin_input_read(h, descs[i].type);
  std::free(descs);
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
    rollback_open_transaction(h);
    server_exit(h, SVR_EXIT_BAD_REQUEST);
  }
  if (rc != 0) return reply(h, rc);
  READ_ARG(arg_read(h, S(512)));
  return reply(h, QO_OPERATION_NOT_AVAILABLE);
}

}  // namespace

void svr_unbuilt_requests_install(SVR_REQUEST_FN* table, int32_t size) {
  for (const UnbuiltRequest& r : kUnbuilt)
    if (r.code < size) table[r.code] = request_not_available;
  if (SVR_REQ_STREAM_SSA_EXECUTE < size) table[SVR_REQ_STREAM_SSA_EXECUTE] = request_plugin_execute;
}

