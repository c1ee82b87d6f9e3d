// Extent statistics of Informix layer queries (the counting in vyr/cli/layers/extent_stats_run.h):
// the spatial type's point counts and envelope functions in the select lists, the layer
// statistics rows, and the auxiliary streams made on the caller's connection.
#include "layers/ifx_extent_stats.h"

#include <memory>
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/extent_stats_run.h"
#include "vyr/cli/layers/layer_stats_row.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;
using vyr::cli::ExtentTable;

// The spatial type's functions and the engine's envelope functions.
const vyr::cli::ExtentSqlFunctions kFunctions{u"ST_NumPoints", {u"QO_Xmin", u"QO_Ymin", u"QO_Xmax", u"QO_Ymax"}};

int method_columns(int32_t method, const ExtentTable& t, std::vector<Text>* out) {
  vyr::cli::db_extent_method_columns(kFunctions, method, t, out);
  return 0;
}

int layer_stats(DB_INSTANCE* inst, int32_t layer_id, int32_t version_id, int64_t* features, int64_t* points) {
  const Text version = version_id > 0 ? u"version_id = " + vyr::core::widen(std::to_string(version_id))
                                      : Text(u"version_id IS NULL");
  const Text sql =
      u"SELECT minx, miny, maxx, maxy, minz, maxz, minm, maxm, total_features, total_points, last_analyzed FROM " +
      db_make_system_table_name(inst, u"vyr_layer_stats") + u" WHERE layer_id = " +
      vyr::core::widen(std::to_string(layer_id)) + u" AND " + version;
  vyr::cli::LayerStatsRow row;
  if (int rc = vyr::cli::db_layer_stats_read(inst, sql, layer_id, version_id, &row)) return rc;
  *features = row.total_features;
  *points = row.total_points;
  return 0;
}

// A connection reads its own database only.
bool database_usable(DB_INSTANCE* inst, const VYRWCHAR* table) {
  vyr::common::ObjectName name;
  if (db_parse_table_name(inst, table, inst->current_user, &name) != 0) return false;
  return vyr::core::wequal_nocase(name.database, vyr::core::wstr(inst->current_database));
}

// A new stream on the caller's connection with the caller's user and settings.
int open_stream(DB_STREAM* caller, DB_STREAM** out) {
  const DB_STREAM_CALLER who{caller->owner_name, caller->stream_id};
  return DB_stream_init(out, caller->common.instance, &who, &caller->settings);
}

Text admin_owner(DB_INSTANCE*) { return db_admin_name(); }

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

}  // namespace vyr::informix
