/*
 * Switches a layer between load-only mode, where indexes are removed so that bulk inserts run
 * fast, and normal mode, where they are built again. Both directions branch on the storage kind:
 * binary layers have feature, grid, attribute and row-id indexes plus keys to prove, while
 * ST_Geometry and SDO_GEOMETRY layers mainly have the index of their own type. A multiversioned
 * registration adds a twin index on its adds table. The C entries fetch the cached layer and pass
 * it on, and the way back to normal first checks the spatial index parameters to decide whether a
 * grid can be built. An invalid grid does not stop that switch; it is reported once the rest is
 * done.
 */
#include "catalog/ora_dbtune.h"
#include "layers/ora_layer_io_modes.h"

#include <cstdlib>
#include <new>
#include <string>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_layer_indexes.h"
#include "layers/ora_layer_storage.h"
#include "layers/ora_layer_trigger.h"
#include "layers/ora_sdo_dimensions.h"
#include "layers/ora_sdo_metadata.h"
#include "layers/ora_stgeom_index.h"
#include "stream/ora_sdo_index.h"
#include "statement/ora_vya.h"
#include "stream/ora_grid_rebuild.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/layers.h"
#include "vyr/common/layer_spatial_index.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/shape/layer.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

namespace {

// The kinds compared with what db_layer_asked_spatial_index reports. Their order matters: the
// verification takes -2 to 0 as one range, and -7 lies outside it, so it is accepted only for
// binary and ST_Geometry layers.
constexpr int32_t kGridIndex = 1;
constexpr int32_t kGridInvalid = -2;
constexpr int32_t kNoIndex = -1;
constexpr int32_t kBinaryNoGrid = -7;

// Only such a registration has an adds table, and so a second index to drop and build.
bool multiversioned(const DB_REGINFO& reg) { return (reg.object_flags & DB_REG_MULTIVERSION) != 0; }

// The keyword's record of a layer that names one (none otherwise); -87 without rows.
int mode_keyword(DB_INSTANCE* inst, const QO_LAYER& layer, DB_DBTUNE_KEYWORD** k) {
  *k = nullptr;
  if (!layer.layer_config[0]) return 0;
  const int rc = vyr::common::db_dbtune_get_keyword(inst, 0, layer.layer_config, k);
  // A lookup may succeed and still return a record without the wanted keyword, so both outcomes
  // are turned into the same code.
  if (rc == QO_KEYWORD_NO_ROWS || (rc == 0 && !db_dbtune_keyword_found(*k, layer.layer_config)))
    return QO_DBTUNE_KEYWORD_NOTFOUND;
  return rc;
}

// The registration's row-id index with the storage of its own keyword.
int S_enable_registration_rowid_index(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  // Stays null when the registration names no keyword; the index is then made without storage
  // parameters.
  DB_DBTUNE_KEYWORD* rk = nullptr;
  if (reg.config_keyword[0]) {
    const int rc = vyr::common::db_dbtune_get_keyword(inst, 0, reg.config_keyword, &rk);
    if (rc == QO_KEYWORD_NO_ROWS || (rc == 0 && !db_dbtune_keyword_found(rk, reg.config_keyword)))
      return QO_DBTUNE_KEYWORD_NOTFOUND;
    if (rc != 0) return rc;
  }
  return S_layer_enable_rowid_index(inst, reg, rk);
}

// S<n> refilled from F<n>; the rebuild works on a stream, a private one of the connection.
int rebuild_grid(DB_INSTANCE* inst, QO_LAYER& layer) {
  DB_STREAM* s = nullptr;
  if (int rc = DB_stream_init(&s, inst, nullptr, nullptr)) return rc;
  // The result is held until the stream is released: DB_stream_free clears what it holds, and
  // std::free then gives back the structure itself.
  const int rc = DB_layer_generate_spix(s, &layer);
  DB_stream_free(s);
  std::free(s);
  return rc;
}

}  // namespace

// Makes sure the column has its metadata row, removes the old index, and with rebuild set creates
// the spatial index on the business table and, when multiversioned, on the adds table. With
// rebuild false it stops after the drop.
int S_sdo_set_normal_io_mode(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_REGINFO& reg,
                             const DB_DBTUNE_KEYWORD* k, bool rebuild) {
  OraSdoMetadata m;
  int rc = db_sqltype_select_sdo_geom_metadata(inst, layer.owner, layer.table_name, layer.spatial_column,
                                               inst->dbms_release, &m);
  // The metadata row must exist before Oracle accepts a spatial index on the column. A missing one
  // is made from the keyword, so without a keyword there is nothing to build it from.
  if (rc == QO_NO_METADATA) {
    if (!k) return QO_DBTUNE_KEYWORD_NOTFOUND;
    // The dimension builder takes a layer it may change, so it gets a copy and the caller's record
    // stays as it is.
    QO_LAYER copy = layer;
    if ((rc = db_sdo_build_dimensions(inst, &copy, k, 0, &m)) != 0) return rc;
    if ((rc = db_sqltype_insert_sdo_geom_metadata(inst, &m, inst->dbms_release)) != 0) return rc;
  } else if (rc != 0) {
    return rc;
  }
  // The attribute index goes first, so that a switch that failed half-way can run again.
  const Name table = std::u16string(layer.owner) + u"." + layer.table_name;
  rc = DB_table_drop_index(inst, table.c_str(), db_make_attr_index_name(layer.layer_id, nullptr).c_str());
  if (rc != 0 && rc != QO_INDEX_NOEXIST) return rc;
  if (!rebuild) return 0;
  DB_DBTUNE_SDO_PARAMS params{};
  // Set before the keyword is read, so both fields keep -1 when there is no keyword.
  params.maxlevel = params.commit_interval = -1;
  if (k && (rc = db_dbtune_get_sdo_params(k, &params)) != 0) return rc;
  if ((rc = db_sqltype_create_index(inst, &layer, params)) != 0) return rc;
  if (!multiversioned(reg)) return 0;
  std::u16string parameters;
  // The twin index is made from the same parameters as the business table's index, but with the
  // storage keyword of the registration.
  if ((rc = db_sqltype_make_index_parameters(inst, &parameters, &layer, params)) != 0) return rc;
  const Name adds = db_make_adds_table_name(reg.registration_id, reg.owner);
  const Name index = db_make_adds_index_name(db_make_attr_index_name(layer.layer_id, nullptr));
  DB_DBTUNE_KEYWORD* rk = nullptr;
  if (reg.config_keyword[0])
    if ((rc = vyr::common::db_dbtune_get_keyword(inst, 0, reg.config_keyword, &rk)) != 0) return rc;
  return db_sqltype_create_index_by_param(inst, adds.c_str(), index.c_str(), layer.spatial_column, parameters.c_str(),
                                          rk);
}

// Each storage loses only what slows its load. Binary layers lose nearly everything, the two
// spatial types the index on their spatial column, and any other storage just the adds index.
int db_layer_load_only(DB_INSTANCE* inst, const QO_LAYER& layer, const DB_REGINFO& reg) {
  const int32_t kind = db_storage_kind_of(layer.eflags);
  const bool mv = multiversioned(reg);
  if (kind & kStorageBinaryKinds) {
    // Only emptying the grid table can fail the switch: the drops make it repeatable.
    if (!mv) db_alter_user_trigger(inst, layer.owner, kCascadeTriggerStem, layer.layer_id, false);
    db_layer_drop_feat_indices(inst, layer);
    // The grid rows are derived from the feature table and are refilled by rebuild_grid on the way
    // back, so they can be emptied here.
    if (int rc = S_delete_all_spix_recs(inst, layer)) return rc;
    db_layer_drop_spix_indices(inst, layer);
    db_layer_drop_attr_index(inst, layer.layer_id);
    // With keep_rowid_index set the index stays through the load, and db_layer_normal_io then
    // neither drops nor builds it.
    if (!inst->keep_rowid_index) S_layer_disable_rowid_index(inst, reg.owner, reg.registration_id);
    if (mv) db_layer_drop_adds_index(inst, layer.layer_id);
    return 0;
  }
  if (kind == kStorageStGeometry || kind == kStorageSdoGeometry) {
    // Unlike the binary branch, a failed drop is returned, because the load would otherwise run
    // with the type's index still in place.
    if (int rc = db_layer_drop_attr_index(inst, layer.layer_id)) return rc;
  }
  if (mv) db_layer_drop_adds_index(inst, layer.layer_id);
  return 0;
}

int db_layer_normal_io(DB_INSTANCE* inst, QO_LAYER& layer, const DB_REGINFO& reg, const DB_DBTUNE_KEYWORD* k) {
  bool rebuild = false, invalid_grid = false;
  // May write to the layer, which is the cached record here: for an SDO_GEOMETRY layer asking for
  // a grid it sets gsize1 to -2 and returns 0.
  const int verified = DB_layer_verify_spatial_index_parameters(&layer);
  if (verified == 0) {
    // A first grid size of 100 asks for a rebuild, 0 and -1 do not. The -2 set for an SDO_GEOMETRY
    // layer also passes this test, so its own spatial index is built.
    rebuild = layer.gsize1 != -1 && layer.gsize1 != 0;
  } else if (verified == QO_INVALID_GRID_SIZES) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "DB_layer_set_normal_io_mode: \n\tCouldn't build spatial index with parameters (%.3f, %.3f, "
                     "%.3f).\n",
                     layer.gsize1, layer.gsize2, layer.gsize3);
    // The switch goes on without a grid: the layer gets its other indexes back, and the error is
    // returned only at the end.
    invalid_grid = true;
  } else if (layer.gsize1 != 0) {
    // Nothing has been changed yet at this point. With a first grid size of 0 the error is passed
    // over and rebuild stays false.
    return verified;
  }
  const int32_t kind = db_storage_kind_of(layer.eflags);
  const bool mv = multiversioned(reg);
  if (kind == kStorageStGeometry) {
    // The type's own index again, on the business table and on the adds table's twin.
    // A layer of grid 0 was made with the type's index (the type picks its grids) and
    // lost it to the load: it comes back, as its twin's does, unless the layer has none.
    if (rebuild || (verified == 0 && layer.gsize1 == 0))
      if (int rc = db_stgeom_create_index(inst, &layer, k)) return rc;
    // Load-only mode does not drop this index for ST_Geometry, so finding it already there is the
    // normal case.
    if (reg.rowid_column[0])
      if (int rc = S_enable_registration_rowid_index(inst, reg); rc != 0 && rc != QO_INDEX_EXISTS) return rc;
    if (mv) {
      const Name adds_index =
          db_make_adds_index_name(db_make_attr_index_name(layer.layer_id, nullptr));
      // The adds table is named after the registration and its index after the layer, since the
      // two have separate ids.
      const Name adds = db_make_adds_table_name(reg.registration_id, reg.owner);
      if (int rc = db_stgeom_create_index_by_schema(inst, adds.c_str(), std::u16string(layer.owner) + u"." + adds_index,
                                                    k, &layer))
        return rc;
    }
    return invalid_grid ? QO_INVALID_GRID_SIZES : 0;
  }
  if (kind == kStorageSdoGeometry) {
    if (int rc = S_sdo_set_normal_io_mode(inst, layer, reg, k, rebuild)) return rc;
    return invalid_grid ? QO_INVALID_GRID_SIZES : 0;
  }
  // The two spatial types have returned by now, and load-only mode never disabled the trigger for
  // them.
  if (!mv)
    if (int rc = db_alter_user_trigger(inst, layer.owner, kCascadeTriggerStem, layer.layer_id, true)) return rc;
  if (!(kind & kStorageBinaryKinds)) {
    // A topology column keeps the index of its topology: only the adds index the load
    // dropped comes back, dropped first so that the switch can run again.
    if (mv) {
      db_layer_drop_adds_index(inst, layer.layer_id);
      if (int rc = db_layer_create_adds_index(inst, layer, reg.registration_id, k)) return rc;
    }
    return invalid_grid ? QO_INVALID_GRID_SIZES : 0;
  }
  // Everything dropped first, so that a switch that failed half-way can run again.
  db_layer_drop_feat_indices(inst, layer);
  db_layer_drop_spix_indices(inst, layer);
  db_layer_drop_attr_index(inst, layer.layer_id);
  if (!inst->keep_rowid_index) S_layer_disable_rowid_index(inst, reg.owner, reg.registration_id);
  if (mv) db_layer_drop_adds_index(inst, layer.layer_id);
  // Runs while F<n> has no index on FID, because the drops above removed F<n>_UK1. It also takes
  // the key's own index away again, which frees the column for db_layer_create_feat_indices below.
  // A layer with bad ids stops here, before the costly builds.
  if (int rc = db_layer_prove_keys(inst, layer, k)) return rc;
  // The grid is filled while S<n> has no indexes, and these are built once afterwards instead of
  // being kept up row by row.
  if (rebuild)
    if (int rc = rebuild_grid(inst, layer)) return rc;
  if (int rc = db_layer_create_feat_indices(inst, layer, k)) return rc;
  // A history table's spatial column repeats.
  if (int rc = (reg.object_flags & DB_REG_HISTORY) ? S_layer_enable_nonunique_attr_index(inst, layer, k)
                                                     : db_layer_create_attr_index(inst, layer, k, true))
    return rc;
  if (reg.rowid_column[0] && !inst->keep_rowid_index) {
    const int rc = S_enable_registration_rowid_index(inst, reg);
    if (rc != 0 && rc != QO_INDEX_EXISTS) return rc;
  }
  // Without a rebuild S<n> keeps no indexes, since it was not refilled.
  if (rebuild)
    if (int rc = db_layer_create_spix_indices(inst, layer, k)) return rc;
  if (mv)
    if (int rc = db_layer_create_adds_index(inst, layer, reg.registration_id, k)) return rc;
  return invalid_grid ? QO_INVALID_GRID_SIZES : 0;
}

int S_delete_all_spix_recs(DB_INSTANCE* inst, const QO_LAYER& layer) { return db_delete_all_spix_recs(inst, layer); }

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

// Returns 0 when the requested index can be used, including when none is requested. For binary and
// ST_Geometry storage a grid is checked against the coordinate reference; for other storage a
// request of kind 1 is accepted but the grid sizes in the caller's record are overwritten.
int DB_layer_verify_spatial_index_parameters(QO_LAYER* layer) {
  vyr::common::AskedSpatialIndex asked;
  if (int rc = vyr::common::db_layer_asked_spatial_index(layer, &asked)) return rc;
  const int32_t kind = asked.kind;
  if (layer->eflags & (kStorageBinaryKinds | kStorageStGeometry)) {
    if (kind == kBinaryNoGrid || kind == kNoIndex || kind == 0) return 0;
    if (kind == kGridIndex) return MUB_verify_grid_sizes(layer->coordref, layer->gsize1, layer->gsize2, layer->gsize3);
    return kind == kGridInvalid ? QO_INVALID_GRID_SIZES : QO_INVALID_SPATIAL_INDEX;
  }
  // Covers -2, -1 and 0; the shared check decides what each of them gives.
  if (kind >= kGridInvalid && kind <= 0) return MUB_verify_spatial_index_parameters(kind, asked.p1, asked.p2, asked.p3, layer->coordref);
  if (kind == kGridIndex) {
    // Oracle Spatial keeps its own index: no grid for such a column.
    layer->gsize1 = -2;
    layer->gsize2 = layer->gsize3 = 0;
    return 0;
  }
  return QO_INVALID_SPATIAL_INDEX;
}

int DB_layer_set_load_only_mode(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* registration, int32_t) {
  if (!inst || !layer || !registration) return QO_INVALID_POINTER;
  try {
    QO_LAYER* cached = nullptr;
    // The switch works from the cached record; the caller's layer supplies only its id.
    if (int rc = DB_layer_get_info(inst, nullptr, layer->layer_id, &cached)) return rc;
    return db_layer_load_only(inst, *cached, *registration);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_set_normal_io_mode(DB_INSTANCE* inst, QO_LAYER* layer, DB_REGINFO* registration, int32_t) {
  if (!inst || !layer || !registration) return QO_INVALID_POINTER;
  try {
    DB_DBTUNE_KEYWORD* k = nullptr;
    // The keyword comes from the caller's layer and the rest from the cached record. It is
    // resolved first, so an unknown keyword ends the call before any index is touched.
    if (int rc = mode_keyword(inst, *layer, &k)) return rc;
    QO_LAYER* cached = nullptr;
    if (int rc = DB_layer_get_info(inst, nullptr, layer->layer_id, &cached)) return rc;
    return db_layer_normal_io(inst, *cached, *registration, k);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
