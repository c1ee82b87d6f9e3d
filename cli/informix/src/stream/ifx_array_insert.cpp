// Array inserts on Informix: the statement set up by DB_stream_init_insert_table already
// binds every row's values from its marker record when the row executes, so the array
// set-up only checks that the caller gives as many columns as the statement inserts (a
// caller's types are not compared: each row's values are read by the described columns).
#include "stream/ifx_insert.h"
#include "stream/ifx_stream.h"
#include "vyr/backend/stream_insert.h"
#include "vyr/common/state.h"
#include "vyr/errors.h"

extern "C" {

int DB_stream_init_array_insert(DB_STREAM* stream, int16_t column_count, const DB_COLUMN_DEF* defs, int32_t) {
  if (!stream || !stream->common.instance || !defs) return QO_INVALID_POINTER;
  vyr_xerr_clear(&stream->common.xerr);
  const vyr::informix::InsertState* ins = stream->insert;
  if (!ins || !ins->statement) return QO_NOT_SET_UP;
  if (column_count != int16_t(ins->defs.size())) return QO_INVALID_PARAM_VALUE;
  return 0;
}

}  // extern "C"
