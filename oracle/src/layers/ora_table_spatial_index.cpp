// Rebuilding and dropping the spatial index of a table's spatial column. A layer in
// binary storage keeps its own grid index through its I/O modes; an ST_Geometry or
// SDO_GEOMETRY layer's index is the DBMS's domain index (an ST_Geometry one made again
// from the sizes the type keeps). A column of no layer has its domain index rebuilt or
// dropped by its storage as the DBMS describes it.
#include "layers/ora_table_spatial_index.h"

#include <new>
#include <string>
#include <vector>

#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_layer_rows.h"
#include "layers/ora_layer_storage.h"
#include "layers/ora_stgeom_index.h"
#include "statement/ora_vya.h"
#include "layers/ora_column_storage.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/tables.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

constexpr int32_t kMaskKeepRowIndexReferences = 0x40000000;

int domain_index(DB_INSTANCE* inst, const OraIndexTarget& t, Name* index) {
  const int32_t rc = db_get_domain_index_name(inst, t.name.owner, t.name.table, t.column, index);
  if (rc == 1403) return QO_INDEX_NOEXIST;
  return rc == 0 ? 0 : QO_DB_IO_ERROR;
}

}  // namespace

int db_spatial_index_target(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, OraIndexTarget* out) {
  if (!table || !column) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  *out = OraIndexTarget{};
  if (int rc = db_parse_table_name(table, inst->current_user, &out->name)) return rc;
  if (int rc = db_identifier_part(column, QO_LAYER_NAME_LEN - 1, &out->column)) return rc;
  // The column goes into the statements' texts.
  if (int rc = db_ddl_name_check(out->column)) return rc;
  if (!vyr::core::wequal_nocase(db_strip_identifier_quotes(out->name.owner),
                                db_strip_identifier_quotes(inst->current_user)))
    return QO_NOT_OWNER;
  const Text qualified = out->name.owner + u"." + out->name.table;
  const auto& hooks = inst->common.hooks;
  if (hooks.registration_by_name_hook) {
    const int rc = hooks.registration_by_name_hook(hooks.server_context, qualified.c_str(), &out->reg);
    if (rc != 0) out->reg = DB_REGINFO{};
  }
  const int rc = DB_layer_get_info_by_table_name(inst, nullptr, qualified.c_str(), out->column.c_str(),
                                                 inst->current_user.c_str(), &out->layer);
  if (rc == QO_LAYER_NOEXIST) out->layer = nullptr;
  else if (rc != 0) return rc;
  return 0;
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_table_rebuild_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    OraIndexTarget t;
    if (int rc = db_spatial_index_target(inst, table, column, &t)) return rc;
    if (!t.layer) {
      int32_t kind = 0;
      if (int rc = db_geometry_storage_kind(inst, t.name.owner, t.name.table, t.column, &kind)) return rc;
      // An ST_Geometry column with shapes has its domain index made anew from grid sizes
      // of its shapes; without shapes the index is rebuilt as it is.
      int64_t shapes = 0;
      if (kind == 3)
        if (int rc = S_count_non_empty_shapes(inst, t.name.owner, t.name.table, t.column, kind, &shapes)) return rc;
      Name index;
      if (int rc = domain_index(inst, t, &index)) return rc;
      if (shapes > 0) {
        const double none[4] = {9.999e35, 9.999e35, -9.999e35, -9.999e35}, grids[3] = {0, 0, 0};
        return S_stgeom_column_index(inst, t, index, shapes, 0, nullptr, none, none, grids, true);
      }
      const Text sql = u"ALTER INDEX " + t.name.owner + u"." + index + u" REBUILD";
      return db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction) == 0 ? 0 : QO_DB_IO_ERROR;
    }
    const int32_t kind = db_storage_kind_of(t.layer->eflags);
    // The layer's own operations keep its grid index.
    if (kind & kStorageBinaryKinds) return 0;
    // An ST_Geometry index is made anew from grid sizes of the spatial type's own.
    if (kind == kStorageStGeometry) {
      QO_LAYER layer = *t.layer;
      if (int rc = db_stgeom_get_column_grid(inst, layer.owner, layer.table_name, layer.spatial_column,
                                             &layer.gsize1, &layer.gsize2, &layer.gsize3))
        return rc;
      if (int rc = db_stgeom_create_layer_index(inst, &layer)) return rc;
      // The layers row follows the index just made.
      return S_update_layer_grids(inst, &layer);
    }
    // A layer of any other storage has no index of the DBMS's to rebuild.
    if (kind != kStorageSdoGeometry) return 0;
    Name index;
    if (int rc = domain_index(inst, t, &index)) return rc;
    std::vector<Name> indexes = {index};
    if (t.reg.object_flags & DB_REG_MULTIVERSION) indexes.push_back(db_make_adds_index_name(index));
    for (const Name& i : indexes) {
      const Text sql = u"ALTER INDEX " + t.name.owner + u"." + i + u" REBUILD";
      if (db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction) != 0) return QO_DB_IO_ERROR;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_drop_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst) return QO_INVALID_POINTER;
  try {
    OraIndexTarget t;
    if (int rc = db_spatial_index_target(inst, table, column, &t)) return rc;
    if (!t.layer) {
      int32_t kind = 0;
      if (int rc = db_geometry_storage_kind(inst, t.name.owner, t.name.table, t.column, &kind)) return rc;
      Name index;
      if (int rc = domain_index(inst, t, &index)) return rc;
      const Text qualified = t.name.owner + u"." + t.name.table;
      return DB_table_drop_index(inst, qualified.c_str(), (t.name.owner + u"." + index).c_str());
    }
    QO_LAYER layer = *t.layer;
    const int32_t kind = db_storage_kind_of(layer.eflags);
    if (kind & kStorageBinaryKinds) {
      KeepRowIdIndex keep(inst);
      if (int rc = DB_layer_set_load_only_mode(inst, &layer, &t.reg, 0)) return rc;
    } else if (kind == kStorageSdoGeometry || kind == kStorageStGeometry) {
      Name index;
      if (int rc = domain_index(inst, t, &index)) return rc;
      const Text qualified = t.name.owner + u"." + t.name.table;
      if (int rc = DB_table_drop_index(inst, qualified.c_str(), (t.name.owner + u"." + index).c_str())) return rc;
      if (t.reg.object_flags & DB_REG_MULTIVERSION) {
        const Text adds = db_make_adds_index_name(index);
        if (int rc = DB_table_drop_index(inst, qualified.c_str(), (t.name.owner + u"." + adds).c_str())) return rc;
      }
    } else {
      return QO_UNSUPPORTED_STORAGE;
    }
    // Without an index the layer is in load-only mode, and its row says so.
    layer.eflags |= kLayerLoadOnly;
    layer.gsize1 = -1.0;
    layer.gsize2 = layer.gsize3 = 0;
    layer.layer_mask |= kMaskKeepRowIndexReferences;
    return DB_sp_layers_def_update(inst, &layer);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
