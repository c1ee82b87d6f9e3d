// The R-tree index of a table's spatial column on Informix: a layer's made and made again
// through its own index functions (its LAYERS row kept in step; an R-tree has no grid
// sizes to measure), any other table's under the caller's name or a generated one, and
// made again under the name the catalogue gives it. Only the owner makes an index again.
// A layer's index dropped leaves the layer in load-only mode.
#include <new>
#include <string>

#include "layers/ifx_layer_indexes.h"
#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "tables/ifx_table_create.h"
#include "tables/ifx_table_index.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/tables.h"
#include "vyr/cli/layers/spatial_index_run.h"
#include "vyr/common/index_descriptions.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;


// The layer of the table's column where the engine's tables are there; none is null.
int column_layer(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, QO_LAYER** layer) {
  *layer = nullptr;
  if (!inst->system_tables) return 0;
  const int rc = DB_layer_get_info_by_table_name(inst, nullptr, table, column, inst->current_user, layer);
  if (rc == QO_LAYER_NOEXIST) {
    *layer = nullptr;
    return 0;
  }
  return rc;
}

int create_table_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                       const SPATIAL_INDEX_INFO& info) {
  return db_table_create_rtree_index(inst, table, column, info.index_name[0] ? info.index_name : nullptr);
}

// The table's one index over the column dropped by its catalogue name, *index that name.
int drop_table_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, Text* index) {
  Text owner, bare;
  db_split_table_name(inst, nullptr, vyr::core::wstr(table), &owner, &bare);
  if (int rc = db_table_find_spatial_index(inst, table, vyr::core::wstr(column), index)) return rc;
  // A catalogue name reaches DDL only as a name.
  if (!db_ddl_identifier_ok(*index) || !db_ddl_identifier_ok(owner)) return QO_INVALID_NAME;
  const int rc = db_execute_ddlsql(inst, u"DROP INDEX " + owner + u"." + *index, true, 3);
  return rc == kNoRowTouched || rc == QO_INDEX_NOEXIST ? 0 : rc;
}

int rebuild_table_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, void*) {
  Text index;
  if (int rc = drop_table_index(inst, table, column, &index)) return rc;
  return db_table_create_rtree_index(inst, table, column, index.c_str());
}

void clear_error(DB_INSTANCE* inst) { vyr_xerr_clear(&inst->common.xerr); }

const vyr::cli::SpatialIndexPolicy kSpatialIndexPolicy = {
    column_layer, db_table_registration_of, create_table_index, rebuild_table_index, nullptr, clear_error, kLoadOnly,
};

bool multiversioned(const DB_REGINFO& reg) { return (reg.object_flags & DB_REG_MULTIVERSION) != 0; }

// A layer's own R-tree index (and its adds table's twin) dropped, the layer then in
// load-only mode; another table's index over the column dropped by its catalogue name.
// No index is nothing to drop.
int drop(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  QO_LAYER* layer = nullptr;
  if (int rc = column_layer(inst, table, column, &layer)) return rc;
  if (!layer) {
    Text index;
    const int rc = drop_table_index(inst, table, column, &index);
    return rc == QO_INDEX_NOEXIST ? 0 : rc;
  }
  if (int rc = db_layer_drop_rtree_index(inst, layer, kCommitAfter)) return rc;
  DB_REGINFO reg{};
  int rc = 0;
  if (db_table_registration_of(inst, table, &reg, &rc) && multiversioned(reg)) rc = db_layer_drop_adds_index(inst, layer);
  if (rc != 0) return rc;
  layer->eflags |= kLoadOnly;
  return DB_sp_layers_def_update(inst, layer);
}

}  // namespace

}  // namespace vyr::informix

using namespace vyr::informix;

extern "C" {

int DB_table_create_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    return db_table_create_rtree_index(inst, table, column, nullptr);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_create_spatial_index_with_info(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                            const SPATIAL_INDEX_INFO* info) {
  if (!inst || !table || !column || !info) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    if (!db_table_spatial_names_ok(inst, table, column)) return QO_INVALID_NAME;
    return vyr::cli::db_spatial_index_create_with_info(kSpatialIndexPolicy, inst, table, column, *info);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_rebuild_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    if (!db_table_spatial_names_ok(inst, table, column)) return QO_INVALID_NAME;
    Text owner, bare;
    db_split_table_name(inst, nullptr, vyr::core::wstr(table), &owner, &bare);
    if (!vyr::core::wequal_nocase(owner, vyr::core::wstr(inst->current_user))) return QO_NOT_OWNER;
    return vyr::cli::db_spatial_index_rebuild(kSpatialIndexPolicy, inst, table, column, nullptr);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_drop_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    if (!db_table_spatial_names_ok(inst, table, column)) return QO_INVALID_NAME;
    return drop(inst, table, column);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
