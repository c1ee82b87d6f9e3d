// Requests of areas this server does not serve yet (rasters). Each reads the arguments
// its request carries, so the channel stays in step, and answers "not available"; the
// session goes on. Records (raster) are read whole and released before the answer.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <vyr/chan/channel.h>
#include <vyr/chan/query_codecs.h>
#include <vyr/chan/shape_records.h>
#include <vyr/chan/raster_codecs.h>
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
    {SVR_REQ_RASTERCOLUMN_DELETE, 3, {S(226), S(32), L}},
    {SVR_REQ_RASTERCOLUMN_GET_BY_ID, 1, {L}},
    {SVR_REQ_RASTERCOLUMN_GET_BY_NAME, 2, {S(227), S(33)}},
    {SVR_REQ_RASTERCOLUMN_GET_LIST, 0, {}},
    {SVR_REQ_RASTERCOLUMN_GRANT_ACCESS, 5, {S(227), S(33), L, L, S(33)}},
    {SVR_REQ_RASTERCOLUMN_REVOKE_ACCESS, 4, {S(227), S(33), L, S(33)}},
    {SVR_REQ_RASTERBAND_DELETE, 2, {L, L}},
    {SVR_REQ_RASTERBAND_GET_INFO, 2, {L, L}},
    {SVR_REQ_RASTERBAND_GET_LIST, 2, {L, L}},
    {SVR_REQ_RASTER_DELETE, 2, {L, L}},
    {SVR_REQ_RASTER_GET_INFO, 2, {L, L}},
    {SVR_REQ_RASTERBAND_ATTACH, 3, {L, L, L}},
    {SVR_REQ_RASTERBAND_DETACH, 3, {L, L, L}},
    {SVR_REQ_STREAM_RASTER_FETCH, 1, {L}},  // no raster query runs
    {SVR_REQ_RASTERBAND_GET_SERIALIZED_OBJECT, 4, {L, L, L, L}},
    {SVR_REQ_UNASSIGNED_279, 0, {}},  // no request of this number exists
    {SVR_REQ_RASTERCOLUMN_MIGRATE_STORAGE, 3, {S(226), S(32), S(32)}},
};


// Requests whose arguments hold raster records: each is read
// whole and released before the answer.
const int32_t kRecordRequests[] = {
    SVR_REQ_STREAM_RASTER_QUERY,
    SVR_REQ_RASTERCOLUMN_ALTER, SVR_REQ_RASTERCOLUMN_CREATE, SVR_REQ_RASTERBAND_ALTER, SVR_REQ_RASTERBAND_CREATE,
    SVR_REQ_RASTER_CREATE};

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

int32_t records_read(SVR_HANDLE* h, int32_t code) {
  switch (code) {
    case SVR_REQ_STREAM_RASTER_QUERY: {
      // stream id, raster id, the constraint, column offset, row offset, buffer size
      int32_t rc = arg_read(h, L);
      if (rc == 0) rc = arg_read(h, L);
      QO_RASTERCONSTRAINT constraint;
      if (rc == 0) rc = CH_read_raster_constraint(h->channel, &constraint);
      if (rc == 0) std::free(constraint.bands);
      for (int i = 0; i < 3 && rc == 0; ++i) rc = arg_read(h, L);
      return rc;
    }
    case SVR_REQ_RASTERCOLUMN_ALTER:
    case SVR_REQ_RASTERCOLUMN_CREATE: {
      QO_RASTERCOLUMN column{};
      int32_t rc = CH_read_rastercolumn(h->channel, &column);
      CH_rastercolumn_free_coordref(&column);
      return rc;
    }
    case SVR_REQ_RASTERBAND_ALTER:
    case SVR_REQ_RASTERBAND_CREATE: {
      QO_RASTERBAND band{};
      return CH_read_raster_band(h->channel, &band);
    }
    case SVR_REQ_RASTER_CREATE: {
      QO_RASTER raster{};
      return CH_read_raster(h->channel, &raster);
    }
    default:
      return 0;
  }
}

int32_t request_record_not_available(SVR_HANDLE* h, int32_t code) {
  int32_t rc = records_read(h, code);
  if (rc != 0) {
    send_return_code(h, QO_NET_FAILURE);
    return QO_NET_FAILURE;
  }
  return reply(h, QO_OPERATION_NOT_AVAILABLE);
}

}  // namespace

void svr_unbuilt_requests_install(SVR_REQUEST_FN* table, int32_t size) {
  for (const UnbuiltRequest& r : kUnbuilt)
    if (r.code < size) table[r.code] = request_not_available;
  for (int32_t code : kRecordRequests)
    if (code < size) table[code] = request_record_not_available;
}

