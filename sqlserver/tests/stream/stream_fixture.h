// Streams of the tests: made and freed as the server does (DB_stream_free, then free).
#pragma once

#include <cstdlib>

#include <gtest/gtest.h>

#include "connection/mss_stream.h"

namespace msstest {

inline DB_STREAM* make_stream(DB_INSTANCE* inst, int32_t max_array) {
  DB_STREAM_OPTIONS options{};
  options.maxarraysize = max_array;
  const DB_STREAM_CALLER caller{u"editor1", "12_3"};
  DB_STREAM* s = nullptr;
  EXPECT_EQ(DB_stream_init(&s, inst, &caller, &options), 0);
  return s;
}

inline void free_stream(DB_STREAM* s) {
  DB_stream_free(s);
  std::free(s);
}

}  // namespace msstest
