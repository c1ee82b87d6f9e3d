// A layer's rows written through the admin schema's procedures on a CLI back-end: its
// row of the layers table inserted with its srid or its definition updated (the secondary
// srid found or made when the update asks for it), and its geometry-columns row. Nothing
// is committed here. The calls' texts, the DBMS's duplicate-key code and the srid choice
// are the build's.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/cli/statement/primary_calls.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"

namespace vyr::cli {

struct LayerRowWritePolicy {
  const PrimaryCalls* calls;
  // The insert call with 27 markers, the update call with 21.
  std::u16string (*insert_call)(const DB_INSTANCE* inst);
  std::u16string (*update_call)(const DB_INSTANCE* inst);
  // The geometry-columns insert call with 11 markers, and the layer's feature table.
  std::u16string (*geocol_call)(const DB_INSTANCE* inst);
  std::u16string (*feature_table)(const QO_LAYER& layer);
  // The native code of a duplicate key: the layer is there already (-19).
  int32_t duplicate_key_code;
  // The srid of a stored reference equal to this one, or a new one.
  int (*find_srid)(DB_INSTANCE* inst, KxCoordRef* ref, int32_t* srid);
  // The geometry type a layer's flags give.
  void (*geometry_type)(int32_t eflags, int32_t* geometry_type);
};

int db_layer_row_insert(const LayerRowWritePolicy& p, DB_INSTANCE* inst, const QO_LAYER& layer, int32_t srid);
int db_layer_row_update(const LayerRowWritePolicy& p, DB_INSTANCE* inst, const QO_LAYER& layer);
// The layer's row of the geometry-columns table, with its srid.
int db_layer_geocol_row_insert(const LayerRowWritePolicy& p, DB_INSTANCE* inst, const QO_LAYER& layer,
                               int32_t srid);

}  // namespace vyr::cli
