// A raster column's place in its business table: the checks of a new column and its
// storage kind, the column with its index (binary) or of the ST_Raster type, the triggers
// that keep the raster tables in step with the rows, and the column's removal.
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_dbtune.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_exec.h"
#include "raster/mss_raster_column.h"
#include "schema/mss_privileges.h"
#include "schema/mss_table_ddl.h"
#include "shared_state/mss_sm_store.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/tables.h"
#include "vyr/column_def.h"
#include "vyr/common/decimal_text.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {
namespace {

using vyr::common::db_dbtune_param_get_int;
using vyr::common::db_dbtune_param_get_string;

constexpr int32_t bt_kRasterStorage = 103, bt_kBIndexRaster = 16, bt_kBPartitionRaster = 27, bt_kAIndexRaster = 37;
constexpr int32_t bt_kColumnExistsNative = 3380;  // ALTER TABLE: the column is there already
constexpr int32_t bt_kSecondClusteredIndex = 1902;
constexpr int32_t bt_kStRasterLevel = 5;         // SQL Server 2008 R2
constexpr const char16_t* bt_kRasterLayer = u"RASTER_LAYER";
constexpr const char16_t* bt_kInsertRasterLayer = u"INSERT_RASTER_LAYER";

std::u16string bt_param(const DB_DBTUNE_KEYWORD* k, int32_t id) {
  const VYRWCHAR* v = k ? db_dbtune_param_get_string(k, id) : nullptr;
  return v ? vyr::core::wstr(v) : std::u16string();
}

bool bt_ieq(std::u16string a, std::u16string_view b) {
  return vyr::core::wequal_nocase(a, b);
}

int bt_run(DB_INSTANCE* inst, const std::u16string& sql) { return db_execute_immediate(inst, sql, true, 1); }

// A trigger text from its resource file with the column's names; with check_values the
// checks of new raster ids go in.
std::u16string bt_trigger_text(const DB_INSTANCE* inst, const char* resource, const std::u16string& trigger,
                               const std::u16string& table, const std::u16string& column,
                               const std::u16string& raster_table, bool check_values) {
  const std::map<std::string, std::u16string> names = {
      {"trigger", trigger}, {"table", table}, {"column", column}, {"raster_table", raster_table}};
  std::map<std::string, std::u16string> values = names;
  values["value_checks"] = check_values ? db_sql_object_text(inst, "raster_value_checks", names) : std::u16string();
  return db_sql_object_text(inst, resource, values);
}

}  // namespace

int RasterColumnOperation::verifyTable(QO_RASTERCOLUMN* rec) {
  inst_->common.xerr = DB_XERR{};
  const std::u16string user = db_current_user_name(inst_);
  TableNameParts parts;
  if (int rc = db_parse_table_name(vyr::core::wstr(rec->table_name), user, &parts)) return rc;
  const std::u16string named_db = db_bare_part(db_fold_part(inst_, parts.database));
  if (!rec->database_name[0])
    vyr::core::wcopy(rec->database_name, QO_RASTERCOLUMN_NAME_LEN, db_current_database_name(inst_).c_str());
  if (!named_db.empty() && db_compare_names(inst_, rec->database_name, named_db.c_str()) != 0)
    return QO_INVALID_DATABASE;
  if (rec->owner[0]) {
    const std::u16string owner = db_name_fold_case(inst_, vyr::core::wstr(rec->owner)).substr(0, 32);
    if (db_compare_names(inst_, owner.c_str(), user.c_str()) != 0) return QO_NOT_OWNER;
    vyr::core::wcopy(rec->owner, QO_RASTERCOLUMN_NAME_LEN, owner.c_str());
  } else {
    vyr::core::wcopy(rec->owner, QO_RASTERCOLUMN_NAME_LEN, user.c_str());
  }
  if ((rec->rastercolumn_mask & QO_RASTERCOLUMN_STORAGE_MASK) == 0) {
    if (int rc = keyword()) return rc;
    if (bt_ieq(bt_param(dbtune_, bt_kRasterStorage), u"ST_RASTER")) rec->rastercolumn_mask |= 0x130000;
  }
  int32_t level = 0;
  if (int rc = db_get_server_version_level(inst_, &level)) return rc;
  if (level < bt_kStRasterLevel || !inst_->single_database)
    rec->rastercolumn_mask = (rec->rastercolumn_mask & ~QO_RASTERCOLUMN_STORAGE_MASK) | QO_RASTERCOLUMN_MAY_EXIST;
  const std::u16string column = db_name_fold_case(inst_, vyr::core::wstr(rec->column_name)).substr(0, 32);
  const std::u16string table = db_bare_part(db_fold_part(inst_, parts.table)).substr(0, 160);
  if (db_compare_names(inst_, column.c_str(), table.c_str()) == 0) return QO_TABLE_NAMED_LIKE_COLUMN;
  vyr::core::wcopy(rec->table_name, QO_RASTERCOLUMN_TABLE_LEN, table.c_str());
  // The names go into DDL and trigger texts: each must be one identifier.
  std::u16string checked;
  for (const VYRWCHAR* name : {static_cast<const VYRWCHAR*>(rec->owner), static_cast<const VYRWCHAR*>(rec->table_name),
                               static_cast<const VYRWCHAR*>(rec->column_name)})
    if (!name[0] || db_column_identifier(inst_, name, &checked) != 0) return QO_INVALID_PARAM_VALUE;
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  const std::u16string qualified = vyr::core::wstr(rec->database_name) + u"." + vyr::core::wstr(rec->owner) + u"." + table;
  if (int rc = DB_table_describe(inst_, qualified.c_str(), nullptr, &count, &defs)) return rc;
  int rc = 0;
  for (int16_t i = 0; i < count; ++i) {
    if (db_compare_names(inst_, defs[i].name, rec->column_name) != 0) continue;
    const bool fixed_binary = (rec->rastercolumn_mask & QO_RASTERCOLUMN_MAY_EXIST) &&
                              db_raster_storage_kind(*rec) != kRasterKindStRaster;
    if (defs[i].type == DB_CT_RASTER) rc = fixed_binary ? QO_INVALID_COLUMN_TYPE : 0;
    else if (defs[i].type == DB_CT_INTEGER) rc = defs[i].nullable ? 0 : QO_COLUMN_NOT_NULLABLE;
    else rc = QO_INVALID_COLUMN_TYPE;
    break;
  }
  std::free(defs);
  return rc;
}

int RasterColumnOperation::stRasterSchema() {
  if (!st_raster_schema_.empty()) return 0;
  std::u16string schema;
  bool null = false;
  int rc = db_query_text(inst_, nullptr, u"SELECT SCHEMA_NAME(schema_id) FROM sys.types WHERE name = 'ST_Raster'",
                         &schema, &null);
  if (rc == QO_NO_MORE_ROWS || (rc == 0 && null)) {
    MUB_print_vyrerr(inst_->common.log, VYR_LOG_ERROR, "ST_Raster type does not exist\n");
    return QO_UNSUPPORTED;
  }
  if (rc) return rc;
  st_raster_schema_ = schema.substr(0, 31);
  return 0;
}

int RasterColumnOperation::stRasterType(std::u16string* out) {
  if (int rc = stRasterSchema()) return rc;
  *out = db_bracket_identifier(st_raster_schema_) + u".ST_Raster";
  return 0;
}

int RasterColumnOperation::createBinaryTriggers(bool history) {
  const std::u16string table = grantTable();
  const std::u16string column = db_bracket_identifier(vyr::core::wstr(record_->column_name));
  const std::u16string ras = tableName(RasterTable::raster);
  const std::u16string n = vyr::common::db_decimal(record_->rastercolumn_id);
  if (!history)
    if (int rc = bt_run(inst_, bt_trigger_text(inst_, "raster_insert_trigger",
                                               std::u16string(bt_kInsertRasterLayer) + u"_" + n, table, column, ras,
                                               true)))
      return rc;
  return bt_run(inst_, bt_trigger_text(inst_, "raster_delete_update_trigger",
                                       std::u16string(bt_kRasterLayer) + u"_" + n, table, column, ras, !history));
}

int RasterColumnOperation::createStRasterTriggers(const VYRWCHAR* named) {
  const bool other = named && named[0];
  const std::u16string bare = other ? vyr::core::wstr(named) : vyr::core::wstr(record_->table_name);
  std::u16string checked;
  if (db_column_identifier(inst_, bare.c_str(), &checked) != 0) return QO_INVALID_PARAM_VALUE;
  const std::u16string table = db_raster_qualified(u"", vyr::core::wstr(record_->owner), bare);
  const std::u16string column = db_bracket_identifier(vyr::core::wstr(record_->column_name));
  const std::u16string described =
      vyr::core::wstr(record_->database_name) + u"." + vyr::core::wstr(record_->owner) + u"." + bare;
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  if (int rc = DB_table_describe(inst_, described.c_str(), nullptr, &count, &defs)) return rc;
  // The value's column: the first of the raster type, else the raster column itself.
  int16_t raster = -1;
  for (int16_t i = 0; i < count && raster < 0; ++i)
    if (defs[i].type == DB_CT_RASTER) raster = i;
  for (int16_t i = 0; i < count && raster < 0; ++i)
    if (db_compare_names(inst_, defs[i].name, record_->column_name) == 0) raster = i;
  std::u16string names, values;
  for (int16_t i = 0; i < count; ++i) {
    const std::u16string name = db_bracket_identifier(vyr::core::wstr(defs[i].name));
    names += (i ? u"," : u"") + name;
    values += (i ? u"," : u"") + (i == raster ? std::u16string(u"@imgCol") : name);
  }
  const std::u16string raster_column =
      raster >= 0 ? db_bracket_identifier(vyr::core::wstr(defs[raster].name)) : column;
  std::free(defs);
  if (int rc = stRasterSchema()) return rc;
  const std::u16string n = vyr::common::db_decimal(record_->rastercolumn_id), suffix = other ? u"_a" : u"";
  const std::map<std::string, std::u16string> common = {
      {"table", table},
      {"column", column},
      {"raster_column", raster_column},
      {"schema", db_bracket_identifier(st_raster_schema_)},
      {"id", n},
      {"reinsert", u"INSERT INTO " + table + u" (" + names + u") SELECT " + values + u" FROM inserted"}};
  const struct {
    const char* resource;
    const char16_t* kind;
  } triggers[] = {{"raster_st_insert_trigger", u"_INS_"},
                  {"raster_st_update_trigger", u"_UPD_"},
                  {"raster_st_delete_trigger", u"_DEL_"}};
  for (const auto& t : triggers) {
    std::map<std::string, std::u16string> values_of = common;
    values_of["trigger"] = std::u16string(bt_kRasterLayer) + t.kind + n + suffix;
    if (int rc = bt_run(inst_, db_sql_object_text(inst_, t.resource, values_of))) return rc;
  }
  return 0;
}

int RasterColumnOperation::createUserTrigger(const VYRWCHAR* table) {
  if (db_raster_storage_kind(*record_) == kRasterKindStRaster) return createStRasterTriggers(table);
  // binary storage: the business table's triggers whatever table is named
  DB_REGINFO reg{};
  const bool history = db_shared_state_store().registration_get_by_parts(inst_, record_->database_name, record_->owner,
                                                                         record_->table_name, &reg) == 0 &&
                       (reg.object_flags & DB_REG_HISTORY);
  return createBinaryTriggers(history);
}

int RasterColumnOperation::alterUserTable(const DB_REGINFO* registration) {
  if (db_raster_taken_over(*record_)) return 0;
  inst_->common.xerr = DB_XERR{};
  const bool versioned = registration && (registration->object_flags & DB_REG_MULTIVERSION);
  const bool history = registration && (registration->object_flags & DB_REG_HISTORY);
  const std::u16string adds =
      versioned ? db_raster_qualified(vyr::core::wstr(record_->database_name), vyr::core::wstr(record_->owner),
                                      u"a" + vyr::common::db_decimal(registration->registration_id))
                : std::u16string();
  const std::u16string index = u"vyr_rix_" + vyr::common::db_decimal(record_->rastercolumn_id);
  if (history) {
    // The history flag has the lookup try the keyword's _ARCHIVE rows first.
    const VYRWCHAR* own = record_->config_keyword[0] ? record_->config_keyword : u"DEFAULTS";
    DB_DBTUNE_KEYWORD* k = nullptr;
    if (vyr::common::db_dbtune_get_keyword(inst_, registration->object_flags, own, &k) == 0) dbtune_ = k;
  }
  if (int rc = keyword()) return rc;
  const std::u16string business = businessTable();
  const std::u16string column = db_bracket_identifier(vyr::core::wstr(record_->column_name));
  std::u16string extra;
  if (int rc = db_dbtune_get_extra_index_column(inst_, dbtune_, bt_kBPartitionRaster, business, &column, 1, &extra))
    return rc;
  // The values already stored: none may be there; a missing column is added.
  const std::u16string count_sql =
      versioned ? u"SELECT COUNT(*) FROM   (SELECT " + column + u" FROM " + adds + u" WHERE " + column +
                      u" IS NOT NULL   UNION   SELECT " + column + u" FROM " + business + u" WHERE " + column +
                      u" IS NOT NULL) R__" + vyr::common::db_decimal(registration->registration_id)
                : u"SELECT COUNT(*) FROM " + business + u" WHERE " + column + u" IS NOT NULL";
  int32_t values = 0;
  int rc = db_fetch_int(inst_, count_sql, &values);
  bool missing = false;
  if (rc == QO_COLUMN_NOEXIST) missing = true;
  else if (rc) return rc;
  else if (values > 0) return QO_ROWID_IS_RASTER_COLUMN;
  const bool st_raster = db_raster_storage_kind(*record_) == kRasterKindStRaster;
  if (st_raster)
    if ((rc = stRasterSchema()) != 0) return rc;
  const std::u16string type = st_raster ? u" " + db_bracket_identifier(st_raster_schema_) + u".ST_Raster NULL"
                                        : std::u16string(u" INTEGER NULL");
  auto add_column = [&](const std::u16string& table, const char* message) -> int {
    int r = bt_run(inst_, u"ALTER TABLE " + table + u" ADD " + column + type);
    if (r == 0 || inst_->common.xerr.dbms_code == bt_kColumnExistsNative) return 0;
    MUB_print_vyrerr(inst_->common.log, VYR_LOG_ERROR, message, r);
    return r == QO_TABLE_NOEXIST ? QO_NO_PERMISSIONS : r;
  };
  if (missing && (rc = add_column(business, "DB_rastercolumn_alter_user_table() Error executing SQL (%d).\n")) != 0)
    return rc;
  if (st_raster) {
    if ((rc = createStRasterTriggers(nullptr)) != 0) return rc;
    if (versioned && missing)
      return add_column(adds, "DB_rastercolumn_alter_user_table() Error executing SQL(%d).\n");
    return 0;
  }
  const bool azure = inst_->azure != 0;
  const std::u16string storage = bt_param(dbtune_, bt_kBIndexRaster);
  std::u16string create = (azure || db_dbtune_param_get_int(dbtune_, kB_CLUSTER_RASTER) != 0)
                              ? u"CREATE CLUSTERED INDEX " + index + u" on " + business + u" (" + column + extra + u") "
                              : u"CREATE INDEX " + index + u" on " + business + u" (" + column + extra + u") ";
  if (!azure && !storage.empty()) create += u" " + storage;
  rc = bt_run(inst_, create);
  if (rc && (rc == QO_UNSUPPORTED || inst_->common.xerr.dbms_code == bt_kSecondClusteredIndex))
    rc = bt_run(inst_, u"CREATE INDEX " + index + u" on " + business + u" (" + column + u") ");
  if (rc) return rc;
  if (!versioned) return createBinaryTriggers(history);
  if (missing && (rc = add_column(adds, "DB_rastercolumn_alter_user_table() Error executing SQL(%d).\n")) != 0)
    return rc;
  const std::u16string a_storage = bt_param(dbtune_, bt_kAIndexRaster);
  std::u16string a_create = (db_dbtune_param_get_int(dbtune_, kA_CLUSTER_RASTER) != 0 ? u"CREATE CLUSTERED INDEX "
                                                                                       : u"CREATE INDEX ") +
                            index + u"_a on " + adds + u" (" + column + u") ";
  if (!azure && !a_storage.empty()) a_create += u" " + a_storage;
  return bt_run(inst_, a_create);
}

int RasterColumnOperation::setNull(const DB_REGINFO* registration) {
  if (db_raster_taken_over(*record_)) return 0;
  if (int rc = db_execute_immediate(inst_, u"select 1 from " + businessTable(), true, 0)) return rc;
  const std::u16string table = vyr::core::wstr(record_->database_name) + u"." + vyr::core::wstr(record_->owner) +
                               u"." + vyr::core::wstr(record_->table_name);
  int rc = DB_table_drop_column(inst_, table.c_str(), record_->column_name);
  if (rc == 0 && registration && (registration->object_flags & DB_REG_MULTIVERSION)) {
    const std::u16string adds = vyr::core::wstr(record_->database_name) + u"." + vyr::core::wstr(record_->owner) +
                                u".a" + vyr::common::db_decimal(registration->registration_id);
    rc = DB_table_drop_column(inst_, adds.c_str(), record_->column_name);
  }
  return rc;
}

int db_rastercolumn_create_user_trigger(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, const VYRWCHAR* table) {
  if (!inst || !column) return QO_INVALID_POINTER;
  RasterColumnOperation op(inst, column);
  return db_raster_export(inst, "db_rastercolumn_create_user_trigger error %d\n", op.createUserTrigger(table));
}

int db_rastercolumn_drop_user_trigger(DB_INSTANCE* inst, int32_t rastercolumn_id) {
  const std::u16string n = vyr::common::db_decimal(rastercolumn_id);
  const std::u16string names[] = {
      std::u16string(bt_kRasterLayer) + u"_INS_" + n, std::u16string(bt_kRasterLayer) + u"_DEL_" + n,
      std::u16string(bt_kRasterLayer) + u"_UPD_" + n, std::u16string(bt_kRasterLayer) + u"_" + n,
      std::u16string(bt_kInsertRasterLayer) + u"_" + n,
      // the adds table's ST_Raster triggers go with the others
      std::u16string(bt_kRasterLayer) + u"_INS_" + n + u"_a", std::u16string(bt_kRasterLayer) + u"_DEL_" + n + u"_a",
      std::u16string(bt_kRasterLayer) + u"_UPD_" + n + u"_a"};
  for (const std::u16string& name : names) {
    const int rc = bt_run(inst, u"DROP TRIGGER " + name);
    if (rc && rc != QO_TABLE_NOEXIST) return rc;
  }
  return 0;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_rastercolumn_verify_table(DB_INSTANCE* inst, QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  RasterColumnOperation op(inst, column);
  return db_raster_export(inst, "DB_rastercolumn_verify_table error %d\n", op.verifyTable(column));
}

int DB_rastercolumn_alter_user_table(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column,
                                     const DB_REGINFO* registration) {
  if (!inst || !column) return QO_INVALID_POINTER;
  RasterColumnOperation op(inst, column);
  return db_raster_export(inst, "DB_rastercolumn_alter_user_table error %d\n", op.alterUserTable(registration));
}

int DB_rastercolumn_create_user_trigger(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column) {
  if (!inst || !column) return QO_INVALID_POINTER;
  RasterColumnOperation op(inst, column);
  return db_raster_export(inst, "DB_rastercolumn_create_user_trigger error %d\n", op.createUserTrigger(nullptr));
}

int DB_rastercolumn_drop_user_trigger(DB_INSTANCE* inst, int32_t rastercolumn_id) {
  if (!inst) return QO_INVALID_POINTER;
  return db_rastercolumn_drop_user_trigger(inst, rastercolumn_id);
}

int DB_rastercolumn_set_null(DB_INSTANCE* inst, const QO_RASTERCOLUMN* column, const DB_REGINFO* registration) {
  if (!inst || !column) return QO_INVALID_POINTER;
  RasterColumnOperation op(inst, column);
  const int rc = op.setNull(registration);
  return rc == QO_TABLE_NOEXIST ? rc : db_raster_export(inst, "DB_rastercolumn_set_null error %d\n", rc);
}

}  // extern "C"
