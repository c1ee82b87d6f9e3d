// The catalogue tables of older releases brought forward: the columns a release widened,
// each ALTER followed by the reorganisation DB2 requires before the table is used again.
// Every failure is returned.
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "instance/db2_upgrade_forms.h"
#include "tables/db2_globalid_index.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

// Each statement commits: the reorganisation reads the altered table.
constexpr int kCommit = 1;

struct ColumnChange {
  const char16_t* column;
  const char16_t* type;
};

int alter_and_reorganise(DB_INSTANCE* inst, SystemTable which, const char16_t* bare,
                         std::initializer_list<ColumnChange> changes, const char* reorg_failure) {
  const std::u16string table = db_make_system_table_name(inst, which);
  for (const ColumnChange& c : changes)
    if (int rc = db_execute_ddlsql(inst,
                                   u"ALTER TABLE " + table + u" ALTER COLUMN " + c.column + u" SET DATA TYPE " + c.type,
                                   true, kCommit))
      return rc;
  return db_upgraded_table_reorganise(inst, bare, reorg_failure);
}

int stored_release(DB_INSTANCE* inst, int32_t* release) {
  RELEASE_RECORD rel{};
  const int rc = DB_instance_get_release(inst, &rel);
  *release = rel.release;
  return rc;
}

}  // namespace

}  // namespace vyr::db2

using namespace vyr::db2;

extern "C" {

int DB_instance_layers_table_upgrade(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  if (!inst) return QO_INVALID_POINTER;
  int32_t release = 0;
  if (int rc = stored_release(inst, &release)) return rc;
  if (release <= 101010) {
    if (int rc = db_execute_ddlsql(inst,
                                   u"ALTER TABLE " + db_make_system_table_name(inst, SystemTable::kLayers) +
                                       u" ALTER COLUMN database_name SET DATA TYPE VARCHAR(32)",
                                   true, kCommit))
      return rc;
  }
  if (release >= 103002) return 0;
  return alter_and_reorganise(inst, SystemTable::kLayers, u"LAYERS", {{u"minimum_id", u"BIGINT"}},
                              "DB_instance_layers_table_upgrade - Execute DDL Error on table REORG (%d)\n");
}

int DB_instance_registry_table_upgrade(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  if (!inst) return QO_INVALID_POINTER;
  int32_t release = 0;
  if (int rc = stored_release(inst, &release)) return rc;
  if (release > 103001) return 0;
  return alter_and_reorganise(inst, SystemTable::kTableRegistry, u"TABLE_REGISTRY", {{u"minimum_id", u"BIGINT"}},
                              "DB_instance_registry_table_upgrade - Execute DDL Error on table REORG (%d)\n");
}

int DB_instance_layer_stats_table_upgrade(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  if (!inst) return QO_INVALID_POINTER;
  int32_t release = 0;
  if (int rc = stored_release(inst, &release)) return rc;
  if (release > 103001) return 0;
  return alter_and_reorganise(inst, SystemTable::kLayerStats, u"vyr_layer_stats",
                              {{u"total_features", u"BIGINT"}, {u"total_points", u"BIGINT"}},
                              "DB_instance_layer_stats_table_upgrade - Execute DDL Error on table REORG (%d)\n");
}

// DB2 makes STATES and RASTER_COLUMNS in this release's layout and no earlier release
// left another: an upgrade finds nothing to change and sends nothing.
int DB_instance_states_table_upgrade(DB_INSTANCE* inst) {
  return inst ? 0 : QO_INVALID_POINTER;
}

int DB_instance_raster_tables_upgrade(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }

// The registered tables brought forward: the global-id indexes of the versioned ones.
int DB_registered_tables_upgrade(DB_INSTANCE* inst) {
  return inst ? db_upgrade_globalid_index(inst) : QO_INVALID_POINTER;
}

}  // extern "C"
