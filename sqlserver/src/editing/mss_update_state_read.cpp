// The versioned read of an update in a state, as the folders below state_edits/ reach it.
#include "editing/mss_edit.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

int db_update_state_read_prepare(DB_STREAM* stream, const DB_REGINFO& registration, const DB_STATE_SELECT* select,
                                 const VYRWCHAR* column, const int64_t* row_id, vyr::odbc::CliCursor* cursor) {
  MssEditState* e = stream->edit;
  if (!e || !e->update_state || !e->update_state_read) return QO_NOT_SET_UP;
  return e->update_state_read(stream, registration, select, column, row_id, cursor);
}

}  // namespace vyr::sqlserver
