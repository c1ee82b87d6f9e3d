// A raster column added to its business table (and to its adds table when the table is
// multiversioned): refused while rows hold values in a column of that name, the column
// added as a nullable INTEGER with its index, and the triggers that keep its raster ids
// honest made. What differs per DBMS (names, how a statement runs and which of its
// failures are none, the triggers) is the caller's policy.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

struct RasterAlterPolicy {
  // A check before anything is sent (the DBTUNE keyword, the names); its code as it is.
  int (*check)(DB_INSTANCE* inst, const QO_RASTERCOLUMN& column, const DB_REGINFO& registration);
  std::u16string (*business)(DB_INSTANCE* inst, const QO_RASTERCOLUMN& column);
  std::u16string (*adds)(DB_INSTANCE* inst, const QO_RASTERCOLUMN& column, const DB_REGINFO& registration);
  // The count a statement answers; a column that is not there yet counts none.
  int (*count)(DB_INSTANCE* inst, const std::u16string& sql, int32_t* value);
  // One statement, committed; with `exists_ok` a column there already is no failure.
  int (*ddl)(DB_INSTANCE* inst, const std::u16string& sql, bool exists_ok);
  // What the DBMS records beside a new column (may be null); its failure is none.
  void (*column_added)(DB_INSTANCE* inst, const QO_RASTERCOLUMN& column);
  int (*create_triggers)(DB_INSTANCE* inst, const QO_RASTERCOLUMN& column);
};

// -193 while rows hold values in the column; else the first failing statement's code,
// what earlier statements made left for the caller to drop.
int db_rastercolumn_alter_user_table(const RasterAlterPolicy& p, DB_INSTANCE* inst, const QO_RASTERCOLUMN& column,
                                     const DB_REGINFO& registration);

}  // namespace vyr::cli
