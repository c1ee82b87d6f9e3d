// The upgrade of an older instance's per-table objects, the SQL Server work of the
// set-up's shared-state conversion (the root's store, instance/mss_store.h).
#include "instance/mss_store.h"

#include <string>

#include "catalog/mss_dbms.h"
#include "catalog/mss_dbtune.h"
#include "catalog/mss_generators.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_version_tables.h"
#include "connection/mss_exec.h"
#include "schema/mss_registration_ids.h"
#include "schema/mss_table_index.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend/tables.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

namespace {

// Old releases below which a step runs.
constexpr int32_t kKeysRelease = 81100, kDataModelIndexRelease = 90000, kGeneratorRelease = 90002,
                  kMvViewRelease = 94002;
// Adding a primary key: the table has one already, or the key cannot be made.
constexpr int32_t kPrimaryKeyExists = 1779, kPrimaryKeyRefused = 1750;
constexpr int32_t kRowIds = 2, kFeatureIds = 1, kBandIds = 4;

using vyr::common::db_dbtune_param_get_int;
using vyr::core::wstr;

const char16_t* clustering(bool clustered) { return clustered ? u"CLUSTERED" : u"NONCLUSTERED"; }

// The storage text of a set, after one blank; none without the set or the text.
std::u16string storage(const DB_DBTUNE_KEYWORD* k, int32_t id) {
  if (!k) return u"";
  const std::u16string text = wstr(vyr::common::db_dbtune_param_get_string(k, id));
  return text.empty() ? u"" : u" " + text;
}

struct Upgrade {
  DB_INSTANCE* inst;
  VYR_ERRLOG* log;
  bool global;
  int32_t old_release;
  std::u16string user, start_database;
  bool upgrade_flag = false;  // the generator procedures are of an older form

  int run(const std::u16string& sql) { return db_execute_immediate(inst, sql, true, 1); }
  bool key_exists() const {
    const int32_t n = inst->common.xerr.dbms_code;
    return n == kPrimaryKeyExists || n == kPrimaryKeyRefused;
  }
  // The table's database made current when it is not.
  int use(const VYRWCHAR* database) {
    if (!database[0] || db_compare_names(inst, inst->current_database, database) == 0) return 0;
    return DB_database_use(inst, database);
  }
  void keyword_hint(const VYRWCHAR* keyword, bool row_ids) {
    if (row_ids)
      MUB_print_vyrerr(log, VYR_LOG_ERROR,
                       "VYR_dbtune table may not have correct keyword '%U'.\n If the keyword is not in the VYR_dbtune "
                       "table, \n make sure DIZUVEV\\etc contains correct dbtune.vyr. \n Either reload the VYR_dbtune "
                       "table using vyrdbtune or  drop VYR_dbtune. Run vyrsetup again.",
                       keyword);
    else
      MUB_print_vyrerr(log, VYR_LOG_ERROR,
                       "VYR_dbtune table may not have correct keyword '%U'.\nIf the keyword is not in the VYR_dbtune "
                       "table, make sure DIZUVEV\\etc contains correct dbtune.vyr. \nEither reload the VYR_dbtune "
                       "table using vyrdbtune or drop VYR_dbtune. Run vyrsetup again.\n",
                       keyword);
  }

  int privileges();
  int grant_server_state(bool db_owner_route);
  int registration(DB_REGINFO& reg, bool* next);
  int feature_key(const QO_LAYER& layer, const DB_DBTUNE_KEYWORD* k);
  int spatial_index_key(const QO_LAYER& layer, const DB_DBTUNE_KEYWORD* k);
  int versioning_keys(const DB_REGINFO& reg);
  int raster_keys(const QO_RASTERCOLUMN& column, const DB_DBTUNE_KEYWORD* k);
  int drop_duplicate_rowid_index(const DB_REGINFO& reg);
};

int Upgrade::feature_key(const QO_LAYER& layer, const DB_DBTUNE_KEYWORD* k) {
  const std::u16string table = db_make_feature_table_name_for_layer(&layer, true);
  const std::u16string n = vyr::common::db_decimal(layer.layer_id);
  DB_table_drop_index(inst, table.c_str(), (u"f" + n + u"_uk1").c_str());
  vyr_xerr_clear(&inst->common.xerr);
  // Cluster on the id unless the set says otherwise; the fall-back index only when it says so.
  const int32_t cluster = k ? db_dbtune_param_get_int(k, kF_CLUSTER_FID) : 0;
  std::u16string text = u"ALTER TABLE " + table;
  int rc = run(text + u" ADD CONSTRAINT f" + n + u"_pk PRIMARY KEY " + clustering(k && cluster != 0) + u" (fid)" +
               storage(k, kF_INDEX_FID));
  if (rc == 0 || key_exists()) return 0;
  const DB_XERR kept = inst->common.xerr;
  run(u"CREATE UNIQUE " + std::u16string(clustering(k && cluster > 0)) + u" INDEX f" + n + u"_uk1 ON " + table +
      u" (fid)" + storage(k, kF_INDEX_FID));
  inst->common.xerr = kept;
  return rc;
}

int Upgrade::spatial_index_key(const QO_LAYER& layer, const DB_DBTUNE_KEYWORD* k) {
  const std::u16string table = db_make_spix_table_name_for_layer(&layer, true);
  const std::u16string n = vyr::common::db_decimal(layer.layer_id);
  const std::u16string columns = u"gx, gy, eminx, eminy, emaxx, emaxy, sp_fid";
  DB_table_drop_index(inst, table.c_str(), (u"s" + n + u"_ix1").c_str());
  vyr_xerr_clear(&inst->common.xerr);
  const int32_t cluster = k ? db_dbtune_param_get_int(k, kS_CLUSTER_ALL) : 0;
  int rc = run(u"ALTER TABLE " + table + u" ADD CONSTRAINT s" + n + u"_pk PRIMARY KEY " +
               clustering(k && cluster != 0) + u" (" + columns + u")" + storage(k, kS_INDEX_ALL));
  if (rc == 0 || key_exists()) return 0;
  const DB_XERR kept = inst->common.xerr;
  run(u"CREATE UNIQUE " + std::u16string(clustering(k && cluster > 0)) + u" INDEX s" + n + u"_ix1 ON " + table +
      u" (" + columns + u")" + storage(k, kS_INDEX_ALL));
  inst->common.xerr = kept;
  return rc;
}

int Upgrade::versioning_keys(const DB_REGINFO& reg) {
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (reg.config_keyword[0]) {
    int rc = vyr::common::db_dbtune_get_keyword(inst, 0, reg.config_keyword, &k);
    if (rc != 0) return rc;
    if (!k->own_rows && vyr::common::db_dbtune_keyword_name(reg.config_keyword) != u"DEFAULTS")
      return QO_DBTUNE_KEYWORD_NOTFOUND;
  }
  const std::u16string adds = db_make_adds_table_name(inst, reg.registration_id, reg.database_name, reg.owner);
  const std::u16string deletes = db_make_deletes_table_name(inst, reg.registration_id, reg.database_name, reg.owner);
  const std::u16string n = vyr::common::db_decimal(reg.registration_id);
  const std::u16string key = u"a" + n + u"_rowid_ix1";
  run(u"ALTER TABLE " + adds + u" DROP CONSTRAINT a" + n + u"_pk");
  DB_table_drop_index(inst, adds.c_str(), key.c_str());
  run(u"ALTER TABLE " + adds + u" DROP CONSTRAINT " + key);
  vyr_xerr_clear(&inst->common.xerr);
  const bool adds_clustered = k && db_dbtune_param_get_int(k, kA_CLUSTER_ROWID) > 0;
  const std::u16string columns = wstr(reg.rowid_column) + u", VYR_STATE_ID";
  int rc = run(u"ALTER TABLE " + adds + u" ADD CONSTRAINT " + key + u" PRIMARY KEY " + clustering(adds_clustered) +
               u" (" + columns + u")" + storage(k, kA_INDEX_ROWID));
  if (rc != 0 && key_exists())
    rc = run(u"CREATE UNIQUE " + std::u16string(clustering(adds_clustered)) + u" INDEX " + key + u" ON " + adds +
             u" (" + columns + u")" + storage(k, kA_INDEX_ROWID));
  if (rc != 0) {
    db_instance_append_error_detail(inst, key);
    return rc;
  }
  DB_table_drop_index(inst, deletes.c_str(), (u"d" + n + u"_idx1").c_str());
  vyr_xerr_clear(&inst->common.xerr);
  const bool deletes_clustered = k && db_dbtune_param_get_int(k, kD_CLUSTER_ALL) >= 1;
  rc = run(u"ALTER TABLE " + deletes + u" ADD CONSTRAINT d" + n + u"_pk PRIMARY KEY " +
           clustering(deletes_clustered) + u" (VYR_STATE_ID, VYR_DELETES_ROW_ID, DELETED_AT)" +
           storage(k, kD_INDEX_ALL));
  if (rc == 0 || key_exists()) return 0;
  db_instance_append_error_detail(inst, u"d" + n + u"_pk");
  return rc;
}

int Upgrade::raster_keys(const QO_RASTERCOLUMN& column, const DB_DBTUNE_KEYWORD* k) {
  const std::u16string n = vyr::common::db_decimal(column.rastercolumn_id);
  struct Table {
    const char16_t* prefix;
    const char16_t* unique;  // the constraint the key replaces
    const char16_t* columns;
    int32_t cluster, index;
  };
  const Table tables[] = {
      {u"VYR_ras_", u"_uk", u"raster_id", kRAS_CLUSTER_ID, kRAS_INDEX_ID},
      {u"VYR_bnd_", u"_uk1", u"rasterband_id", kBND_CLUSTER_ID, kBND_INDEX_ID},
      {u"VYR_aux_", u"_uk", u"rasterband_id, type", kAUX_CLUSTER_COMPOSITE, kAUX_INDEX_COMPOSITE},
  };
  for (const Table& t : tables) {
    const std::u16string bare = t.prefix + n;
    const std::u16string table = db_make_three_part_name(wstr(column.database_name), wstr(column.owner), bare);
    int rc = run(u"ALTER TABLE " + table + u" DROP CONSTRAINT " + bare + t.unique);
    if (rc != 0 && rc != QO_INDEX_NOEXIST && rc != QO_TABLE_NOEXIST) {
      db_instance_append_error_detail(inst, bare + t.unique);
      return rc;
    }
    vyr_xerr_clear(&inst->common.xerr);
    rc = run(u"ALTER TABLE " + table + u" ADD CONSTRAINT " + bare + u"_pk PRIMARY KEY " +
             clustering(db_dbtune_param_get_int(k, t.cluster) > 0) + u" (" + t.columns + u")" + storage(k, t.index));
    if (rc != 0 && !key_exists()) {
      db_instance_append_error_detail(inst, bare + u"_pk");
      return rc;
    }
  }
  const std::u16string bare = u"VYR_blk_" + n;
  const std::u16string table = db_make_three_part_name(wstr(column.database_name), wstr(column.owner), bare);
  DB_table_drop_index(inst, table.c_str(), (bare + u"_pk").c_str());
  vyr_xerr_clear(&inst->common.xerr);
  const bool clustered = db_dbtune_param_get_int(k, kBLK_CLUSTER_COMPOSITE) > 0;
  const std::u16string columns = u"rasterband_id, rrd_factor, row_nbr, col_nbr";
  int rc = run(u"ALTER TABLE " + table + u" ADD CONSTRAINT " + bare + u"_pk PRIMARY KEY " + clustering(clustered) +
               u" (" + columns + u")" + storage(k, kBLK_INDEX_COMPOSITE));
  if (rc == 0 || key_exists()) return 0;
  db_instance_append_error_detail(inst, bare + u"_pk");
  const DB_XERR kept = inst->common.xerr;
  run(u"CREATE UNIQUE " + std::u16string(clustering(clustered)) + u" INDEX " + bare + u"_pk ON " + table + u" (" +
      columns + u")" + storage(k, kBLK_INDEX_COMPOSITE));
  inst->common.xerr = kept;
  return rc;
}

int Upgrade::drop_duplicate_rowid_index(const DB_REGINFO& reg) {
  const std::u16string table = db_make_three_part_name(wstr(reg.database_name), wstr(reg.owner), wstr(reg.table_name));
  int32_t count = 0;
  DB_INDEX_DESC* indexes = nullptr;
  int rc = DB_table_describe_indexes(inst, table.c_str(), &count, &indexes);
  if (rc != 0) return rc;
  bool found = false;
  for (int32_t i = 0; i < count && !found; ++i) {
    const DB_INDEX_DESC& d = indexes[i];
    found = d.column_count == 1 && db_compare_names(inst, d.column_names[0], reg.rowid_column) == 0 &&
            db_name_ncompare(inst, d.index_name, u"KWX_", 4) == 0;
  }
  db_free_index_descriptions(count, indexes);
  if (!found) return 0;
  const std::u16string index = u"R" + vyr::common::db_decimal(reg.registration_id) + u"_VYR_ROWID_UK";
  rc = DB_table_drop_index(inst, table.c_str(), index.c_str());
  return rc == QO_INDEX_NOEXIST ? 0 : rc;
}

int Upgrade::privileges() {
  const char* refused = "User is not sa or dbo or db_owner, and attempting to upgrade entire instance.\n";
  bool db_owner_route = false;
  if (db_compare_names(inst, user.c_str(), u"sa") != 0) {
    int32_t member = 0;
    int rc = db_fetch_int(inst, u"SELECT IS_SRVROLEMEMBER('sysadmin')", &member);
    if (rc == 0 && member == 0 && inst->single_database) {
      rc = db_fetch_int(inst, u"SELECT IS_MEMBER('db_owner')", &member);
      db_owner_route = true;
    }
    if (rc != 0 || member == 0) {
      MUB_print_vyrerr(log, VYR_LOG_ERROR, refused);
      return QO_NO_PERMISSIONS;
    }
  }
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "Successfully tested for required special privileges.\n");
  if (int rc = use(inst->admin_database)) return rc;
  return grant_server_state(db_owner_route);
}

int Upgrade::grant_server_state(bool db_owner_route) {
  if (!vyr::core::wequal_nocase(wstr(inst->admin_schema), u"vyr")) return 0;
  int32_t level = 0;
  if (db_get_server_version_level(inst, &level) != 0) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Unable to determine SQL Server release, not granting 'create function' to user %s\n",
                     "vyr");
    return 0;
  }
  if (level <= 2) return 0;
  if (db_owner_route) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR,
                     "User is not sa or dbo.  Cannot grant 'VIEW SERVER STATE' permission to user %s\n", "vyr");
    return 0;
  }
  const std::u16string admin = wstr(inst->admin_database);
  int rc = DB_database_use(inst, u"master");
  if (rc == 0) rc = run(u"grant VIEW SERVER STATE to vyr");
  if (rc != 0)
    MUB_print_vyrerr(log, VYR_LOG_ERROR,
                     "Failed to grant 'VIEW SERVER STATE' permission to user %s in database master\n.", "vyr");
  vyr_xerr_clear(&inst->common.xerr);
  return DB_database_use(inst, admin.c_str());
}

// One registration; *next when the run goes on with the next one, else the answer stops
// the run.
int Upgrade::registration(DB_REGINFO& reg, bool* next) {
  *next = true;
  const VYRWCHAR* db = reg.database_name;
  const VYRWCHAR* owner = reg.owner;
  const VYRWCHAR* table = reg.table_name;
  const int32_t id = reg.registration_id;
  std::u16string found =
      u"Scan found " + wstr(owner) + u"." + wstr(table) + u" (" + vyr::common::db_decimal(id) + u"): ";
  if (reg.object_flags & DB_REG_ROWID_MANAGED) found += u"/ VYR-maintained row ids ";
  if (reg.object_flags & DB_REG_LAYER) found += u"/ Layer ";
  if (reg.object_flags & DB_REG_RASTER) found += u"/ Raster Column ";
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "%U\n", found.c_str());
  if (!global && db_compare_names(inst, owner, user.c_str()) != 0) {
    MUB_print_vyrerr(log, VYR_LOG_DIAG, "Not upgrading %U.%U.%U (%d), not owner and not performing global upgrade.\n",
                     db, owner, table, id);
    return 0;
  }
  *next = false;
  bool view_dropped = false;
  if (reg.imv_view_name[0]) {
    MUB_print_vyrerr(log, VYR_LOG_DIAG, "Table %U.%U (%d) has multiversioned view %U.%U\n", owner, table, id, owner,
                     reg.imv_view_name);
    if (old_release < kMvViewRelease && (reg.object_flags & DB_REG_ARCHIVING)) {
      if (int rc = use(db)) return rc;
      const std::u16string view = wstr(reg.imv_view_name);
      if (int rc = DB_registered_table_delete_imv_view(inst, &reg)) {
        MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error %d in deleting MV-view %U.%U\n", rc, owner, view.c_str());
      } else {
        MUB_print_vyrerr(log, VYR_LOG_DIAG, "Successfully deleted MV-view %U.%U\n", owner, view.c_str());
        // the record keeps the name the view is made again with
        vyr::core::wcopy(reg.imv_view_name, DB_REGINFO_TABLE_LEN, view);
        view_dropped = true;
      }
    }
  }
  if (global)
    if (int rc = use(db)) return rc;
  // The registration's generator sits in its database and owner schema.
  IdGeneratorNames ids;
  if (int rc = db_generator_names(inst, db, owner, id, &ids)) return rc;
  const std::u16string& procedure = ids.get_ids;
  bool upgraded = false;
  auto upgrade_generator = [&]() {
    int rc = db_generator_upgrade_procedures(inst, &reg);
    if (rc != 0)
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "Unable to upgrade generator for table %U.%U.%U (%d), error = %d\n", db, owner,
                       table, id, rc);
    else
      upgraded = true;
    return rc;
  };
  if (reg.object_flags & DB_REG_ROWID_MANAGED) {
    if (db_generator_probe(inst, kRowIds, procedure)) {
      if (!upgrade_flag) {
        MUB_print_vyrerr(log, VYR_LOG_DIAG, "Row id generator %U for table %U.%U.%U (%d) already exists.\n",
                         procedure.c_str(), db, owner, table, id);
      } else {
        if (int rc = upgrade_generator()) return rc;
        MUB_print_vyrerr(log, VYR_LOG_DIAG, "Row id generator %U for table %U.%U.%U (%d) has been upgraded.\n",
                         procedure.c_str(), db, owner, table, id);
      }
    } else {
      vyr_xerr_clear(&inst->common.xerr);
      int64_t highest = 0;
      int rc = DB_registered_table_get_max_rowid(inst, &reg, &highest);
      if (rc == QO_TABLE_NOEXIST) {
        if (reg.object_flags & DB_REG_MULTIVERSION)
          MUB_print_vyrerr(log, VYR_LOG_ERROR, "Either %U.%U.%U or %U.%U.A%d not found.\n", db, owner, table, db, owner,
                           id);
        else
          MUB_print_vyrerr(log, VYR_LOG_ERROR, "Table %U.%U.%U not found.\n", db, owner, table);
        *next = true;
        return 0;
      }
      if (rc != 0) {
        MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error %d in determining max row id (%U) for table %U.%U.%U (%d)\n", rc,
                         reg.rowid_column, db, owner, table, id);
        return rc;
      }
      if ((rc = use(db)) != 0) return rc;
      const int64_t minimum = reg.minimum_id > 0 ? reg.minimum_id : 1;
      const int64_t start = highest + 1 > minimum ? highest + 1 : minimum;
      rc = db_generator_init_for_registration(inst, kRowIds, &reg, start);
      if (rc != 0 && rc != QO_OBJECT_EXISTS) {
        MUB_print_vyrerr(log, VYR_LOG_ERROR, "Unable to create row id generator for table %U.%U.%U (%d), error = %d\n",
                         db, owner, table, id, rc);
        if (rc == QO_DBTUNE_KEYWORD_NOTFOUND) keyword_hint(reg.config_keyword, true);
        return rc;
      }
      MUB_print_vyrerr(log, VYR_LOG_DIAG,
                       "Row id generator successfully created for table %U.%U.%U (%d) with a starting id of %llu.\n",
                       db, owner, table, id, static_cast<unsigned long long>(start));
    }
    if (vyr::core::wstr(table).rfind(u"KWX_", 0) == 0 && old_release < kDataModelIndexRelease) {
      if (int rc = drop_duplicate_rowid_index(reg)) {
        MUB_print_vyrerr(log, VYR_LOG_ERROR,
                         "Unable to drop duplicated rowid index for table %U.%U.%U (%d), error = %d\n", db, owner,
                         table, id, rc);
        return rc;
      }
    }
  }
  if (view_dropped) {
    if (int rc = use(db)) return rc;
    if (int rc = DB_registered_table_create_imv_view(inst, &reg)) {
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error %d when recreating MV-view %U.%U for table %U.%U (%d)\n", rc, owner,
                       reg.imv_view_name, owner, table, id);
      return rc;
    }
    MUB_print_vyrerr(log, VYR_LOG_DIAG, "Successfully recreated MV-view %U.%U for table %U.%U (%d)\n", owner,
                     reg.imv_view_name, owner, table, id);
  }
  const std::u16string qualified = db_make_three_part_name(wstr(db), wstr(owner), wstr(table));
  if (reg.object_flags & DB_REG_LAYER) {
    QO_LAYER* cached = nullptr;
    int rc = DB_layer_get_info_by_table_name(inst, nullptr, qualified.c_str(), nullptr, owner, &cached);
    if (rc != 0 || !cached) {
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "Unable to fetch layer description for table %U (%d), error = %d\n",
                       qualified.c_str(), id, rc);
      *next = true;
      return 0;
    }
    const QO_LAYER layer = *cached;  // the cache may move while the layer is worked on
    if (db_generator_probe(inst, kFeatureIds, procedure)) {
      if (!upgrade_flag || upgraded) {
        MUB_print_vyrerr(log, VYR_LOG_DIAG, "Fid generator %U for layer %U,%U (%d) already exists.\n",
                         procedure.c_str(), owner, table, layer.layer_id);
      } else {
        if (int up = upgrade_generator()) return up;
        MUB_print_vyrerr(log, VYR_LOG_DIAG, "Fid generator %U for table %U.%U.%U (%d) has been upgraded.\n",
                         procedure.c_str(), db, owner, table, id);
      }
    } else {
      vyr_xerr_clear(&inst->common.xerr);
      int64_t highest = 0;
      rc = DB_layer_get_max_fid(inst, layer.layer_id, &highest);
      if (rc == QO_TABLE_NOEXIST) {
        MUB_print_vyrerr(log, VYR_LOG_ERROR, "Table %U.%U.F%d not found.\n", db, owner, layer.layer_id);
        *next = true;
        return 0;
      }
      if (rc != 0) {
        MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error %d in determining max FID for layer %U,%U (%d)\n", rc, owner, table,
                         layer.layer_id);
        return rc;
      }
      if ((rc = use(db)) != 0) return rc;
      const int64_t minimum = layer.minimum_id > 0 ? layer.minimum_id : 1;
      const int64_t start = highest + 1 > minimum ? highest + 1 : minimum;
      rc = db_generator_init_for_registration(inst, kFeatureIds, &reg, start);
      if (rc != 0 && rc != QO_OBJECT_EXISTS) {
        MUB_print_vyrerr(log, VYR_LOG_ERROR, "Unable to create fid generator for layer %U,%U (%d), error = %d\n", owner,
                         table, layer.layer_id, rc);
        if (rc == QO_DBTUNE_KEYWORD_NOTFOUND) keyword_hint(reg.config_keyword, false);
        return rc;
      }
      MUB_print_vyrerr(log, VYR_LOG_DIAG,
                       "Fid generator successfully created for layer %U,%U (%d) with a starting id of %llu.\n", owner,
                       table, layer.layer_id, static_cast<unsigned long long>(start));
    }
    DB_DBTUNE_KEYWORD* k = nullptr;
    if (layer.layer_config[0])
      if ((rc = vyr::common::db_dbtune_get_keyword(inst, 0, layer.layer_config, &k)) != 0) return rc;
    if ((rc = use(db)) != 0) return rc;
    if (!(reg.object_flags & DB_REG_VIEW) && old_release < kKeysRelease) {
      if ((rc = feature_key(layer, k)) != 0) return rc;
      if ((rc = spatial_index_key(layer, k)) != 0) return rc;
    }
  }
  if ((reg.object_flags & DB_REG_MULTIVERSION) && old_release < kKeysRelease) {
    if (int rc = use(db)) return rc;
    if (int rc = versioning_keys(reg)) return rc;
  }
  if (reg.object_flags & DB_REG_RASTER) {
    QO_RASTERCOLUMN column{};
    int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, qualified.c_str(), nullptr, owner, &column);
    if (rc != 0) {
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "Unable to fetch raster column description for table  %U (%d), error = %d\n",
                       qualified.c_str(), id, rc);
      *next = true;
      return 0;
    }
    if (db_generator_probe(inst, kBandIds, procedure)) {
      if (!upgrade_flag || upgraded) {
        MUB_print_vyrerr(log, VYR_LOG_DIAG, "Raster band generator %U for raster column %U,%U (%d) already exists.\n",
                         procedure.c_str(), owner, table, column.rastercolumn_id);
      } else {
        if (int up = upgrade_generator()) return up;
        MUB_print_vyrerr(log, VYR_LOG_DIAG, "Raster band generator %U for table %U.%U.%U (%d) has been upgraded.\n",
                         procedure.c_str(), db, owner, table, id);
      }
    } else {
      vyr_xerr_clear(&inst->common.xerr);
      int32_t highest = 0;
      rc = DB_rasterband_get_max_id(inst, column.rastercolumn_id, &highest);
      if (rc == QO_TABLE_NOEXIST) {
        MUB_print_vyrerr(log, VYR_LOG_ERROR, "Table %U.%U.VYR_bnd_%d not found.\n", db, owner, column.rastercolumn_id);
        *next = true;
        return 0;
      }
      if (rc != 0) {
        MUB_print_vyrerr(log, VYR_LOG_ERROR,
                         "Error %d in determining max raster band id for raster column %U,%U (%d)\n", rc, owner, table,
                         column.rastercolumn_id);
        return rc;
      }
      if ((rc = use(db)) != 0) return rc;
      rc = db_generator_init_for_registration(inst, kBandIds, &reg, int64_t(highest) + 1);
      if (rc != 0 && rc != QO_OBJECT_EXISTS) {
        MUB_print_vyrerr(log, VYR_LOG_ERROR,
                         "Unable to create raster band sequence for raster column %U,%U (%d), error = %d\n", owner,
                         table, column.rastercolumn_id, rc);
        return rc;
      }
      MUB_print_vyrerr(log, VYR_LOG_DIAG,
                       "Raster band sequence successfully created for raster column %U,%U (%d) with a starting id of "
                       "%d.\n",
                       owner, table, column.rastercolumn_id, highest + 1);
    }
    DB_DBTUNE_KEYWORD* k = nullptr;
    const VYRWCHAR* keyword = column.config_keyword[0] ? column.config_keyword : u"DEFAULTS";
    if ((rc = db_dbtune_get_raster_keyword(inst, keyword, &k)) != 0) return rc;
    if ((rc = use(db)) != 0) return rc;
    if (old_release < kKeysRelease)
      if ((rc = raster_keys(column, k)) != 0) return rc;
  }
  *next = true;
  return 0;
}

}  // namespace

int SqlServerStore::shared_state_convert(DB_INSTANCE* inst, int32_t whole_instance, const RELEASE_RECORD* old,
                                         VYR_ERRLOG* log) {
  if (!inst || !old) return QO_INVALID_POINTER;
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Upgrading instance to Wendal %s\n", "10.3");
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Old Release:    %d.%d.%d (%d)\n", old->major, old->minor, old->bugfix,
                   old->release);
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Upgrade Type:   %s\n", whole_instance ? "instance" : "schema");
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "Upgrade Start...\n\n");
  Upgrade u{inst, log, whole_instance != 0, old->release, {}, {}};
  VYRWCHAR name[MSS_NAME_LEN] = {};
  if (int rc = DB_instance_get_current_user(inst, name)) return rc;
  u.user = wstr(name);
  DB_database_get_current(inst, name);
  u.start_database = wstr(name);
  // A run that stops closes the scan and goes back to the first database too, its error
  // kept: the caller's connection is never left in another database.
  auto back = [&]() {
    if (db_compare_names(inst, inst->current_database, u.start_database.c_str()) == 0) return 0;
    return DB_database_use(inst, u.start_database.c_str());
  };
  auto stop = [&](int rc) {
    const DB_XERR kept = inst->common.xerr;
    DB_registration_scan(inst, -1, nullptr);
    back();
    inst->common.xerr = kept;
    return rc;
  };
  if (u.global)
    if (int rc = u.privileges()) return stop(rc);
  int64_t layers = 0;
  if (int rc = DB_instance_get_layer_count(inst, &layers)) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error %d in getting layer count for instance.\n", rc);
    return rc;
  }
  const int32_t slots = int32_t((layers / 5 + 2) * 5);
  if (int rc = db_layer_cache_init(inst, slots)) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error %d when trying to create layer cache for %d layers (rounded up).\n", rc,
                     slots);
    return rc;
  }
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "Successfully created layer cache for %d layers (rounded up).\n", slots);
  if (old->release < kGeneratorRelease) {
    u.upgrade_flag = true;
  } else {
    int32_t flag = 0;
    if (int rc = db_generator_check_release(inst, true, &flag)) {
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error %d when trying to check generator procedure release.\n", rc);
      return rc;
    }
    u.upgrade_flag = flag != 0;
  }
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "About to start scan of TABLES_REGISTRY.\n");
  DB_REGINFO reg{};
  int rc = 0;
  for (int32_t first = 1; (rc = DB_registration_scan(inst, first, &reg)) == 0; first = 0) {
    bool next = true;
    const int answer = u.registration(reg, &next);
    if (!next) return stop(answer);
  }
  rc = rc == QO_NO_MORE_ROWS ? 0 : rc;
  if (const int switched = back(); rc == 0) rc = switched;
  if (u.upgrade_flag && u.global && rc == 0) {
    rc = db_generator_create_release_procedure(inst, true);
    if (rc == 0 && old->release < kGeneratorRelease) {
      int32_t flag = 0;
      if ((rc = db_generator_check_release(inst, false, &flag)) != 0) {
        MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error %d when trying to check generator procedure release.\n", rc);
        return rc;
      }
    }
  }
  MUB_print_vyrerr(log, VYR_LOG_DIAG, "Upgrade Finish.\n");
  return rc;
}

}  // namespace vyr::sqlserver
