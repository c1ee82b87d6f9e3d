// What shape values of a CLI stream need beside their bytes: a long value read whole in
// its pieces, and the coordinate reference a layer that is not registered settles from
// the SRID of its first value.
#pragma once

#include <cstdint>
#include <vector>

#include "vyr/layer_record.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/shape/coordref.h"

namespace vyr::cli {

// The whole long value of a column of the cursor's current row, taken in the pieces
// long values come in; *null true for NULL.
int db_cursor_read_long_value(vyr::odbc::CliCursor* cursor, int16_t column, std::vector<uint8_t>* value, bool* null);

// The layer's reference for `srid`: the stream's own reference when the client gave one
// (copied with its text), else the projection library's system of the srid with its
// default origins and units, else the engine's spatial reference of the srid (or the
// default reference when there is none). A DBMS failure of the stream's read is copied
// into the stream's extended error.
int db_adopt_srid(DB_INSTANCE* inst, DB_STREAM* stream, const KxCoordRef* stream_ref, QO_LAYER* layer, int32_t srid);

}  // namespace vyr::cli
