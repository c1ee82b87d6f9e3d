// Layer extents grown by what a stream wrote, and caching every layer of the database.
#include <cstring>
#include <string>
#include <vector>

#include "statement/pg_cursor.h"
#include "connection/pg_db_stream.h"
#include "catalog/pg_instance_query.h"
#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

using namespace vyr::pg;

namespace {

constexpr int32_t kLayerHasZ = 0x10000;
constexpr int32_t kLayerHasM = 0x80000;

bool empty_range(double lo, double hi) { return lo > hi; }

// A range written as NULL when it is empty or the layer has none.
int bind_range(DBCursor& cur, int pos, bool has, double lo, double hi) {
  bool null = !has || empty_range(lo, hi);
  int rc = cur.setDouble(pos, null ? 1 : 0, lo);
  return rc ? rc : cur.setDouble(pos + 1, null ? 1 : 0, hi);
}

}  // namespace

extern "C" {

// The first running extent is the one the editing path widens; this back-end keeps no
// z or m envelope of written features, so only x and y can grow.
int DB_layer_update_extent(DB_STREAM* stream, QO_LAYER* out) {
  if (!stream || !out) return QO_FAILURE;
  const QO_LAYER* layer = stream->common.layer;
  // The stream's own record of an unregistered spatial column has layer id -1.
  if (!layer || layer->layer_id <= 0) return QO_FAILURE;
  std::memcpy(out, layer, sizeof *out);
  const PgExtent& e = stream->rec.extents[0];
  bool changed = false;
  bool stream_valid = e.minx <= e.maxx && e.miny <= e.maxy;
  if (empty_range(out->minx, out->maxx) || empty_range(out->miny, out->maxy)) {
    out->minx = e.minx, out->miny = e.miny, out->maxx = e.maxx, out->maxy = e.maxy;
    changed = true;
  } else if (e.minx > out->minx && e.miny > out->miny && e.maxx < out->maxx && e.maxy < out->maxy) {
    // strictly inside
  } else if (stream_valid) {
    if (e.minx < out->minx) out->minx = e.minx;
    if (e.miny < out->miny) out->miny = e.miny;
    if (e.maxx > out->maxx) out->maxx = e.maxx;
    if (e.maxy > out->maxy) out->maxy = e.maxy;
    changed = true;
  }
  return changed ? 0 : QO_FAILURE;
}

int DB_sp_layers_def_update_extent(DB_INSTANCE* inst, int32_t layer_id, const double envelope[4],
                                   const double ranges[4]) {
  if (!inst || !envelope || !ranges) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (!inst->common.backend) return QO_OPERATION_NOT_AVAILABLE;  // no layer catalogue to read
  QO_LAYER* layer = nullptr;
  if (int rc = DB_layer_get_info(inst, nullptr, layer_id, &layer)) return rc;
  if (!layer) return QO_LAYER_NOEXIST;
  QO_LAYER next = *layer;
  bool grows = false;
  if (envelope[0] < next.minx || envelope[1] < next.miny || envelope[2] > next.maxx ||
      envelope[3] > next.maxy) {
    grows = true;
    if (envelope[0] < next.minx) next.minx = envelope[0];
    if (envelope[1] < next.miny) next.miny = envelope[1];
    if (envelope[2] > next.maxx) next.maxx = envelope[2];
    if (envelope[3] > next.maxy) next.maxy = envelope[3];
  }
  const bool has_z = layer->eflags & kLayerHasZ, has_m = layer->eflags & kLayerHasM;
  auto grow = [&](double g_lo, double g_hi, double& lo, double& hi) {
    if (empty_range(g_lo, g_hi)) return;
    if (empty_range(lo, hi)) {
      lo = g_lo, hi = g_hi, grows = true;
    } else if (g_lo < lo || g_hi > hi) {
      if (g_lo < lo) lo = g_lo;
      if (g_hi > hi) hi = g_hi;
      grows = true;
    }
  };
  if (has_z) grow(ranges[0], ranges[2], next.minz, next.maxz);
  if (has_m) grow(ranges[1], ranges[3], next.minm, next.maxm);
  if (!grows) return 0;

  DBCursor cur;
  const PgParamDef defs[9] = {{DB_CT_DOUBLE, 8}, {DB_CT_DOUBLE, 8}, {DB_CT_DOUBLE, 8},
                              {DB_CT_DOUBLE, 8}, {DB_CT_DOUBLE, 8}, {DB_CT_DOUBLE, 8},
                              {DB_CT_DOUBLE, 8}, {DB_CT_DOUBLE, 8}, {DB_CT_INTEGER, 4}};
  std::u16string sql = from_utf8("SELECT " + db_systab_name(inst, "VYR_layer_def_envelope_update") +
                                 " ( $1, $2, $3, $4, $5, $6, $7, $8, $9) ");
  int rc = cur.prepareParams(inst, nullptr, sql.c_str(), 9, defs);
  if (rc != 0) {
    log_print(inst, 0, "DB_sp_layers_def_update_extent open error.\n");
    return rc;
  }
  if ((rc = cur.setDouble(1, 0, next.minx)) || (rc = cur.setDouble(2, 0, next.miny)) ||
      (rc = cur.setDouble(3, 0, next.maxx)) || (rc = cur.setDouble(4, 0, next.maxy)) ||
      (rc = bind_range(cur, 5, has_z, next.minz, next.maxz)) ||
      (rc = bind_range(cur, 7, has_m, next.minm, next.maxm)) || (rc = cur.setInt(9, 0, layer_id)))
    return rc;
  rc = cur.execute();  // no commit: the caller's transaction carries the change
  if (rc == 0) db_layer_cache_mark_changed(inst, layer_id);
  return rc;
}

// Every layer goes into the layer cache through the cache's own reader. Without a layer
// catalogue reader only an instance without layers can be cached completely.
int DB_cache_all_layers(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  if (!inst->common.backend || !db_get_layer_cache_handle(inst)) {
    int64_t count = 0;
    if (int rc = DB_instance_get_layer_count(inst, &count)) return rc;
    if (count > 0) return QO_OPERATION_NOT_AVAILABLE;
  } else {
    QO_LAYER row;
    std::memset(&row, 0, sizeof row);
    std::vector<int32_t> ids;
    // Layers the user may not see (-25) are left out of the cache.
    int rc = DB_layer_first(inst, &row);
    for (; rc == 0 || rc == QO_NO_PERMISSIONS; rc = DB_layer_next(inst, &row))
      if (rc == 0) ids.push_back(row.layer_id);
    db_coordref_free_with_text(row.coordref);
    db_coordref_free_with_text(row.secondary_coordref);
    if (rc != QO_NO_MORE_ROWS) return rc;
    for (int32_t id : ids)
      if ((rc = db_layer_cache_read_by_id(inst, nullptr, id, LAYER_STORE_ADD)) != 0) return rc;
  }
  inst->open.layer_cache_flag = 0;
  inst->open.schema_cache = 1;
  return 0;
}

}  // extern "C"
