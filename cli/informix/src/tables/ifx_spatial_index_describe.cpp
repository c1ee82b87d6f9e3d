// A table's spatial index found on Informix: the one index whose only key column is the
// spatial column, the registration the server holds for the table, and the index
// described by name (a multiversioned layer's adds table must have its twin).
#include <new>
#include <string>

#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "tables/ifx_table_create.h"
#include "tables/ifx_table_index.h"
#include "vyr/backend/tables.h"
#include "vyr/common/index_descriptions.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

// The one index whose only key column is the spatial column: -64 for none, -558 for
// several.
int db_table_find_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const std::u16string& column, std::u16string* name) {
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

bool db_table_registration_of(DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* reg, int* rc) {
  *reg = DB_REGINFO{};
  *rc = 0;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.registration_by_name_hook) return false;
  std::u16string owner, bare;
  db_split_table_name(inst, nullptr, vyr::core::wstr(table), &owner, &bare);
  const std::u16string name = owner + u"." + bare;
  const int got = h.registration_by_name_hook(h.server_context, name.c_str(), reg);
  if (got == 0) return true;
  *reg = DB_REGINFO{};
  if (got != QO_TABLE_NOREGISTERED) *rc = got;
  return false;
}

bool db_table_spatial_names_ok(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  std::u16string owner, bare;
  db_split_table_name(inst, nullptr, vyr::core::wstr(table), &owner, &bare);
  return db_ddl_identifier_ok(owner) && db_ddl_identifier_ok(bare) && db_ddl_identifier_ok(vyr::core::wstr(column));
}

namespace {

using Text = std::u16string;

bool multiversioned_layer(const DB_REGINFO& reg) {
  return (reg.object_flags & (DB_REG_MULTIVERSION | DB_REG_LAYER)) == (DB_REG_MULTIVERSION | DB_REG_LAYER);
}

// The index's name; for a multiversioned layer its adds table must have its twin too.
int describe(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, SPATIAL_INDEX_INFO* info) {
  Text name;
  if (int rc = db_table_find_spatial_index(inst, table, vyr::core::wstr(column), &name)) return rc;
  vyr::core::wcopy(info->index_name, DB_SPATIAL_INDEX_NAME_LEN, name);
  if (!inst->system_tables) return 0;
  DB_REGINFO reg{};
  int rc = 0;
  if (!db_table_registration_of(inst, table, &reg, &rc) || !multiversioned_layer(reg)) return rc;
  const Text adds = db_make_registration_object_name(u"a", reg.registration_id, reg.database_name, reg.owner);
  Text adds_name;
  return db_table_find_spatial_index(inst, adds.c_str(), vyr::core::wstr(column), &adds_name);
}

}  // namespace

}  // namespace vyr::informix

using namespace vyr::informix;

extern "C" int DB_table_describe_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table,
                                               const VYRWCHAR* column, SPATIAL_INDEX_INFO* info) {
  if (!inst || !table || !column || !info) return QO_INVALID_POINTER;
  *info = SPATIAL_INDEX_INFO{};
  info->minx = info->miny = info->minz = info->minm = 9.999e35;
  info->maxx = info->maxy = info->maxz = info->maxm = -9.999e35;
  vyr_xerr_clear(&inst->common.xerr);
  try {
    if (!db_table_spatial_names_ok(inst, table, column)) return QO_INVALID_NAME;
    return describe(inst, table, column, info);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

