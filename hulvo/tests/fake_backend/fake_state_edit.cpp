// Fake exports of the row forms of a versioned update: the set-up is logged with what
// identifies it (registration, column count, last column, row id or ids and state).
#include <string>

#include <vyr/backend/stream_edit.h>
#include <vyr/core/wstring.h>

#include "fake_internal.h"

using fakebe::num;
using fakebe::record;

namespace {

std::string last_column(int16_t count, const DB_COLUMN_DEF* defs) {
  return count > 0 && defs ? vyr::core::narrow(defs[count - 1].name) : "";
}

}  // namespace

extern "C" {

VYR_EXPORT int DB_stream_set_row_state_init(DB_STREAM*, const DB_REGINFO* reg, int16_t count,
                                            const DB_COLUMN_DEF* defs, int64_t row_id) {
  record("DB_stream_set_row_state_init " + std::to_string(reg ? reg->registration_id : 0) + " " +
         std::to_string(count) + " " + last_column(count, defs) + " row=" + std::to_string(row_id));
  return fakebe::result("DB_stream_set_row_state_init");
}

VYR_EXPORT int DB_stream_update_row_state_init(DB_STREAM*, const DB_REGINFO* reg, int16_t count,
                                               const DB_COLUMN_DEF* defs) {
  record("DB_stream_update_row_state_init " + std::to_string(reg ? reg->registration_id : 0) + " " +
         std::to_string(count) + " " + last_column(count, defs));
  return fakebe::result("DB_stream_update_row_state_init");
}

VYR_EXPORT int DB_stream_update_ordered_state_init(DB_STREAM*, const DB_REGINFO* reg, const int64_t* ids,
                                                   int32_t id_count, int16_t count, const DB_COLUMN_DEF* defs,
                                                   const DB_STATE_SELECT* ss) {
  std::string list;
  for (int32_t i = 0; ids && i < id_count; ++i) list += " " + std::to_string(ids[i]);
  record("DB_stream_update_ordered_state_init " + std::to_string(reg ? reg->registration_id : 0) + " " +
         std::to_string(count) + " " + last_column(count, defs) + " state=" + std::to_string(ss ? ss->state_id : 0) +
         " ids" + list);
  return fakebe::result("DB_stream_update_ordered_state_init");
}

}  // extern "C"
