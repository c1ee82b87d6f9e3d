// The spatial index of a layer's column made from a client's index description: the
// grid sizes given or computed, the index of the layer's storage made, and the layer's
// load-only mode and row following the sizes. A column of no layer gets the DBMS's
// domain index with metadata from the description, the shapes it holds or its
// coordinate reference.
#include <cstdlib>
#include <new>
#include <string>

#include "catalog/ora_dbtune.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_layer_io_modes.h"
#include "layers/ora_layer_storage.h"
#include "layers/ora_sdo_layer.h"
#include "layers/ora_sdo_metadata.h"
#include "layers/ora_stgeom_columns.h"
#include "layers/ora_stgeom_extent.h"
#include "layers/ora_stgeom_index.h"
#include "layers/ora_table_spatial_index.h"
#include "statement/ora_cursor.h"
#include "stream/ora_grid_layer.h"
#include "layers/ora_column_storage.h"
#include "vyr/common/layer_cache.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
namespace {

constexpr int32_t kCreateKeepRowIndexReferences = 0x40000000;

// Grid sizes of an ST_Geometry layer from its values: their count and extent, in the
// units of the layer's reference; -47 when it has no shapes.
int stgeom_layer_grid_sizes(DB_INSTANCE* inst, QO_LAYER* layer) {
  const std::u16string owner(layer->owner), table(layer->table_name), column(layer->spatial_column);
  int64_t shapes = 0;
  if (int rc = S_count_non_empty_shapes(inst, owner, table, column, 3, &shapes)) return rc;
  if (shapes == 0 || !layer->coordref) return QO_NO_SPATIAL_COLUMN;
  double xy[4] = {9.999e35, 9.999e35, -9.999e35, -9.999e35}, zm[4] = {9.999e35, 9.999e35, -9.999e35, -9.999e35};
  if (int rc = db_stgeom_get_spatial_extent(inst, owner.c_str(), table.c_str(), column.c_str(), xy, zm)) return rc;
  return db_stgeom_calculate_grid_sizes(inst, owner.c_str(), table.c_str(), column.c_str(), xy, layer->coordref,
                                        layer->eflags, shapes, &layer->gsize1, &layer->gsize2, &layer->gsize3);
}

// An older schema of the engine's own tables keeps an ST_Geometry layer without sizes
// as it is.
bool older_schema(const DB_INSTANCE* inst, int32_t below) {
  return inst->admin_tables == 1 && inst->release.release < below;
}

constexpr double kUnsetLow = 9.999e35, kUnsetHigh = -9.999e35;
constexpr int32_t kGivenZ = 0x10000, kGivenM = 0x80000;

}  // namespace

namespace {

// Shape flags of a sampled value as the grid computation's entity flags.
int32_t entity_flags_of(int32_t shape_types) {
  return shape_types == 1 ? 0x2 : shape_types == 2 ? 0x4 : shape_types == 8 ? 0x10 : 0;
}

}  // namespace

int S_stgeom_column_index(DB_INSTANCE* inst, const OraIndexTarget& t, const Name& index, int64_t shapes, int32_t dims,
                          const KxCoordRef* ref, const double extent[4], const double zm[4], const double grids_in[3],
                          bool remake) {
  const VYRWCHAR* owner = t.name.owner.c_str();
  const VYRWCHAR* table = t.name.table.c_str();
  const VYRWCHAR* column = t.column.c_str();
  double grids[3] = {grids_in[0], grids_in[1], grids_in[2]};
  int32_t srid = kStgeomColumnNotListed;
  if (shapes > 0) {
    double xy[4] = {extent[0], extent[1], extent[2], extent[3]}, range[4] = {zm[0], zm[1], zm[2], zm[3]};
    if (!(extent[0] <= extent[2] && extent[1] <= extent[3]))
      if (int rc = db_stgeom_get_spatial_extent(inst, owner, table, column, xy, range)) return rc;
    int32_t entity_type = 0, sampled_dims = 0;
    const int sampled = db_stgeom_sample_column(inst, t.name.owner, t.name.table, t.column, &entity_type, &srid,
                                                &sampled_dims);
    int32_t shape_types = db_stgeom_entity_shape_types(entity_type);
    if (sampled == 1403) {
      int32_t properties = 0;
      if (int rc = db_stgeom_get_column_properties(inst, owner, table, column, &srid, &properties)) return rc;
      shape_types = 0;
      if (srid == kStgeomColumnNotListed) srid = -998;
    } else if (sampled != 0) {
      return sampled;
    }
    if (grids[0] <= 0) {
      // The sizes follow the shapes in the units of the srid's reference.
      KxCoordRef* own = nullptr;
      int rc = 0;
      if (!ref) {
        rc = db_coordref_create_with_text(&own, 1024);
        if (rc == 0) rc = db_stgeom_coordref_from_srid(inst, srid > 0 ? srid : -999, own);
      }
      if (rc == 0)
        rc = db_stgeom_calculate_grid_sizes(inst, owner, table, column, xy, ref ? ref : own,
                                            entity_flags_of(shape_types), shapes, &grids[0], &grids[1], &grids[2]);
      if (own) db_coordref_free_with_text(own);
      if (rc != 0 && rc != QO_NO_SPATIAL_COLUMN) return rc;
    }
    // An index made again needs sizes to be made with.
    if (remake && grids[0] <= 0) return 0;
  } else {
    if (inst->admin_tables == 1 && inst->release.release <= 100000 && grids[0] == 0) return 0;
    if (grids[0] == 0) grids[0] = grids[1] = grids[2] = 0;
    int32_t properties = 0;
    const int listed = db_stgeom_get_column_properties(inst, owner, table, column, &srid, &properties);
    if (listed != 0 || srid == kStgeomColumnNotListed) {
      if (!ref) return QO_COORDREF_INACTIVE;
      if (int rc = DB_connection_get_valid_srid(inst, 3, const_cast<KxCoordRef*>(ref), &srid)) return rc;
    }
    // 1000 plus 2 (xy), 3 (z), 4 (z and measures), 5 (measures only).
    const int32_t type = 1000 + ((dims & 0x10000) ? ((dims & 0x80000) ? 4 : 3) : ((dims & 0x80000) ? 5 : 2));
    if (int rc = db_stgeom_register_column(inst, owner, table, column, srid, type)) return rc;
  }
  return db_stgeom_create_domain_index_by_schema(inst, owner, table, column, index, srid, grids);
}

int db_table_create_column_spatial_index(DB_INSTANCE* inst, const OraIndexTarget& t, int32_t dims,
                                         const KxCoordRef* ref, const double extent[4], const double zm[4],
                                         const double grids[3]) {
  int32_t kind = 0;
  if (int rc = db_geometry_storage_kind(inst, t.name.owner, t.name.table, t.column, &kind)) return rc;
  int64_t shapes = 0;
  if (int rc = S_count_non_empty_shapes(inst, t.name.owner, t.name.table, t.column, kind, &shapes)) return rc;
  Name index;
  const int32_t named = db_get_spatial_index_name(inst, t.name.table, t.column, &index);
  // The column was described a moment ago; an index without name is none to create.
  if (named == 1403) return QO_COLUMN_NOEXIST;
  if (named != 0) return QO_DB_IO_ERROR;
  if (kind == 3) return S_stgeom_column_index(inst, t, index, shapes, dims, ref, extent, zm, grids, false);
  // An Oracle Spatial index sizes itself: the grid sizes are not its.
  // The caller's ranges count when their minimum does not exceed their maximum.
  const bool xy_given = extent[0] <= extent[2] && extent[1] <= extent[3];
  const bool z_given = zm[0] <= zm[2], m_given = zm[1] <= zm[3];
  // Metadata ranges: min z, max z, min m, max m.
  double xy[4] = {kUnsetLow, kUnsetLow, kUnsetHigh, kUnsetHigh};
  double zmm[4] = {kUnsetLow, kUnsetHigh, kUnsetLow, kUnsetHigh};
  const auto take_given = [&] {
    for (int i = 0; i < 4; ++i) xy[i] = extent[i];
    if (z_given || m_given) zmm[0] = zm[0], zmm[1] = zm[2], zmm[2] = zm[1], zmm[3] = zm[3];
  };
  // The extent a coordinate reference can hold; without one the whole range of system
  // units, as a search window's metadata has it.
  const auto domain = [&]() -> int {
    if (ref) return db_coordref_default_extent(ref, dims, xy, zmm);
    xy[0] = xy[1] = 0;
    xy[2] = xy[3] = 2147483647.0;
    return 0;
  };
  int32_t srid = -999, layer_dims = dims;
  if (shapes == 0) {
    if (xy_given) take_given();
    else if (int rc = domain()) return rc;
    if (ref)
      if (int rc = DB_connection_get_valid_srid(inst, 4, const_cast<KxCoordRef*>(ref), &srid)) return rc;
  } else {
    if (xy_given) take_given();
    else if ((dims & (kGivenZ | kGivenM)) || shapes == 1) {
      if (int rc = domain()) return rc;
    } else if (int rc = db_sdo_table_extent(inst, t.name.owner.c_str(), t.name.table.c_str(), t.column.c_str(), xy,
                                            zmm)) {
      return rc;
    }
    int32_t shape_types = 0, sampled_dims = 0;
    if (int rc = S_sdo_sample_column(inst, t.name.owner, t.name.table, t.column, &shape_types, &srid, &sampled_dims))
      return rc;
    layer_dims = sampled_dims;
  }
  OraSdoMetadata md;
  if (int rc = db_sdo_metadata_for_column(inst, t.name.owner.c_str(), t.name.table.c_str(), t.column.c_str(),
                                          layer_dims, xy, zmm, srid, &md))
    return rc;
  if (int32_t ora = db_sqltype_replace_sdo_geom_metadata(inst, &md, inst->dbms_release)) {
    if (ora < 0) return ora;
    DB_OCI_ERROR e;
    db_instance_get_oci_error(&e, inst);
    e.code = ora;
    db_instance_set_dbms_error(inst, &e);
    return QO_DB_IO_ERROR;
  }
  return db_sdo_create_index_by_schema(inst, t.name.owner.c_str(), t.name.table.c_str(), t.column.c_str(),
                                       index.c_str(), srid, &md);
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_table_create_spatial_index_with_info(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                            const SPATIAL_INDEX_INFO* info) {
  if (!inst || !info) return QO_INVALID_POINTER;
  try {
    OraIndexTarget t;
    if (int rc = db_spatial_index_target(inst, table, column, &t)) return rc;
    if (!t.reg.registration_id || !t.layer) {
      const double extent[4] = {info->minx, info->miny, info->maxx, info->maxy};
      const double zm[4] = {info->minz, info->minm, info->maxz, info->maxm};
      const double grids[3] = {info->gsize1, info->gsize2, info->gsize3};
      return db_table_create_column_spatial_index(inst, t, info->dimension_flags, info->coordref, extent, zm, grids);
    }
    QO_LAYER layer = *t.layer;
    layer.gsize1 = info->gsize1, layer.gsize2 = info->gsize2, layer.gsize3 = info->gsize3;
    DB_DBTUNE_KEYWORD* keyword = nullptr;
    if (layer.layer_config[0]) {
      const int rc = vyr::common::db_dbtune_get_keyword(inst, 0, layer.layer_config, &keyword);
      if (rc == QO_KEYWORD_NO_ROWS || (rc == 0 && !db_dbtune_keyword_found(keyword, layer.layer_config)))
        return QO_DBTUNE_KEYWORD_NOTFOUND;
      if (rc != 0) return rc;
    }
    const int32_t kind = db_storage_kind_of(layer.eflags);
    if (kind & kStorageBinaryKinds) {
      if (layer.gsize1 <= 0) {
        const int rc = db_layer_computed_grid_sizes(inst, &layer);
        if (rc != 0 && rc != QO_NO_SPATIAL_COLUMN) return rc;
      }
      if (layer.gsize1 >= 0) {
        KeepRowIdIndex keep(inst);
        if (int rc = DB_layer_set_normal_io_mode(inst, &layer, &t.reg, 0)) return rc;
      }
    } else if (kind == kStorageStGeometry) {
      if (layer.gsize1 <= 0) {
        const int rc = stgeom_layer_grid_sizes(inst, &layer);
        // Without shapes an older schema keeps the layer as it is.
        if (rc == QO_NO_SPATIAL_COLUMN && older_schema(inst, 100001)) return 0;
        if (rc != 0 && rc != QO_NO_SPATIAL_COLUMN) return rc;
      }
      if (layer.gsize1 > 0) {
        if (int rc = db_stgeom_create_layer_index(inst, &layer)) return rc;
        if (t.reg.object_flags & DB_REG_MULTIVERSION) {
          const Name adds = db_make_adds_table_name(t.reg.registration_id, t.reg.owner);
          const Name twin = db_make_adds_index_name(u"A" + std::u16string(vyr::core::widen(std::to_string(layer.layer_id))) +
                                                    u"_IX1");
          if (int rc = db_stgeom_create_index_by_schema(inst, adds.c_str(), std::u16string(layer.owner) + u"." + twin,
                                                        keyword, &layer))
            return rc;
        }
      }
    } else if (kind == kStorageSdoGeometry) {
      // The DBMS parameterises its own index, made from the column's metadata and the
      // layer's keyword (on the adds table too when versioned).
      layer.gsize1 = -2.0, layer.gsize2 = layer.gsize3 = 0;
      if (int rc = S_sdo_set_normal_io_mode(inst, layer, t.reg, keyword, true)) return rc;
    } else {
      return QO_UNSUPPORTED_STORAGE;
    }
    // Grid 1 of -1 is load-only mode (and 0 too on a schema older than 10.1).
    const bool load_only = layer.gsize1 == -1.0 || (layer.gsize1 == 0 && older_schema(inst, 101000));
    if (load_only) layer.eflags |= kLayerLoadOnly;
    else layer.eflags &= ~kLayerLoadOnly;
    layer.layer_mask |= kCreateKeepRowIndexReferences;
    return DB_sp_layers_def_update(inst, &layer);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_create_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    OraIndexTarget t;
    if (int rc = db_spatial_index_target(inst, table, column, &t)) return rc;
    // Nothing given: the extent from the shapes or the coordinate reference's domain.
    const double extent[4] = {kUnsetLow, kUnsetLow, kUnsetHigh, kUnsetHigh};
    const double zm[4] = {kUnsetLow, kUnsetLow, kUnsetHigh, kUnsetHigh};
    const double grids[3] = {0, 0, 0};
    return db_table_create_column_spatial_index(inst, t, 0, nullptr, extent, zm, grids);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
