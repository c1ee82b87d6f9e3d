// What every request handler does with the channel: read all arguments first, answer a
// failed read with -10, and stop at a failed result write.
#pragma once

#include <cstdlib>

#include <vyr/chan/channel.h>
#include <vyr/chan/query_codecs.h>
#include <vyr/errors.h>

#include "core/svr_buf.h"
#include "core/svr_handle.h"
#include "core/svr_reply.h"
#include "core/svr_workers.h"

// A failed argument read: answer -10 and end the handler.
#define READ_ARG(expr)                     \
  do {                                     \
    if ((expr) != 0) {                     \
      send_return_code(h, QO_NET_FAILURE); \
      return QO_NET_FAILURE;               \
    }                                      \
  } while (0)

// A failed result write ends the handler with -10.
#define WRITE_RESULT(expr)                  \
  do {                                      \
    if ((expr) != 0) return QO_NET_FAILURE; \
  } while (0)

// A construct read from the channel, freed with the handler whatever it answers.
struct ConstructArg {
  DB_SQL_CONSTRUCT c{};
  ConstructArg() = default;
  ConstructArg(const ConstructArg&) = delete;
  ConstructArg& operator=(const ConstructArg&) = delete;
  ~ConstructArg() { CH_free_construct(&c); }
};

// Code-only reply.
inline int32_t reply(SVR_HANDLE* h, int32_t rc) {
  send_return_code(h, rc);
  return rc;
}

// Row ids a request says `count` of, in storage grown as they arrive: a count that no ids
// follow costs no memory. 0; -999 when memory ran out (the rest of the ids are read and
// dropped, so the next request starts in step); -10 when the channel failed.
struct RequestIds {
  int64_t* v = nullptr;
  RequestIds() = default;
  RequestIds(const RequestIds&) = delete;
  RequestIds& operator=(const RequestIds&) = delete;
  ~RequestIds() { std::free(v); }
};

inline int32_t read_request_ids(SVR_HANDLE* h, int64_t count, RequestIds* ids) {
  constexpr int64_t kPiece = 4096;
  int64_t room = 0;
  for (int64_t got = 0; got < count;) {
    int64_t take = count - got < kPiece ? count - got : kPiece;
    if (got + take > room) {
      int64_t want = room * 2 > got + take ? room * 2 : got + take;
      void* grown = std::realloc(ids->v, static_cast<size_t>(want) * sizeof(int64_t));
      if (!grown) {
        int64_t dropped[kPiece];
        for (int64_t left = count - got; left > 0; left -= take) {
          take = left < kPiece ? left : kPiece;
          if (CH_read_fid_array(h->channel, dropped, take) != 0) return QO_NET_FAILURE;
        }
        return QO_OUT_OF_MEMORY;
      }
      ids->v = static_cast<int64_t*>(grown);
      room = want;
    }
    if (CH_read_fid_array(h->channel, ids->v + got, take) != 0) return QO_NET_FAILURE;
    got += take;
  }
  return 0;
}
