// An update or delete opened on a stream: what its exports keep between the init and
// the executes. DB_stream_close frees it.
#pragma once

#include <cstdint>
#include <string>

struct DB_STREAM;

namespace vyr::ora {

struct OraChangeStream {
  // The prepared table delete: its table as written after DELETE FROM, the caller's
  // checked condition (empty for none), and whether the stream's statement holds it.
  std::u16string delete_target;
  std::u16string delete_where;
  int32_t delete_prepared = 0;
};

// The stream's record, made on first use; null when it cannot be made.
OraChangeStream* db_change_stream(DB_STREAM* stream);
void db_change_stream_free(DB_STREAM* stream);

}  // namespace vyr::ora
