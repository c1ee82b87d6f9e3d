// The raster columns the connected user may read, as one block the caller frees: the
// records, their coordinate references and the references' texts. The build hands in its
// select text, its current database and the privileges of each entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/cli/statement/primary_calls.h"
#include "vyr/common/raster_cache.h"
#include "vyr/raster_column_record.h"
#include "vyr/shape/coordref.h"

namespace vyr::cli {

// One raster column read for the listing, with room for its coordinate reference.
struct RasterColumnEntry {
  QO_RASTERCOLUMN record{};
  KxCoordRef ref{};
  char text[RASTERCOLUMN_TEXT_BYTES] = {};
  bool has_ref = false;
};

struct RasterColumnListPolicy {
  // The DEFAULTS parameter that keeps the listing to the current database; below 0 the
  // listing is never kept to it (and DEFAULTS is not read).
  int32_t cross_db_filter_param;
  // The select list of the rows (rastercolumn_read_row's), ordered by id; with
  // by_database one text marker, the database.
  std::u16string (*select_sql)(DB_INSTANCE* inst, bool by_database);
  std::u16string (*current_database)(DB_INSTANCE* inst);
  // Each entry's permissions on its business table.
  int (*fill_privileges)(DB_INSTANCE* inst, std::vector<RasterColumnEntry>& entries);
};

// Only the entries with SELECT are listed; none: no list and a count of 0.
int rastercolumn_list(DB_INSTANCE* inst, const PrimaryCalls& calls, const RasterColumnListPolicy& policy,
                      QO_RASTERCOLUMN** list, int32_t* count);

}  // namespace vyr::cli
