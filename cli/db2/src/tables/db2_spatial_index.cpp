// The spatial index of a column found among the table's indexes, dropped, and described
// (for a multiversioned layer the adds table's index must be there as well).
#include <new>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "tables/db2_spatial_index.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/tables.h"
#include "vyr/backend_api.h"
#include "vyr/common/index_descriptions.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {
namespace {

using Text = std::u16string;

// The names of the table's single-column indexes on the column.
int column_indexes(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, std::vector<Text>* names) {
  // Both start empty because the free call below runs even when the describe fails, on whatever it
  // left in them.
  int32_t count = 0;
  DB_INDEX_DESC* list = nullptr;
  const int rc = DB_table_describe_indexes(inst, table, &count, &list);
  if (rc == 0) {
    // Only an exact one-column key matches: an index on the column plus a second one is passed
    // over, even where the column comes first. Names are copied out, since the list is freed
    // before the return.
    for (int32_t i = 0; i < count; ++i)
      if (list[i].column_count == 1 && db_compare_names(list[i].column_names[0], column) == 0)
        names->push_back(vyr::core::wstr(list[i].index_name));
  }
  vyr::common::db_free_index_descriptions(count, list);
  return rc;
}

}  // namespace

// The name is written only on success; on an error code the caller's text keeps its old value.
int db_spatial_index_find(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, Text* name) {
  std::vector<Text> names;
  if (int rc = column_indexes(inst, table, column, &names)) return rc;
  if (names.empty()) return QO_INDEX_NOEXIST;
  if (names.size() > 1) return QO_MULTIPLE_SPATIAL_INDEXES;
  *name = names.front();
  return 0;
}

int db_spatial_index_drop(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  std::vector<Text> names;
  if (int rc = column_indexes(inst, table, column, &names)) return rc;
  // The names were collected beforehand, so dropping does not disturb the listing. An index that
  // vanished in the meantime counts as dropped; another failure stops here, with earlier indexes
  // already dropped and later ones untouched.
  for (const Text& name : names) {
    const int rc = DB_table_drop_index(inst, table, name.c_str());
    if (rc != 0 && rc != QO_INDEX_NOEXIST && rc != QO_ROW_NOEXIST) return rc;
  }
  return 0;
}

// Callers must look at both results: true means `reg` is filled, false with *rc 0 means no hook or
// no registration, false with another *rc is a failure. In both false cases `reg` is blank.
bool db_spatial_index_registration(DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* reg, int* rc) {
  *reg = DB_REGINFO{};
  *rc = 0;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.registration_by_name_hook) return false;
  const int got = h.registration_by_name_hook(h.server_context, table, reg);
  if (got == 0) return true;
  *reg = DB_REGINFO{};
  if (got != QO_TABLE_NOREGISTERED) *rc = got;
  return false;
}

}  // namespace vyr::db2

using namespace vyr::db2;

extern "C" {

int DB_table_describe_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                    SPATIAL_INDEX_INFO* info) {
  if (!inst || !table || !column || !info) return QO_INVALID_POINTER;
  *info = SPATIAL_INDEX_INFO{};
  // The extent starts inverted, minimum above maximum, which marks it as empty; nothing later in
  // this function changes it.
  info->minx = info->miny = info->minz = info->minm = 9.999e35;
  info->maxx = info->maxy = info->maxz = info->maxm = -9.999e35;
  db_instance_xerr_clear(inst);
  try {
    Text name;
    if (int rc = db_spatial_index_find(inst, table, column, &name)) return rc;
    // The name is stored before the registration is looked at, so it stays in `info` even when a
    // later step returns an error.
    vyr::core::wcopy(info->index_name, DB_SPATIAL_INDEX_NAME_LEN, name);
    if (!inst->has_system_tables) return 0;
    DB_REGINFO reg{};
    int rc = 0;
    // For an unregistered table rc is 0 here, so the base table's index alone is success.
    if (!db_spatial_index_registration(inst, table, &reg, &rc)) return rc;
    // Both bits must be set; a table with just one of them has no adds table to check.
    if ((reg.object_flags & (DB_REG_MULTIVERSION | DB_REG_LAYER)) != (DB_REG_MULTIVERSION | DB_REG_LAYER)) return 0;
    const Text adds = db_make_adds_table_name(inst, reg.registration_id, vyr::core::wstr(reg.database_name),
                                              vyr::core::wstr(reg.owner));
    Text adds_name;
    // Only the code counts and the name found is discarded: an adds table without the index makes
    // the whole call return QO_INDEX_NOEXIST.
    return db_spatial_index_find(inst, adds.c_str(), column, &adds_name);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
