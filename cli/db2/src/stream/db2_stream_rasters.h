// What DB2's streams ask of their raster part, whose code sits in a folder above theirs:
// the part's maker registers these calls (as it registers the part's release and the
// raster column finder), and the streams' fetch, edits and raster-id lookup reach them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sql.h>

#include "connection/db2_instance.h"
#include "vyr/cli/versioning/state_deletes.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/raster_records.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

struct Db2StreamRasterCalls {
  // A fetched row's raster column (the raster id the row holds) into the caller's raster
  // value record (null: nothing to fill) with that raster's bands, and its indicator.
  int (*row_value)(DB_STREAM* stream, int64_t raster_id, void* value, int16_t* indicator);
  // The raster of the row the stream's update selects (the export's arguments); its
  // bands stay with the band table (none handed out).
  int (*raster_id)(DB_STREAM* stream, const DB_REGINFO* registration, const DB_STATE_SELECT* state_select,
                   const VYRWCHAR* column, const int64_t* row_value, int32_t use_row_value, int32_t* raster_id);
  // The rasters of a registered table that no row refers to any more (those the
  // column's triggers marked when their rows went), deleted.
  int (*orphans)(DB_INSTANCE* inst, const DB_REGINFO& registration);
  // Whether two rows of the business table (state 0) and its adds table together refer
  // to the raster (the statement prepared on `statement` when `prepare` is set).
  int (*multiply_used)(DB_INSTANCE* inst, const std::u16string& business, const std::u16string& adds,
                       const VYRWCHAR* rowid_column, const VYRWCHAR* raster_column, int32_t raster_id, bool prepare,
                       vyr::odbc::CliCursor* statement, bool* used);
};

// Sets the calls; answers the ones they replace (null: none).
const Db2StreamRasterCalls* db_stream_raster_calls_set(const Db2StreamRasterCalls* calls);
struct Db2StreamRasterRegistration {
  explicit Db2StreamRasterRegistration(const Db2StreamRasterCalls* calls) { db_stream_raster_calls_set(calls); }
};

// A fetched row's raster column into `value` (null: nothing to fill); without the raster
// part's calls a raster column cannot be read (-83).
int db_stream_row_raster(DB_STREAM* stream, int64_t raster_id, void* value, int16_t* indicator);

// After rows of a registered table went (`rc` the delete's answer): the rasters no row
// refers to any more, their failure the stream's. Without the raster part's calls a
// table with a raster column keeps them (-83).
int db_stream_rasters_after_delete(DB_STREAM* stream, const DB_REGINFO* registration, int rc);

// A delete or update in a state of a table with a raster column: refused (-83) without
// the raster part's calls; with them the rasters the removed or rewritten rows alone
// held go after them (the state-edit policy's raster calls, set by
// db_state_edit_raster_calls).
int db_state_raster_edit_refused(const DB_REGINFO& registration);
void db_state_edit_raster_calls(vyr::cli::StateEditPolicy* policy);

// An edit's raster column at its set-up: the registration's, found among the columns it
// writes (as the edit writes them) with the user holding `required` on it (-25
// otherwise); none for a table without one. Then typed raster among the described
// definitions, so that its value's raster id is what is bound.
int db_edit_find_raster_column(DB_STREAM* stream, const DB_REGINFO* registration,
                               const std::vector<std::u16string>& columns, int32_t required);
void db_edit_type_raster_column(DB_STREAM* stream, std::vector<DB_COLUMN_DEF>* defs);

// A raster value's raster id into an edit's 4-byte buffer: 0 (no raster) is NULL; a
// negative id names no raster and is refused (-66) rather than written.
int db_edit_copy_raster_id(const void* value, unsigned char* buffer, SQLLEN* indicator);

}  // namespace vyr::db2
