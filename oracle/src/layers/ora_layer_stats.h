// A layer's shape statistics, computed in the process from one row per shape: counts by
// entity, the feature-id range, the extent and the point, area and length ranges and
// averages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/ora_instance.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/stream_query.h"
#include "vyr/layer_record.h"
#include "vyr/logfile_record.h"

namespace vyr::ora {

namespace envelopes {
struct OraEnvelopeVersions;
}

// One shape as the statistics read it.
struct OraStatsRow {
  int64_t id = 0;
  int32_t entity = 0;
  int32_t points = 0;
  double minx = 0, miny = 0, maxx = 0, maxy = 0;
  double area = 0, length = 0;
};

// The record and the sums its averages come from.
struct OraStatsAccumulator {
  DB_LAYER_STATS stats{};
  double point_sum = 0, area_sum = 0, length_sum = 0;
};

// Fresh statistics of a layer: minima at the largest values (feature ids are 64-bit),
// maxima at the smallest.
void db_layer_stats_start(OraStatsAccumulator* acc, int32_t layer_id);
// One shape; an entity outside the nine known ones counts in the features and the id
// range only.
void db_layer_stats_add(OraStatsAccumulator* acc, const OraStatsRow& row);
// The averages over every shape read; without one, the minima and the extent 0.
void db_layer_stats_finish(OraStatsAccumulator* acc);

// The SELECT of one row per shape over the whole layer: binary storage through the
// feature table aliased by the spatial column, ST_Geometry through the business table
// with the registration's row-id column (nil shapes left out).
int db_layer_stats_sql(const QO_LAYER& layer, const std::u16string& rowid_column, std::u16string* out);
// The same for a binary layer restricted to a query's tables and condition and to the
// ids of a log file: the log file's ids as LF_ first, the feature table aliased by the
// spatial column, the business table when the restriction needs it. *bind_data_id when
// the log file's ids share their table with others (bound as :lf_data_id).
// The FROM list of a binary layer's rows under a query's tables, condition and log
// file, in this order: the log file's ids (LF_), the query's other tables, the feature
// table aliased by the spatial column, and the business table when the query or the log
// file needs it (`business`: then the feature table's fid is to be joined with it). The
// condition comes back checked as one piece, without its "where".
// With `derived` (per query table: the derived table a versioned read takes it through,
// empty for one read as it is) those tables stand in the list instead; the layer's
// table's alias then stands for the business table (`layer_alias`).
struct OraLayerFrom {
  std::u16string from, hint, where;
  bool business = false;
  bool bind_data_id = false;  // :lf_data_id is bound with the log file's data id
  std::u16string layer_alias;
};
int db_binary_layer_from(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_QUERYINFO* tables,
                         const DB_LOGFILE_INFO* log, OraLayerFrom* out,
                         const std::vector<std::u16string>* derived = nullptr, const DB_STATE_SELECT* state = nullptr);
// The match of the log file's ids with the rows: the feature ids of a layer's log file,
// else the registered table's row-id column (or the log file's own INTEGER column).
int db_binary_layer_log_condition(const QO_LAYER& layer, const DB_LOGFILE_INFO& log, std::u16string* out);

// An ST_Geometry layer's rows are its business table's, aliased by its name, with the
// registration's `rowid_column` as their ids and nil shapes left out. With `versions`
// the versioned tables are read through their derived tables and named by their aliases.
int S_layer_stats_build_sql(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_QUERYINFO* tables,
                            const DB_LOGFILE_INFO* log, std::u16string* out, bool* bind_data_id,
                            const std::u16string& rowid_column = std::u16string(),
                            const envelopes::OraEnvelopeVersions* versions = nullptr);

}  // namespace vyr::ora
