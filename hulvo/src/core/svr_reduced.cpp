// The reduced build's answers, and the two places that give them: the request loop for
// the requests whose arguments it reads here, the handlers for the ones they read.
#include "core/svr_reduced.h"

#include <cstdlib>

#include <vyr/chan/channel.h>
#include <vyr/chan/raster_codecs.h>
#include <vyr/chan/xml_archive_codecs.h>
#include <vyr/core/raster.h>
#include <vyr/errors.h>
#include <vyr/request_codes.h>

#include "core/svr_reply.h"
#include "core/svr_workers.h"

namespace {

using A = SvrReducedArgs;
using T = SvrReducedTail;

int32_t read_longs(VYR_CHANNEL* ch, int n) {
  for (int i = 0; i < n; ++i) {
    int32_t v = 0;
    if (CH_read_long(ch, &v) != 0) return QO_NET_FAILURE;
  }
  return 0;
}

int32_t read_names(VYR_CHANNEL* ch, int32_t table_bound, int32_t column_bound) {
  VYRWCHAR table[227], column[33];
  return CH_read_safe_string(ch, table, table_bound) != 0 || CH_read_safe_string(ch, column, column_bound) != 0
             ? QO_NET_FAILURE
             : 0;
}

int32_t read_args(SVR_HANDLE* h, SvrReducedArgs args) {
  VYR_CHANNEL* ch = h->channel;
  switch (args) {
    case A::kHandler:
    case A::kHandlerAnswers:
    case A::kNone:
      return 0;
    case A::kRasterColumn: {
      QO_RASTERCOLUMN c{};
      int32_t rc = CH_read_rastercolumn(ch, &c);
      CH_rastercolumn_free_coordref(&c);
      return rc != 0 ? QO_NET_FAILURE : 0;
    }
    case A::kBand: {
      QoRasterBand owned;  // frees the band's objects the reader made
      return CH_read_raster_band(ch, &owned.record) != 0 ? QO_NET_FAILURE : 0;
    }
    case A::kRaster: {
      QO_RASTER r{};
      return CH_read_raster(ch, &r) != 0 ? QO_NET_FAILURE : 0;
    }
    case A::kLong1:
      return read_longs(ch, 1);
    case A::kLong2:
      return read_longs(ch, 2);
    case A::kLong3:
      return read_longs(ch, 3);
    case A::kLong4:
      return read_longs(ch, 4);
    case A::kColumnDelete:
      return read_names(ch, 226, 32) != 0 ? QO_NET_FAILURE : read_longs(ch, 1);
    case A::kColumnByName:
      return read_names(ch, 227, 33);
    case A::kRasterQuery: {
      if (read_longs(ch, 2) != 0) return QO_NET_FAILURE;
      QO_RASTERCONSTRAINT c{};
      int32_t rc = CH_read_raster_constraint(ch, &c);
      std::free(c.bands);
      return rc != 0 ? QO_NET_FAILURE : read_longs(ch, 3);
    }
  }
  return 0;
}

int32_t send_answer(SVR_HANDLE* h, const SvrReducedAnswer& a) {
  send_return_code(h, a.answer);
  int32_t rc = 0;
  switch (a.tail) {
    case T::kNone:
      break;
    case T::kRowId:
      rc = h->client_release >= CH_RELEASE_64BIT_IDS ? CH_write_int64(h->channel, 0) : CH_write_long(h->channel, 0);
      break;
    case T::kCount:
      rc = CH_write_long(h->channel, 0);
      break;
    case T::kLastBuffer:
      rc = CH_write_long(h->channel, 1) != 0 ? -1 : CH_write_long(h->channel, 0);
      break;
  }
  return rc != 0 ? int32_t(QO_NET_FAILURE) : a.answer;
}

}  // namespace

const SvrReducedAnswer* svr_reduced_answer(int32_t code) {
  for (int32_t i = 0; i < svr_reduced_answer_count; ++i)
    if (svr_reduced_answers[i].code == code) return &svr_reduced_answers[i];
  return nullptr;
}

int32_t reduced_request_answer(SVR_HANDLE* h, const SvrReducedAnswer& a) {
  if (read_args(h, a.args) != 0) {
    send_return_code(h, QO_NET_FAILURE);
    return QO_NET_FAILURE;
  }
  return send_answer(h, a);
}

const SvrReducedAnswer* reduced_answer_now(const SVR_HANDLE* h) {
  return reduced_build() ? svr_reduced_answer(h->request_code) : nullptr;
}

bool reduced_refused(SVR_HANDLE* h, int32_t* rc) {
  const SvrReducedAnswer* a = reduced_answer_now(h);
  if (!a) return false;
  *rc = send_answer(h, *a);
  return true;
}
