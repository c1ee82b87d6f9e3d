// Layer statistics: the summary of a layer's shapes, the rows of the layer-statistics
// table, and small spatial-column helpers the table and stream code share.
#pragma once

#include <cstdint>
#include <string>

#include "connection/pg_instance.h"
#include "vyr/backend/statistics.h"

struct QO_LAYER;
struct DB_LOGFILE_INFO;
struct DB_QUERYINFO;
struct DB_STATE_SELECT;
struct DB_COLUMN_DEF;

namespace vyr::pg {

// One row of the layer-statistics table. Version id below 1: none. The z and m ranges
// are written as NULL when minz is above maxz.
struct PgLayerStatsRow {
  int32_t layer_id = 0;
  int32_t version_id = 0;
  double minx = 0, miny = 0, maxx = 0, maxy = 0;
  double minz = 0, minm = 0, maxz = 0, maxm = 0;
  int32_t total_features = 0;
  int32_t total_points = 0;
  int32_t last_analyzed = 0;  // seconds since 1970
};

int db_sp_layer_stats_def_insert(DB_INSTANCE* inst, const PgLayerStatsRow* row);
int db_sp_layer_stats_def_update(DB_INSTANCE* inst, const PgLayerStatsRow* row);
int db_sp_layer_stats_def_delete(DB_INSTANCE* inst, int32_t layer_id, int32_t version_id);
// -267 when the layer has no row for that version.
int db_get_layer_stats(DB_INSTANCE* inst, int32_t layer_id, int32_t version_id, PgLayerStatsRow* out);

// The per-shape SELECT of a layer's statistics (row id, type name, points, extent, area,
// length).
int db_layer_build_stats_sql(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                             const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, std::string* sql);
int db_layer_compute_stats(DB_INSTANCE* inst, int32_t layer_id, const DB_QUERYINFO* tables,
                           const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, DB_LAYER_STATS* stats);

// Extent of a spatial column of kind 7 or 8: xy (minx, miny, maxx, maxy) and zm (minz,
// minm, maxz, maxm); values written only when the column has them. -38 writes nothing.
int db_table_get_spatial_extent(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                                const VYRWCHAR* column, int32_t kind, double xy[4], double zm[4]);
// Shape-type mask of a geometry kind code (1 point ... 11 multipolygon); 0 for others.
int db_geometry_kind_to_mask(int32_t kind, int32_t* mask);

// Classifies a base-table column of a spatial view as the view's spatial or raster
// column: -133 for a second spatial column, -247 for a second raster column.
int db_view_classify_base_column(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* table,
                                 const DB_COLUMN_DEF* column, const VYRWCHAR* owner, VYRWCHAR* spatial_column,
                                 VYRWCHAR* raster_column, int32_t* layer_id, int32_t* rastercolumn_id,
                                 const DB_COLUMN_DEF* alias);

}  // namespace vyr::pg
