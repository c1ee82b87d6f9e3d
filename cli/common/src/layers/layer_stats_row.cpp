/*
 * Runs a statistics query and fills one record with a layer's extent and counts. The record starts
 * with the caller's ids and empty extents, and each fetched row writes over it, so the last row
 * wins. A query without rows gives QO_NO_STATISTICS.
 */
#include "vyr/cli/layers/layer_stats_row.h"

#include "vyr/backend/statistics.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

int db_layer_stats_read(DB_INSTANCE* inst, std::u16string_view sql, int32_t layer_id, int32_t version_id,
                        LayerStatsRow* st) {
  *st = LayerStatsRow{};
  st->layer_id = layer_id;
  st->version_id = version_id;
  st->minx = st->miny = st->minz = st->minm = DB_ENVELOPE_EMPTY_MIN;
  st->maxx = st->maxy = st->maxz = st->maxm = DB_ENVELOPE_EMPTY_MAX;
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareAndExecuteDefault(inst, nullptr, sql);
  if (rc == QO_NO_MORE_ROWS) return QO_NO_STATISTICS;
  // The execution already stands on the first row, so columns are read before the first fetch.
  // Running out of rows later is the normal end.
  for (; rc == 0; rc = cursor.fetch()) {
    double v[8] = {};
    int nulls[8] = {};
    for (int16_t i = 0; rc == 0 && i < 8; ++i) rc = cursor.getDouble(int16_t(i + 1), &nulls[i], &v[i]);
    int null = 0;
    int64_t features = 0, points = 0;
    int32_t analyzed = 0;
    if (rc == 0) rc = cursor.getInt64(9, &null, &features);
    if (rc == 0) rc = cursor.getInt64(10, &null, &points);
    if (rc == 0) rc = cursor.getInt(11, &null, &analyzed);
    if (rc != 0) return rc;
    // Each x or y bound is taken alone; a NULL leaves the earlier value.
    double* extent[4] = {&st->minx, &st->miny, &st->maxx, &st->maxy};
    for (int i = 0; i < 4; ++i)
      if (!nulls[i]) *extent[i] = v[i];
    // A range is taken whole: its maximum tells whether the row has one.
    if (!nulls[5]) st->minz = v[4], st->maxz = v[5];
    if (!nulls[7]) st->minm = v[6], st->maxm = v[7];
    st->total_features = features;
    st->total_points = points;
    st->last_analyzed = analyzed;
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace vyr::cli
