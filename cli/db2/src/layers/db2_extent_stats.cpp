// Extent statistics of DB2 layer queries (the counting in vyr/cli/layers/extent_stats_run.h):
// the Spatial Extender's point counts and envelopes in the select lists, the layer
// statistics rows, and the auxiliary streams made on the caller's connection.
#include "layers/db2_extent_stats.h"

#include <memory>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "layers/db2_layer_stats_rows.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/extent_stats_run.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;
using vyr::cli::ExtentTable;

// The Spatial Extender's functions, in its schema.
const vyr::cli::ExtentSqlFunctions kFunctions{
    u"DB2GSE.ST_NumPoints", {u"DB2GSE.ST_MinX", u"DB2GSE.ST_MinY", u"DB2GSE.ST_MaxX", u"DB2GSE.ST_MaxY"}};

int method_columns(int32_t method, const ExtentTable& t, std::vector<Text>* out) {
  vyr::cli::db_extent_method_columns(kFunctions, method, t, out);
  return 0;
}

int layer_stats(DB_INSTANCE* inst, int32_t layer_id, int32_t version_id, int64_t* features, int64_t* points) {
  vyr::cli::LayerStatsRow row;
  if (int rc = db_get_layer_stats(inst, layer_id, version_id, &row)) return rc;
  *features = row.total_features;
  *points = row.total_points;
  return 0;
}

// A connection reads its own database only.
bool database_usable(DB_INSTANCE* inst, const VYRWCHAR* table) {
  TableName name;
  if (db_parse_table_name(inst, vyr::core::wstr(table), vyr::core::wstr(inst->current_user), true, &name) != 0)
    return false;
  return db_compare_names(name.database.c_str(), inst->database) == 0;
}

// A new stream on the caller's connection with the caller's user and settings.
int open_stream(DB_STREAM* caller, DB_STREAM** out) {
  const DB_STREAM_CALLER who{caller->owner_name, caller->stream_id};
  return DB_stream_init(out, caller->common.instance, &who, &caller->settings);
}

Text admin_owner(DB_INSTANCE*) { return kAdminSchema; }

const vyr::cli::ExtentRunPolicy kRun{vyr::cli::db_extent_no_binary_layer, method_columns, layer_stats, database_usable,
                                     open_stream, admin_owner};

std::shared_ptr<void>* kept_answers(DB_INSTANCE* inst) { return &inst->extent_stats_cache; }

int compute(DB_STREAM* s, const DB_QUERYINFO* q, const DB_STATE_SELECT* ss, int32_t flags, int32_t method,
            int32_t count, const DB_EXTENT_REQUEST* extents, std::vector<DB_EXTENT_CELL>* cells) {
  return vyr::cli::db_extent_stats_compute(kRun, s, q, ss, flags, method, count, extents, cells);
}

const vyr::common::ExtentStatsPolicy kPolicy{kept_answers, nullptr, compute};

}  // namespace

const vyr::common::ExtentStatsPolicy& db_extent_stats_policy() { return kPolicy; }

}  // namespace vyr::db2
