// A binary layer's grid index written again from its feature table by the envelope
// method: S<n> emptied and its indexes dropped (the caller makes them again), the
// features read in fid order and restarted after the last id on ORA-1555, the rows
// written with commits every 2,500 rows and every 10,000 features outside a user
// transaction. A rebuild that fails while writing keeps the rows it wrote and answers
// -1022 (-60 for too small a grid), so that a partial index is never taken for a
// finished one nor left empty.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "stream/ora_grid_cells.h"
#include "stream/ora_grid_rebuild.h"
#include "stream/ora_query_cursors.h"
#include "stream/ora_stream.h"
#include "transactions/ora_trans.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/layer.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

constexpr int32_t kRebuildBinaryKinds = 0x1000000 | 0x10000000 | 0x2000000;
constexpr int32_t kRebuildStGeometry = 0x4000000;
constexpr int32_t kRebuildNoIndex = -1;
constexpr int64_t kRowsPerCommit = 2500;
constexpr int64_t kFeaturesPerCommit = 10000;

Text rebuild_table(DB_INSTANCE* inst, const QO_LAYER& l, const char16_t* prefix) {
  const Text bare = prefix + vyr::core::widen(std::to_string(l.layer_id));
  return inst->current_user == Text(l.owner) ? bare : Text(l.owner) + u"." + bare;
}

int64_t to_system(double v, double origin, double units) { return int64_t((v - origin) * units + 0.5); }

// The index rows written, and the rows since the last commit.
struct RebuildWriter {
  DB_INSTANCE* inst;
  Text sql;
  OraCursor insert;
  bool prepared = false;
  int64_t since_commit = 0;

  int write(const vyr::common::GridCell& c) {
    if (!prepared) {
      if (int rc = insert.prepare(inst, nullptr, sql)) return rc;
      prepared = true;
    }
    const int64_t v[7] = {c.fid, c.gx, c.gy, c.eminx, c.eminy, c.emaxx, c.emaxy};
    int rc = 0;
    for (int i = 0; i < 7 && rc == 0; ++i) rc = insert.setInt64(i + 1, 0, v[i]);
    if (rc == 0) rc = insert.execute();
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_execute_insert Execute Error (%d)\n",
                       int(insert.lastError().native));
      return QO_DB_IO_ERROR;
    }
    if (++since_commit >= kRowsPerCommit) {
      since_commit = 0;
      DB_trans_updt_commit(inst);
    }
    return 0;
  }
};

int S_layer_generate_spix(DB_INSTANCE* inst, const QO_LAYER& layer) {
  vyr_xerr_clear(&inst->common.xerr);
  if (inst->release.release == 0)
    if (int rc = DB_instance_get_release(inst, &inst->release)) return rc;
  if (int rc = db_delete_all_spix_recs(inst, layer)) return rc;
  if (int rc = DB_layer_disable_spix_indices(inst, layer.layer_id)) return rc;
  int32_t kind = 0;
  double p1 = 0, p2 = 0, p3 = 0;
  if (int rc = MUB_layerinfo_get_spatial_index(&layer, &kind, &p1, &p2, &p3)) return rc;
  if (kind == kRebuildNoIndex) return 0;
  vyr::common::GridRule rule;
  if (int rc = db_ora_grid_rule(inst->config, &layer, inst->release.major, inst->release.minor, &rule)) return rc;
  const Text f = rebuild_table(inst, layer, u"F"), s = rebuild_table(inst, layer, u"S");
  for (const Text& n : {f, s})
    if (int rc = db_ddl_name_check(n)) return rc;
  RebuildWriter writer{inst, u"INSERT INTO " + s + u" VALUES ( :fid, :gx, :gy, :eminx, :eminy, :emaxx, :emaxy )"};
  const KxCoordRef* ref = layer.coordref;
  const double fx = ref ? ref->falsex : 0, fy = ref ? ref->falsey : 0, units = ref ? ref->xyunits : 1;
  int64_t features = 0, last_fid = 0;
  bool restarted = false;
  std::vector<vyr::common::GridCell> cells;
  // A failure after rows went in keeps them: emptied, the index would answer every
  // search with nothing, and the commits made so far cannot be taken back. The caller is
  // told that the index is partial (too small a grid keeps its own code), the cause kept
  // in the extended error.
  auto failed = [&](int rc) {
    if (rc == QO_GRID_SIZE_TOO_SMALL) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                       "Error (%d), Spatial Index grid size is too small\nInserting Spatial Index Records for layer %d\n",
                       rc, layer.layer_id);
    } else {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error (%d), Inserting Spatial Index Records for layer %d\n",
                       rc, layer.layer_id);
    }
    if (inst->common.xerr.code == 0) inst->common.xerr.code = rc;
    db_cache_release_layer_cursors(inst, layer.layer_id);
    return rc == QO_GRID_SIZE_TOO_SMALL ? rc : int(QO_GRID_REBUILD_INCOMPLETE);
  };
  for (;;) {
    OraCursor read;
    const Text sql = restarted ? u"SELECT fid, eminx, eminy, emaxx, emaxy from " + f + u" where fid > " +
                                     vyr::core::widen(std::to_string(last_fid)) + u" order by fid"
                               : u"SELECT fid, eminx, eminy, emaxx, emaxy from " + f + u" ORDER BY fid";
    int rc = read.prepare(inst, nullptr, sql);
    if (rc != 0) return rc;
    for (rc = read.execute(); rc == 0; rc = read.fetch()) {
      int ind = 0;
      int64_t fid = 0;
      double e[4] = {};
      rc = read.getInt64(1, &ind, &fid);
      for (int i = 0; i < 4 && rc == 0; ++i) rc = read.getDouble(i + 2, &ind, &e[i]);
      if (rc != 0) break;
      last_fid = fid;
      ++features;
      // A feature without an envelope has no rows.
      if (e[0] <= e[2]) {
        const int64_t env[4] = {to_system(e[0], fx, units), to_system(e[1], fy, units), to_system(e[2], fx, units),
                                to_system(e[3], fy, units)};
        cells.clear();
        if (int c = vyr::common::db_spix_feature_cells(rule, fid, env, &cells)) return failed(c);
        for (const vyr::common::GridCell& cell : cells)
          if (int w = writer.write(cell)) return failed(w);
      }
      if (features % kFeaturesPerCommit == 0)
        if (int c = DB_trans_updt_commit(inst)) {
          MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error (%d), Performing incremental commit\n", c);
          return failed(c);
        }
    }
    if (rc == QO_NO_MORE_ROWS) break;
    if (read.lastError().native == 1555) {
      // The snapshot is gone: read on after the last feature done.
      restarted = true;
      continue;
    }
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_layer_generate_spix Error (%d)\n",
                     int(read.lastError().native));
    db_cache_release_layer_cursors(inst, layer.layer_id);
    return QO_DB_IO_ERROR;
  }
  if (int c = DB_trans_updt_commit(inst)) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error (%d), Performing commit\n", c);
    return failed(c);
  }
  db_cache_release_layer_cursors(inst, layer.layer_id);
  return 0;
}

}  // namespace

int db_delete_all_spix_recs(DB_INSTANCE* inst, const QO_LAYER& layer) {
  const Text s = rebuild_table(inst, layer, u"S");
  if (int rc = db_ddl_name_check(s)) return rc;
  // TRUNCATE is DDL and would commit a user transaction: there the rows are deleted.
  const bool in_user = db_trans_in_user_trans(inst) != 0;
  const DB_XERR kept = inst->common.xerr;
  const int ora = db_execute_immediate(
      inst, (in_user ? u"DELETE FROM " + s : u"TRUNCATE TABLE " + s + u" REUSE STORAGE").c_str(), 0,
      in_user ? kExecDefault : kExecEndsTransaction);
  if (ora == 0 || ora == 1403) {
    inst->common.xerr = kept;
    return 0;
  }
  if (ora == 942) return QO_LAYER_NOEXIST;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_delete_all_spix_recs(%d) Error (%d)\n", layer.layer_id, ora);
  return QO_DB_IO_ERROR;
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_layer_generate_spix(DB_STREAM* stream, QO_LAYER* layer) {
  if (!layer) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream ? stream->common.instance : nullptr;
  if (!inst) return QO_INVALID_POINTER;
  try {
    // ST_Geometry's index table and the shape-tested method read what is not built yet;
    // an SDO layer has Oracle Spatial's index, not a grid.
    if (layer->eflags & kRebuildStGeometry) return QO_OPERATION_NOT_AVAILABLE;
    if (!(layer->eflags & kRebuildBinaryKinds)) return 0;
    if (layer->layer_mask & vyr::common::kLayerMaskShapeExactGrid) return QO_OPERATION_NOT_AVAILABLE;
    return S_layer_generate_spix(inst, *layer);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
