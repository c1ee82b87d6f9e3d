/*
 * Turns a spatial column found by discovery into a layer record, and logs the column whose spatial
 * reference could not be read. The record is filled in place: names are cut to their field sizes,
 * and members not assigned here, such as the layer id, keep the caller's values.
 */
#include "vyr/cli/layers/discovered_layers.h"

#include <cstring>

#include "vyr/cli/stream/spatial_types.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/shape/coordref.h"

namespace vyr::cli {

namespace {

constexpr int32_t kDiscovered = 0x20, kZAndM = 0x90000;

}  // namespace

void db_discovered_layer_refused(DB_INSTANCE* inst, int rc, const DiscoveredColumn& c) {
  VYR_ERRLOG* log = ::common_state(inst)->log;
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "(AUTOREG) DB_layer_discover_spatial_tables::S_get_coordref_info error (%d).\n",
                   rc);
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error getting spatial reference info from %U.%U.%U \n", c.owner.c_str(),
                   c.table.c_str(), c.column.c_str());
}

void db_discovered_layer_fill(const DiscoveredColumn& c, const VYRWCHAR* database, std::u16string_view description,
                              QO_LAYER* layer) {
  // Only the type part depends on the column; the two constant flags are set on every discovered
  // layer.
  layer->eflags = db_spatial_type_layer_flags(db_spatial_type_code(c.type)) | kZAndM | kDiscovered;
  layer->gsize1 = -1.0, layer->gsize2 = 0, layer->gsize3 = 0;
  vyr::core::wcopy(layer->database_name, QO_LAYER_NAME_LEN, database);
  vyr::core::wcopy(layer->owner, QO_LAYER_NAME_LEN, c.owner);
  vyr::core::wcopy(layer->table_name, QO_LAYER_TABLE_LEN, c.table);
  vyr::core::wcopy(layer->spatial_column, QO_LAYER_NAME_LEN, c.column);
  vyr::core::wcopy(layer->description, QO_LAYER_DESC_LEN, description);
  vyr::core::wcopy(layer->layer_config, QO_LAYER_KEYWORD_LEN, u"DEFAULTS");
  layer->optimal_array_size = 0;
  // An srid of 0 gets a fixed description, written only where the caller has already supplied a
  // coordref with a description buffer.
  if (c.srid == 0 && layer->coordref && layer->coordref->description)
    std::strcpy(layer->coordref->description, "UNKNOWN");
}

}  // namespace vyr::cli
