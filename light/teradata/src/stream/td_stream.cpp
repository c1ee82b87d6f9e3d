// The stream record: creation with the server's options, the caller's parameter
// descriptions, the edit mode of a table without registration, and the release of
// everything a statement made (close) or the whole record's contents (free).
#include <cstdlib>
#include <cstring>

#include "vyr/backend_api.h"
#include "connection/td_instance.h"
#include "catalog/td_names.h"
#include "stream/td_stream.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"

#define TD_FAMILY "dbmisc_io"

namespace vyr::teradata {

}  // namespace vyr::teradata

using namespace vyr::teradata;

extern "C" {

int DB_stream_init(DB_STREAM** out, DB_INSTANCE* inst, const DB_STREAM_CALLER* caller,
                   const DB_STREAM_OPTIONS* options) {
  const int rc = vyr::light::db_stream_create(out, inst, caller, options);
  return rc == 0 && inst ? TD_EXIT(inst, 0) : rc;
}

int DB_stream_set_noreg_dml_mode(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* column, int32_t mode) {
  if (!stream) return 0;
  DB_INSTANCE* inst = stream->common.instance;
  // A refused name leaves the stream as it was; a cut key would be another column.
  if (column && vyr::core::wlen(column) > LIGHT_NAME_LEN - 1)
    return inst ? TD_EXIT(inst, QO_NAME_TOO_LONG) : QO_NAME_TOO_LONG;
  if (table && inst) {
    VYRWCHAR owner[TD_OWNER_LEN] = {}, name[TD_TABLE_LEN] = {};
    if (int rc = db_parse_table_name(inst, table, inst->current_user, nullptr, owner, name)) return TD_EXIT(inst, rc);
    vyr::core::wcopy(stream->sql.owner, TD_OWNER_LEN, owner);
    vyr::core::wcopy(stream->sql.table, TD_TABLE_LEN, name);
  }
  stream->noreg_dml_mode = mode;
  stream->rowid_column[0] = 0;
  if (column) MUB_wstrncat(stream->rowid_column, column, LIGHT_NAME_LEN - 1);
  return inst ? TD_EXIT(inst, 0) : 0;
}

int DB_stream_close(DB_STREAM* stream, int32_t /*free_state*/, int32_t free_all) {
  if (!stream) return 0;
  db_free_attribute_buffers(stream);
  vyr::light::db_stream_record_reset(stream, free_all);
  if (stream->common.instance) TD_EXIT_VOID(stream->common.instance);
  return 0;
}

int DB_stream_free(DB_STREAM* stream) {
  if (!stream) return 0;
  DB_stream_close(stream, 1, 1);
  if (stream->common.instance) TD_EXIT_VOID(stream->common.instance);
  return 0;
}

}  // extern "C"

#undef TD_FAMILY  // the trace family of this file only
