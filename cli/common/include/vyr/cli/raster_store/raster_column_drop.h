// A raster column's four side tables (or the views over a base column's) dropped, one
// that is not there taken as gone. The names and how a statement runs are the caller's.
#pragma once

#include <string>

#include "vyr/backend_api.h"
#include "vyr/cli/raster_store/raster_bands.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

struct RasterSidePolicy {
  // The side table's name, or an empty text for a name the DBMS cannot take as it is.
  std::u16string (*side)(DB_INSTANCE* inst, const QO_RASTERCOLUMN& column, RasterSideTable which);
  // One statement, committed; -37 for an object that is not there.
  int (*ddl)(DB_INSTANCE* inst, const std::u16string& sql);
  void (*clear_error)(DB_INSTANCE* inst);
};

// `kind` is "DROP TABLE " or "DROP VIEW "; -66 for a name that cannot be used, else the
// first failing drop's code.
int db_rastercolumn_drop_objects(const RasterSidePolicy& p, DB_INSTANCE* inst, const QO_RASTERCOLUMN& column,
                                 const char16_t* kind);

// The raster column taken off its business table and, for a multiversioned registration,
// off the adds table; how it is taken off is the build's.
struct RasterColumnRemovalPolicy {
  std::u16string (*business_table)(DB_INSTANCE* inst, const QO_RASTERCOLUMN& column);
  std::u16string (*adds_table)(DB_INSTANCE* inst, const QO_RASTERCOLUMN& column, const DB_REGINFO& registration);
  // `adds` empty: the business table alone.
  int (*remove_column)(DB_INSTANCE* inst, const std::u16string& business, const std::u16string& adds,
                       const VYRWCHAR* column);
};
int db_rastercolumn_set_null(const RasterColumnRemovalPolicy& p, DB_INSTANCE* inst, const QO_RASTERCOLUMN& column,
                             const DB_REGINFO* registration);
// The column dropped from the business table, then from the adds table when there is one.
int db_rastercolumn_drop_column(DB_INSTANCE* inst, const std::u16string& business, const std::u16string& adds,
                                const VYRWCHAR* column);

}  // namespace vyr::cli
