// SQL Server's side of the indexes of registered tables
// (vyr/cli/registry/registered_indexes.h): its names and the undo's DROP INDEX texts.
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_exec.h"
#include "versioning/mss_registry.h"
#include "vyr/backend_api.h"
#include "vyr/cli/registry/registered_indexes.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

// " DROP INDEX table.index" for each index of the list; failures are passed over.
void drop_listed(DB_INSTANCE* inst, const std::u16string& table, const std::vector<DB_INDEX_DESC>& list) {
  const DB_XERR kept = inst->common.xerr;
  for (const DB_INDEX_DESC& d : list)
    if (DB_check_identifier(inst, d.index_name) == 0)
      db_execute_immediate(inst, u" DROP INDEX " + table + u"." + vyr::core::wstr(d.index_name), false, 1);
  inst->common.xerr = kept;
}

// The undo's DROP INDEX takes owner.table.index.
void drop_listed_of(DB_INSTANCE* inst, const DB_REGINFO* reg, bool adds, const std::vector<DB_INDEX_DESC>& list) {
  const std::u16string owner = vyr::core::wstr(reg->owner) + u".";
  drop_listed(inst,
              owner + (adds ? u"a" + vyr::core::widen(std::to_string(reg->registration_id))
                            : vyr::core::wstr(reg->table_name)),
              list);
}

const vyr::cli::RegisteredIndexPolicy kRegisteredIndexPolicy = {
    db_registered_table_name,
    [](DB_INSTANCE* inst, const DB_REGINFO* reg) {
      return db_make_adds_table_name(inst, reg->registration_id, reg->database_name, reg->owner);
    },
    db_make_history_table_name,
    db_registry_compare_names,
    db_current_user_name,
    drop_listed_of,
};

}  // namespace

}  // namespace vyr::sqlserver

extern "C" {

int DB_registered_table_create_indexes(DB_INSTANCE* inst, const DB_REGINFO* reg, int16_t count,
                                       const DB_INDEX_DESC* indexes, const VYRWCHAR* keyword) {
  return vyr::cli::db_registered_table_create_indexes(vyr::sqlserver::kRegisteredIndexPolicy, inst, reg, count,
                                                      indexes, keyword);
}

int DB_registered_table_create_index(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* columns,
                                     int32_t unique, const VYRWCHAR* index, const VYRWCHAR* keyword) {
  return vyr::cli::db_registered_table_create_index(vyr::sqlserver::kRegisteredIndexPolicy, inst, reg, columns,
                                                    unique, index, keyword);
}

int DB_registered_table_drop_index(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* index) {
  return vyr::cli::db_registered_table_drop_index(vyr::sqlserver::kRegisteredIndexPolicy, inst, reg, index);
}

}  // extern "C"
