// The R-tree index of a table's spatial column on Informix: a layer's made and made again
// through its own index functions (its LAYERS row kept in step; an R-tree has no grid
// sizes to measure), any other table's under the caller's name or a generated one, and
// made again under the name the catalogue gives it. Only the owner makes an index again.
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

// The registration of owner.table through the server; none (-220) is no failure.
bool registration(DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* reg, int* rc) {
  *reg = DB_REGINFO{};
  *rc = 0;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.registration_by_name_hook) return false;
  Text owner, bare;
  db_split_table_name(inst, nullptr, vyr::core::wstr(table), &owner, &bare);
  const Text name = owner + u"." + bare;
  const int got = h.registration_by_name_hook(h.server_context, name.c_str(), reg);
  if (got == 0) return true;
  *reg = DB_REGINFO{};
  if (got != QO_TABLE_NOREGISTERED) *rc = got;
  return false;
}

int create_table_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                       const SPATIAL_INDEX_INFO& info) {
  return db_table_create_rtree_index(inst, table, column, info.index_name[0] ? info.index_name : nullptr);
}

// The one index whose only key column is the spatial column: -64 for none, -558 for
// several.
int find_rtree_index(DB_INSTANCE* inst, const VYRWCHAR* table, const Text& column, Text* name) {
  int32_t count = 0;
  DB_INDEX_DESC* list = nullptr;
  if (int rc = DB_table_describe_indexes(inst, table, &count, &list)) return rc;
  int found = 0;
  for (int32_t i = 0; i < count; ++i) {
    const DB_INDEX_DESC& d = list[i];
    if (d.column_count != 1 || !vyr::core::wequal_nocase(vyr::core::wstr(d.column_names[0]), column)) continue;
    if (found++ == 0) *name = vyr::core::wstr(d.index_name);
  }
  vyr::common::db_free_index_descriptions(count, list);
  if (found == 0) return QO_INDEX_NOEXIST;
  return found == 1 ? 0 : QO_MULTIPLE_SPATIAL_INDEXES;
}

int rebuild_table_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, void*) {
  Text owner, bare, index;
  db_split_table_name(inst, nullptr, vyr::core::wstr(table), &owner, &bare);
  if (int rc = find_rtree_index(inst, table, vyr::core::wstr(column), &index)) return rc;
  // A catalogue name reaches DDL only as a name.
  if (!db_ddl_identifier_ok(index) || !db_ddl_identifier_ok(owner)) return QO_INVALID_NAME;
  const int rc = db_execute_ddlsql(inst, u"DROP INDEX " + owner + u"." + index, true, 3);
  if (rc != 0 && rc != kNoRowTouched && rc != QO_INDEX_NOEXIST) return rc;
  return db_table_create_rtree_index(inst, table, column, index.c_str());
}

void clear_error(DB_INSTANCE* inst) { vyr_xerr_clear(&inst->common.xerr); }

const vyr::cli::SpatialIndexPolicy kSpatialIndexPolicy = {
    column_layer, registration, create_table_index, rebuild_table_index, nullptr, clear_error, kLoadOnly,
};

bool names_ok(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  Text owner, bare;
  db_split_table_name(inst, nullptr, vyr::core::wstr(table), &owner, &bare);
  return db_ddl_identifier_ok(owner) && db_ddl_identifier_ok(bare) && db_ddl_identifier_ok(vyr::core::wstr(column));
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
    if (!names_ok(inst, table, column)) return QO_INVALID_NAME;
    return vyr::cli::db_spatial_index_create_with_info(kSpatialIndexPolicy, inst, table, column, *info);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_table_rebuild_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  if (!inst || !table || !column) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    if (!names_ok(inst, table, column)) return QO_INVALID_NAME;
    Text owner, bare;
    db_split_table_name(inst, nullptr, vyr::core::wstr(table), &owner, &bare);
    if (!vyr::core::wequal_nocase(owner, vyr::core::wstr(inst->current_user))) return QO_NOT_OWNER;
    return vyr::cli::db_spatial_index_rebuild(kSpatialIndexPolicy, inst, table, column, nullptr);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
