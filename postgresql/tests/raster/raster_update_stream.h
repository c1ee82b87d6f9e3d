// A stream set up, as the server sets one up, to update the name column of the rows of
// editor1.images that a condition selects; the raster-id queries run on it.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "vyr/backend_api.h"

namespace vyr::pg::testing {

// Null when the set-up fails. The stream takes the condition (malloc'ed here).
inline DB_STREAM* raster_update_stream(DB_INSTANCE* inst, const DB_REGINFO* reg, const char16_t* condition) {
  DB_STREAM* s = nullptr;
  if (DB_stream_init(&s, inst, nullptr, nullptr) != 0) return nullptr;
  const VYRWCHAR* columns[] = {u"name"};
  size_t n = std::char_traits<char16_t>::length(condition) + 1;
  auto* where = static_cast<VYRWCHAR*>(std::malloc(n * sizeof(VYRWCHAR)));
  std::memcpy(where, condition, n * sizeof(VYRWCHAR));
  if (DB_stream_init_update_table(s, reg, u"editor1.images", 1, columns, where) != 0) {
    DB_stream_free(s);
    std::free(s);
    return nullptr;
  }
  return s;
}

}  // namespace vyr::pg::testing
