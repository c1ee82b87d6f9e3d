// The raster of the row an update selects, asked before the raster is rewritten: the
// raster column's value in the update's selection (its condition, its one fixed row, or
// the row each row's values name), or in a state's version of it. The raster column, the
// statement and the SELECT it holds are the stream's raster part's. The build hands in
// its names, its update's selection and its versioned read.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/cli/raster_store/stream_raster.h"
#include "vyr/cli/stream/stream_record.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

struct StreamRasterIdPolicy {
  const StreamRasterHost* host;
  // The stream's table as its edits and queries write it, and a registration's table as
  // the raster column's look-up by name takes it.
  std::u16string (*stream_table)(const DB_STREAM* stream);
  std::u16string (*registration_table)(const DB_REGINFO& registration);
  // A column name as a statement writes it.
  std::u16string (*column_name)(const std::u16string& name);
  // The update's condition ("" for every row); -1008 when each row's values name their
  // row, -10 without an update set up.
  int (*update_condition)(DB_STREAM* stream, std::u16string* condition);
  // The versioned read of `column` of the rows the update in the state selects (the row
  // id's value bound when given), prepared and bound on `cursor`.
  int (*state_read_prepare)(DB_STREAM* stream, const DB_REGINFO& registration, const DB_STATE_SELECT* select,
                            const VYRWCHAR* column, const int64_t* row_id, vyr::odbc::CliCursor* cursor);
  // A failure of the DBMS made the stream's extended error.
  void (*take_error)(DB_INSTANCE* inst, DB_STREAM* stream);
};

// 0 with the raster id (0 for a row without one); -235 when no row is selected, -1008
// with "selection not unique." logged when more than one is; a failure of the DBMS is the
// stream's extended error too.
// `record`: the stream's own record (its key column of a table without registration).
int stream_raster_query_id(const StreamRasterIdPolicy& policy, DB_STREAM* stream, const StreamRecord& record,
                           const DB_REGINFO* registration, const DB_STATE_SELECT* state_select, const VYRWCHAR* column,
                           const int64_t* row_value, int32_t use_row_value, int32_t* raster_id);

}  // namespace vyr::cli
