// The statistics of a registered table's side tables on a CLI build: the table and the
// adds, deletes, layer, raster and XML tables a mask selects (0x2 adds, 0x4 deletes, 0x10
// layer tables, 0x20 the table, 0x40 raster tables, 0x80 XML tables; 246 selects all and
// passes over side objects that do not exist). The statements and the side tables' names
// are the build's.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/common/xml_cache.h"
#include "vyr/layer_record.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

constexpr int32_t kStatsAllTablesMask = 246;

struct DbmsStatsPolicy {
  // The table's registration: 0, -220 for none, or the failure.
  int (*registration)(DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* out);
  bool (*has_system_tables)(DB_INSTANCE* inst);
  // The statistics of one table, and of every index of a table (-64 without one).
  int (*table_stats)(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* options);
  int (*index_stats)(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* options);
  // A layer keeping CAD data in its side table; one keeping its shapes in a feature table.
  bool (*cad_side_table)(const QO_LAYER* layer);
  bool (*binary_layer)(const QO_LAYER* layer);
  std::u16string (*geometry_table)(const QO_LAYER& layer);
  std::u16string (*feature_table)(const QO_LAYER& layer);
  std::u16string (*spix_table)(const QO_LAYER& layer);
  // A raster column whose rasters live in its business table (no raster and band tables).
  bool (*raster_own_storage)(const QO_RASTERCOLUMN& raster);
  std::u16string (*band_table)(DB_INSTANCE* inst, int32_t raster_column_id);
  std::u16string (*blocks_table)(DB_INSTANCE* inst, int32_t raster_column_id);
  std::u16string (*aux_table)(DB_INSTANCE* inst, int32_t raster_column_id);
  std::u16string (*raster_table)(DB_INSTANCE* inst, int32_t raster_column_id);
  std::u16string (*xml_doc_table)(const XMLCOLUMN_CACHE_ENTRY& column);
  std::u16string (*xml_idx_table)(const XMLCOLUMN_CACHE_ENTRY& column);
  std::u16string (*adds_table)(DB_INSTANCE* inst, const DB_REGINFO& registration);
  std::u16string (*deletes_table)(DB_INSTANCE* inst, const DB_REGINFO& registration);
};

// The statistics of the table and the side tables the mask selects.
int db_update_table_statistics_by_mask(const DbmsStatsPolicy& policy, DB_INSTANCE* inst, const VYRWCHAR* table,
                                       const VYRWCHAR* options, int32_t mask);
// The same selection, with the statistics of every index of each table.
int db_update_index_statistics_by_mask(const DbmsStatsPolicy& policy, DB_INSTANCE* inst, const VYRWCHAR* table,
                                       const VYRWCHAR* options, int32_t mask);

}  // namespace vyr::cli
