// The client's DBMS-side description of a table: its columns with types, nullability,
// identity, defaults and unique marks, its primary key and the user's privileges.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/mss_admin_names.h"
#include "catalog/mss_dbms.h"
#include "catalog/mss_layer_flags.h"
#include "catalog/mss_name_parse.h"
#include "connection/mss_connect.h"
#include "catalog/mss_database_visit.h"
#include "schema/mss_privileges.h"
#include "schema/mss_table_describe.h"
#include "schema/mss_table_index.h"
#include "stream/mss_column_defs.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/tables.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/table_metadata.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

constexpr int32_t kAskPrivileges = 2, kAskPrimaryKey = 8, kAskEverything = 0x10;
constexpr int32_t kOwnerPrivileges = 30;

// Columns that are the only key column of a unique index.
int mark_unique_columns(DB_INSTANCE* inst, const VYRWCHAR* table, DB_TABLE_METADATA* md) {
  int32_t count = 0;
  DB_INDEX_DESC* list = nullptr;
  int rc = db_table_get_index_list(inst, table, &count, &list, nullptr);
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  for (int32_t i = 0; rc == 0 && i < md->column_count; ++i) md->columns[i].unique = 0;
  for (int32_t k = 0; rc == 0 && k < count; ++k) {
    if (!list[k].unique || list[k].column_count != 1) continue;
    for (int32_t i = 0; i < md->column_count; ++i)
      if (db_compare_names(inst, md->columns[i].name, list[k].column_names[0]) == 0) md->columns[i].unique = 1;
  }
  db_free_index_descriptions(count, list);
  return rc;
}

int table_metadata(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t mask, DB_TABLE_METADATA* md) {
  Text schema;
  if (int rc = db_get_schema_name(inst, &schema)) return rc;
  TableNameParts parts;
  if (int rc = db_parse_table_name(inst, vyr::core::wstr(table), schema, true, &parts)) return rc;
  const Text database = db_bare_part(parts.database), owner = db_bare_part(parts.owner),
             name = db_bare_part(parts.table);
  VYRWCHAR qualified[32 + 32 + 160 + 3] = {};
  if (int rc = DB_table_make_name(database.c_str(), owner.c_str(), name.c_str(), qualified)) return rc;
  if (!db_database_is_usable(inst, qualified, nullptr)) return QO_INVALID_DATABASE;
  MssDatabaseVisit visit(inst);
  if (int rc = visit.enter(database)) return rc;

  bool skip_attribute_column = false;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  DB_REGINFO reg{};
  if (inst->system_tables && h.registration_by_name_hook &&
      h.registration_by_name_hook(h.server_context, qualified, &reg) == 0) {
    md->registered = 1;
    QO_LAYER* layer = nullptr;
    if (DB_layer_get_info_by_table_name(inst, nullptr, qualified, nullptr, owner.c_str(), &layer) == 0 && layer)
      skip_attribute_column = (layer->layer_mask & DB_HAS_GEOM_COL_MASK) != 0;
  }
  int32_t count = 0, is_view = 0;
  DB_COLUMN_METADATA* columns = nullptr;
  if (int rc = db_table_describe_column_metadata(inst, qualified, mask, skip_attribute_column, &count, &columns,
                                                 &is_view))
    return rc;
  md->columns = columns, md->column_count = count, md->is_view = is_view;
  vyr::core::wcopy(md->database_name, DB_METADATA_NAME_LEN, database);
  vyr::core::wcopy(md->owner, DB_METADATA_NAME_LEN, owner);
  vyr::core::wcopy(md->table_name, DB_METADATA_TABLE_LEN, name);
  md->privileges = 0;
  if (!(mask & (kAskPrivileges | kAskEverything))) {
    for (int32_t i = 0; i < count; ++i) columns[i].readonly = 0;
  } else if (db_compare_names(inst, owner.c_str(), db_current_user_name(inst).c_str()) != 0) {
    if (int rc = db_table_get_privilege_mask(inst, nullptr, qualified, &md->privileges)) return rc;
  } else {
    md->privileges = kOwnerPrivileges;
  }
  if (mask & (kAskPrimaryKey | kAskEverything)) {
    Text key;
    std::vector<Text> key_columns;
    if (int rc = db_table_get_primary_key_columns(inst, qualified, &key, &key_columns)) return rc;
    vyr::core::wcopy(md->pk_constraint, DB_METADATA_TABLE_LEN, key);
    if (!key_columns.empty()) {
      md->pk_columns = static_cast<VYRWCHAR(*)[DB_METADATA_NAME_LEN]>(
          std::calloc(key_columns.size(), sizeof(VYRWCHAR[DB_METADATA_NAME_LEN])));
      if (!md->pk_columns) return QO_OUT_OF_MEMORY;
      for (size_t i = 0; i < key_columns.size(); ++i)
        vyr::core::wcopy(md->pk_columns[i], DB_METADATA_NAME_LEN, key_columns[i]);
      md->pk_column_count = int32_t(key_columns.size());
    }
    if (mask & kAskEverything)
      if (int rc = mark_unique_columns(inst, qualified, md)) return rc;
  }
  return visit.leave();
}

}  // namespace

}  // namespace vyr::sqlserver

extern "C" int DB_table_get_dbms_metadata(DB_INSTANCE* inst, const VYRWCHAR*, const VYRWCHAR* table, int32_t mask,
                                          DB_TABLE_METADATA* metadata) {
  if (!inst || !table || !metadata) return QO_INVALID_POINTER;
  *metadata = DB_TABLE_METADATA{};
  DB_instance_clear_xerr(inst);
  try {
    int rc = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
      rc = vyr::sqlserver::table_metadata(inst, table, mask, metadata);
      if (rc == 0) return 0;
      vyr::common::db_table_metadata_release(metadata);
      *metadata = DB_TABLE_METADATA{};
      if (rc != QO_DB_CONNECTION_LOST || vyr::sqlserver::db_reconnect(inst) != 0) break;
    }
    return rc;
  } catch (...) {
    vyr::common::db_table_metadata_release(metadata);
    return QO_OUT_OF_MEMORY;
  }
}
