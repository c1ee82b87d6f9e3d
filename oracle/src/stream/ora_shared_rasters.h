// GeoRaster and ST_Raster values of a multiversioned table: the DBMS triggers on its
// tables remove a value's raster data when its row goes or its value is replaced, also
// when a row of another version still names that raster (a version's copy of a row
// keeps the source's value). Before such rows go or change, the rows that stay are
// asked whether they name one of those rasters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/ora_instance.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"

struct DB_STREAM;

namespace vyr::ora {

// A multiversioned table whose raster column's values are GeoRaster or ST_Raster
// objects, its column's record in *column; *rc the catalogue's failure.
bool db_versioned_object_rasters(DB_INSTANCE* inst, const DB_REGINFO* registration, QO_RASTERCOLUMN* column,
                                 int32_t* rc);

// One table of the check: `going` selects its rows about to go or change (empty: none
// of them), and `removes` says whether its trigger removes their rasters' data.
struct OraRasterRows {
  std::u16string table;
  std::u16string going;
  bool removes = true;
};

// Whether a row of the tables that stays names a raster whose data the going rows'
// triggers remove. A row's condition is asked once, over its own table as the caller's
// statement will ask it, so a condition that is NULL for a row keeps that row among the
// staying ones. 0 with *shared, or the failure (the DBMS error in the stream).
int32_t db_rasters_named_by_staying_rows(DB_STREAM* stream, const QO_RASTERCOLUMN& column,
                                         const std::vector<OraRasterRows>& tables, bool* shared);

// The same over the ids of the rows about to go, each table's own: checks of 150
// different ids at most, a row's versions in the tables in the same check, so no text
// grows with the count. A going row of another check counts as staying there: a raster
// that two going rows of different ids share is refused.
struct OraRasterIdRows {
  std::u16string table;
  std::vector<int64_t> ids;
  bool removes = true;
};
int32_t db_rasters_named_by_staying_rows_of_ids(DB_STREAM* stream, const QO_RASTERCOLUMN& column,
                                                const std::u16string& rowid,
                                                const std::vector<OraRasterIdRows>& tables, bool* shared);

}  // namespace vyr::ora
