// A raster column's catalogue row on Informix: RASTER_COLUMNS joined to the engine's
// spatial references, written through the admin schema's procedures inside the update
// transaction, and what the connected user may do with the column's business table.
#pragma once

#include <cstdint>
#include <new>
#include <string>

#include "connection/ifx_instance.h"
#include "vyr/cli/raster_store/raster_bands.h"
#include "vyr/cli/raster_store/raster_column_defs.h"
#include "vyr/errors.h"
#include "vyr/raster_column_record.h"

namespace vyr::informix {

// A side table of the column: "<database>:<owner>.vyr_<stem>_<n>" in the business
// table's database and owner; empty when a part is no plain name.
std::u16string db_raster_side_table(DB_INSTANCE* inst, const QO_RASTERCOLUMN& column, vyr::cli::RasterSideTable which);

// The row's select list with its spatial reference, up to its condition.
std::u16string db_raster_column_select(const DB_INSTANCE* inst);

// All (30) for the connected user's own table in the current database; else what the user
// holds on it (none being a mask of 0, not a failure).
int db_raster_column_privileges(DB_INSTANCE* inst, QO_RASTERCOLUMN* out);

// Informix's procedures and texts for the shared catalogue bodies.
const vyr::cli::RasterColumnDefPolicy& db_raster_column_policy();

// True when the column's SRID is used by more than one raster column or layer (either of
// a layer's SRIDs).
int db_raster_spatial_ref_shared(DB_INSTANCE* inst, int32_t rastercolumn_id, bool* shared);

// A failed export logged ("<name> error %d\n" as `message`); the code returned as it is.
int db_raster_export_failure(DB_INSTANCE* inst, const char* message, int rc);

// An export's body run with its failure logged; no allocation failure leaves it.
template <class Body>
int db_raster_guarded(DB_INSTANCE* inst, const char* message, Body&& body) {
  int rc = 0;
  try {
    rc = body();
  } catch (const std::bad_alloc&) {
    rc = QO_OUT_OF_MEMORY;
  }
  return db_raster_export_failure(inst, message, rc);
}

}  // namespace vyr::informix
