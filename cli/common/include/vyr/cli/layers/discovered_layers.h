// A spatial column of the DBMS's own catalogue that is no layer yet, made the layer
// record a discovery offers: the flags of its type with z, m and the discovered mark, no
// grid of the engine's own, its names, the family's description and the DEFAULTS
// keyword. Each build reads its catalogue and reference systems in its own SQL.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vyr/backend_api.h"
#include "vyr/layer_record.h"

namespace vyr::cli {

// A column as the discovery found it, names trimmed.
struct DiscoveredColumn {
  std::u16string owner, table, column, type;
  int32_t srid;
};

// A column whose reference system could not be read (`rc`), logged; it is left out.
void db_discovered_layer_refused(DB_INSTANCE* inst, int rc, const DiscoveredColumn& column);
// The layer record of the column, its coordinate reference read already; a reference
// system 0 gives the reference's text UNKNOWN.
void db_discovered_layer_fill(const DiscoveredColumn& column, const VYRWCHAR* database, std::u16string_view description,
                              QO_LAYER* layer);

}  // namespace vyr::cli
