#include "vyr/cli/layers/layer_stats_scan.h"

#include <algorithm>
#include <cfloat>
#include <limits>

#include "vyr/errors.h"

namespace vyr::cli {

int db_layer_stats_scan(vyr::odbc::CliCursor& cursor, int rc, int32_t layer_id, DB_LAYER_STATS* stats) {
  *stats = DB_LAYER_STATS{};
  DB_LAYER_STATS& st = *stats;
  st.layer_id = layer_id;
  st.xmin = st.ymin = DBL_MAX;
  st.xmax = st.ymax = -DBL_MAX;
  // The 64-bit maximum: ids and point counts may exceed 32 bits.
  st.min_row_id = std::numeric_limits<int64_t>::max(), st.max_row_id = 0;
  st.min_points = std::numeric_limits<int64_t>::max(), st.max_points = 0;
  st.min_area = DBL_MAX, st.max_area = 0;
  st.min_length = DBL_MAX, st.max_length = 0;
  double point_sum = 0, area_sum = 0, length_sum = 0;
  for (; rc == 0; rc = cursor.fetch()) {
    int null = 0;
    int64_t fid = 0;
    int32_t entity = 0, points = 0;
    double v[6] = {};  // eminx, eminy, emaxx, emaxy, area, len
    int other = 0;
    rc = cursor.getInt64(1, &null, &fid);
    if (rc == 0) rc = cursor.getInt(2, &other, &entity);
    if (rc == 0) rc = cursor.getInt(3, &other, &points);
    for (int16_t i = 0; rc == 0 && i < 6; ++i) rc = cursor.getDouble(int16_t(4 + i), &other, &v[i]);
    if (rc != 0) return rc;
    if (null) continue;  // a row without an id is no feature
    st.min_row_id = std::min(st.min_row_id, fid), st.max_row_id = std::max(st.max_row_id, fid);
    ++st.total_count;
    int64_t* counter = nullptr;
    switch (entity) {
      case 0: counter = &st.generic_count; break;
      case 1: counter = &st.point_count; break;
      case 257: counter = &st.multipoint_count; break;
      case 2: counter = &st.line_count; break;
      case 258: counter = &st.multiline_count; break;
      case 4: counter = &st.simple_line_count; break;
      case 260: counter = &st.multi_simple_line_count; break;
      case 8: counter = &st.polygon_count; break;
      case 264: counter = &st.multipolygon_count; break;
      default: break;
    }
    if (!counter) continue;  // an unknown entity counts among the features only
    ++*counter;
    st.xmin = std::min(st.xmin, v[0]), st.ymin = std::min(st.ymin, v[1]);
    st.xmax = std::max(st.xmax, v[2]), st.ymax = std::max(st.ymax, v[3]);
    st.min_points = std::min<int64_t>(st.min_points, points), st.max_points = std::max<int64_t>(st.max_points, points);
    point_sum += points;
    const bool line = entity == 2 || entity == 4 || entity == 258 || entity == 260;
    const bool area = entity == 8 || entity == 264;
    if (area) {
      st.min_area = std::min(st.min_area, v[4]), st.max_area = std::max(st.max_area, v[4]);
      area_sum += v[4];
    }
    if (line || area) {
      st.min_length = std::min(st.min_length, v[5]), st.max_length = std::max(st.max_length, v[5]);
      length_sum += v[5];
    }
  }
  // A failed fetch is the caller's to hear of: the counts so far are not the layer's.
  if (rc != QO_NO_MORE_ROWS) return rc;
  if (st.total_count > 0) {
    st.avg_points = point_sum / double(st.total_count);
    st.avg_area = area_sum / double(st.total_count);
    st.avg_length = length_sum / double(st.total_count);
    // Minima no feature reached (no shape of a kind, or only unknown entities) are 0.
    if (st.min_points > st.max_points) st.min_points = 0;
    if (st.xmin > st.xmax || st.ymin > st.ymax) st.xmin = st.ymin = 0;
    if (st.min_area > st.max_area) st.min_area = 0;
    if (st.min_length > st.max_length) st.min_length = 0;
  } else {
    st.min_row_id = 0, st.min_points = 0, st.xmin = st.ymin = 0;
    st.min_area = st.max_area = 0, st.min_length = st.max_length = 0;
  }
  return 0;
}

}  // namespace vyr::cli
