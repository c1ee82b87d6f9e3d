// A row of a CLI build's raster-column select list (its 23 columns: id, description,
// database, owner, table, column, cdate, keyword, minimum id, base id, mask, then the
// coordinate reference's false origins and units, its text, SRID and tolerances) read
// into the record.
#pragma once

#include "vyr/cli/statement/primary_calls.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/raster_column_record.h"

namespace vyr::cli {

// A minimum id of 0 reads as 1. *has_ref: the row has a coordinate reference; the
// record's own reference (when it has one) is filled, or zeroed with an empty text.
int rastercolumn_read_row(const PrimaryCalls& calls, vyr::odbc::CliCursor& st, QO_RASTERCOLUMN* out, bool* has_ref);


// The row of an executed select read into the caller's record, checked by the build's
// privilege test and cached; -226 without a row. A record without a coordinate
// reference gets a zeroed one lent for the read (and none afterwards).
int rastercolumn_read_one(DB_INSTANCE* inst, const PrimaryCalls& calls, vyr::odbc::CliCursor& st,
                          int (*check_privileges)(DB_INSTANCE* inst, QO_RASTERCOLUMN* out), QO_RASTERCOLUMN* out);

}  // namespace vyr::cli
