// Load-only and normal I/O modes of a layer: a bulk load runs without the storage
// indexes, the cascade-delete trigger and the grid cells; the return proves the keys,
// builds the grid again and makes every index anew.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

// Registration flags the switches read.

// The switches on the cached layer. Load-only: 0, or the failure of emptying S<n> (or,
// for shapes kept in the business table, of dropping the attribute index). Normal: 0,
// -1012 when the grid sizes are invalid (all but the grid rebuild done) or the first
// failure; the grid rebuild of a binary layer answers -1008 here.
int db_layer_load_only(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_REGINFO& reg);
int db_layer_normal_io(DB_INSTANCE* inst, QO_LAYER& layer, const DB_REGINFO& reg, const DB_DBTUNE_KEYWORD* k);

// An SDO_GEOMETRY layer back in normal mode: its column's metadata (made when missing),
// the attribute index dropped, and with `rebuild` the column's Oracle Spatial index made
// again, on the adds table too when multiversioned. The first failure.
int S_sdo_set_normal_io_mode(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_REGINFO& reg,
                             const DB_DBTUNE_KEYWORD* k, bool rebuild);

// Empties S<n>, its storage kept: 0, -20 without the table, -51.
int S_delete_all_spix_recs(DB_INSTANCE* inst, const QO_LAYER& layer);

}  // namespace vyr::ora
