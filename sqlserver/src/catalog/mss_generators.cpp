#include "catalog/mss_generators.h"

#include <string>

#include "catalog/mss_dbtune.h"
#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/decimal_text.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

constexpr int32_t kProcedureExistsNative = 2729;
constexpr int32_t kFirstXmlIdType = 1000;

bool registration_type(int32_t id_type) { return (id_type >= 1 && id_type <= 4) || id_type > kFirstXmlIdType; }

std::u16string ids_name(int64_t registration_id) { return u"i" + vyr::common::db_decimal(registration_id); }

// A CREATE of a generator procedure: an existing procedure counts as made.
int run_procedure_text(DB_INSTANCE* inst, const std::u16string& text) {
  int rc = db_execute_immediate(inst, text, true, 1);
  if (rc == QO_OBJECT_EXISTS || (rc != 0 && inst->common.xerr.dbms_code == kProcedureExistsNative)) rc = 0;
  return rc;
}

}  // namespace

int db_generator_names(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner, int64_t registration_id,
                       IdGeneratorNames* out) {
  *out = IdGeneratorNames{};
  if (!owner || !owner[0]) return QO_INVALID_NAME;
  if (int rc = db_check_table_name(inst, owner)) return rc;
  if (int rc = db_check_table_name(inst, database)) return rc;
  out->name = ids_name(registration_id);
  out->table = db_make_ids_table_name(registration_id, database, owner);
  out->get_ids = db_make_get_ids_procedure_name(database, owner, registration_id);
  out->return_ids = db_make_return_ids_procedure_name(database, owner, registration_id);
  const std::u16string schema = db_bracket_identifier(vyr::core::wstr(owner)) + u".";
  out->table_ddl = (database && database[0] ? db_bracket_identifier(vyr::core::wstr(database)) + u"." : u"") + schema +
                   db_bracket_identifier(out->name);
  out->get_ids_ddl = schema + db_bracket_identifier(out->name + u"_get_ids");
  out->return_ids_ddl = schema + db_bracket_identifier(out->name + u"_return_ids");
  return 0;
}

const char* db_generator_object_type(int32_t id_type) {
  static const char* const kTypes[] = {"LAYERS",   "REGISTERED TABLES", "RASTER COLUMNS", "STATES",
                                       "VERSIONS", "METADATA",          "LOCATORS",       "CONNECTIONS"};
  return id_type >= 5 && id_type <= 12 ? kTypes[id_type - 5] : nullptr;
}

int db_generator_create_procedures(DB_INSTANCE* inst, bool create, const IdGeneratorNames& names, bool bigint_ids) {
  for (bool get : {true, false}) {
    const std::u16string text = db_sql_object_text(inst, get ? "i_get_ids" : "i_return_ids",
                                                   {{"verb", create ? u"CREATE" : u"ALTER"},
                                                    {"procedure", get ? names.get_ids_ddl : names.return_ids_ddl},
                                                    {"table", names.table_ddl},
                                                    {"base_type", bigint_ids ? u"BIGINT" : u"INTEGER"}});
    int rc = run_procedure_text(inst, text);
    if (rc != 0) return rc;
  }
  return 0;
}

int db_generator_create_object_ids_procedure(DB_INSTANCE* inst, bool create) {
  int rc = db_execute_immediate(
      inst, db_sql_object_text(inst, "VYR_get_primary_oid", {{"verb", create ? u"CREATE" : u"ALTER"}}), true, 1);
  if (rc != 0) return rc;
  return db_grant_execute_to_public(inst, db_admin_owner(inst), u"VYR_get_primary_oid");
}

int db_generator_init_object_ids(DB_INSTANCE* inst, int32_t id_type, int64_t start_id) {
  const char* object_type = db_generator_object_type(id_type);
  if (!object_type) return QO_FAILURE;
  const std::u16string table = db_make_systab_name(inst, u"VYR_object_ids");
  int32_t present = 0;
  int rc =
      db_fetch_int(inst, u"select 1 from " + table + u" where id_type = " + vyr::common::db_decimal(id_type), &present);
  if (rc == 0) return 0;  // the type's row is there
  if (rc == QO_TABLE_NOEXIST) {
    if ((rc = db_execute_immediate(inst, db_sql_object_text(inst, "VYR_object_ids"), true, 2)) != 0) return rc;
  } else if (rc != QO_NO_MORE_ROWS) {
    return rc;
  }
  // The start id is a BIGINT: a state id above 2^31 must not be cut to 32 bits.
  rc = db_execute_immediate(inst,
                            u"INSERT INTO " + table + u" (id_type, base_id,  object_type) VALUES (" +
                                vyr::common::db_decimal(id_type) + u", " + vyr::common::db_decimal(start_id) + u", '" +
                                vyr::core::widen(object_type) + u"')",
                            true, 1);
  if (rc != 0) return rc;
  // A fresh instance has the table but not yet the procedure that hands out its ids.
  int64_t base = 0;
  if (db_generator_get_ids(inst, id_type, db_make_systab_name(inst, u"VYR_get_primary_oid"), 0, &base, nullptr) == 0)
    return 0;
  return db_generator_create_object_ids_procedure(inst, true);
}

int db_generator_init(DB_INSTANCE* inst, int32_t id_type, const DB_REGINFO* reg, const VYRWCHAR* i_storage,
                      bool bigint_ids, int64_t start_id) {
  if (id_type >= 5 && id_type <= 12) return db_generator_init_object_ids(inst, id_type, start_id);
  if (!registration_type(id_type)) return QO_FAILURE;
  if (!reg) return QO_INVALID_POINTER;
  IdGeneratorNames names;
  if (int rc = db_generator_names(inst, reg->database_name, reg->owner, reg->registration_id, &names)) return rc;
  const std::u16string& table = names.table;
  const std::u16string base_type = bigint_ids ? u"BIGINT" : u"INTEGER";
  std::u16string storage;
  if (i_storage && i_storage[0]) storage = u" " + vyr::core::wstr(i_storage);
  int rc = db_execute_immediate(inst,
                                db_sql_object_text(inst, "i_table",
                                                   {{"table", names.table_ddl},
                                                    {"base_type", base_type},
                                                    {"name", names.name},
                                                    {"storage", storage}}),
                                true, 3);
  if (rc == QO_OBJECT_EXISTS) {
    // An existing table is used when it has the generator's columns.
    const DB_XERR kept = inst->common.xerr;
    rc = db_execute_on(inst, inst->primary, u"SELECT id_type, base_id, num_ids, last_id from " + table, false);
    if (rc == QO_COLUMN_NOEXIST) inst->common.xerr = kept;
    if (rc != 0) return rc;
  } else if (rc != 0) {
    return rc;
  }
  if ((rc = db_generator_create_procedures(inst, true, names, bigint_ids)) != 0) return rc;
  return db_execute_immediate(inst,
                              u"INSERT INTO " + table + u" (id_type, base_id, num_ids, last_id) VALUES       (" +
                                  vyr::common::db_decimal(id_type) + u", " + vyr::common::db_decimal(start_id) +
                                  u", -1, " + vyr::common::db_decimal(start_id) + u")",
                              true, 1);
}

int db_generator_registration_options(DB_INSTANCE* inst, const DB_REGINFO* reg, std::u16string* i_storage,
                                      bool* bigint_ids) {
  i_storage->clear();
  *bigint_ids = false;
  constexpr int32_t kBigintRelease = 103002;
  if (inst->server_config && inst->server_config->int64types == 1) {
    // The release read keeps the administrative release on the instance.
    RELEASE_RECORD release;
    if (inst->admin_release == 0)
      if (int rc = DB_instance_get_release(inst, &release)) return rc;
    *bigint_ids = inst->admin_release >= kBigintRelease;
  }
  if (!reg->config_keyword[0]) return 0;
  DB_DBTUNE_KEYWORD* k = nullptr;
  const bool defaults = vyr::common::db_dbtune_keyword_name(reg->config_keyword) == u"DEFAULTS";
  int rc = defaults ? vyr::common::db_dbtune_get_keyword(inst, 0, reg->config_keyword, &k)
                    : vyr::common::db_dbtune_get_defaults_keyword(inst, reg->config_keyword, &k);
  if (rc == QO_KEYWORD_NO_ROWS) return QO_DBTUNE_KEYWORD_NOTFOUND;
  if (rc != 0) return rc;
  *i_storage = vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, kI_STORAGE));
  // The text follows the CREATE TABLE: only the storage clauses DBTUNE texts hold.
  return db_dbtune_check_clause(*i_storage);
}

int db_generator_upgrade_procedures(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  IdGeneratorNames names;
  if (int rc = db_generator_names(inst, reg->database_name, reg->owner, reg->registration_id, &names)) return rc;
  return db_generator_create_procedures(inst, false, names, true);
}

int db_generator_clear_ids(DB_INSTANCE* inst, int32_t id_type, const DB_REGINFO* reg) {
  if (!reg) return QO_INVALID_POINTER;
  IdGeneratorNames names;
  if (int rc = db_generator_names(inst, reg->database_name, reg->owner, reg->registration_id, &names)) return rc;
  const std::u16string& table = names.table;
  int rc = db_execute_immediate(inst, u"DELETE FROM " + table + u" WHERE id_type = " + vyr::common::db_decimal(id_type),
                                true, 3);
  if (rc == QO_TABLE_NOEXIST) return 0;
  const int deleted = rc;
  int32_t left = 0;
  int first = db_fetch_int(inst, u"SELECT COUNT(*) FROM " + table, &left);
  if (first == 0 && left == 0) {
    if (deleted != QO_COLUMN_NOEXIST) first = db_execute_immediate(inst, u"DROP TABLE " + names.table_ddl, true, 3);
    for (const std::u16string* procedure : {&names.get_ids_ddl, &names.return_ids_ddl}) {
      int dropped = db_execute_immediate(inst, u"DROP PROCEDURE " + *procedure, true, 3);
      if (first == 0) first = dropped;
    }
  }
  rc = deleted != 0 ? deleted : first;
  return rc == QO_TABLE_NOEXIST ? 0 : rc;
}

int db_generator_set_base(DB_INSTANCE* inst, int32_t id_type, const VYRWCHAR* database, const VYRWCHAR* owner,
                          int64_t registration_id, int64_t base_id) {
  IdGeneratorNames names;
  if (int rc = db_generator_names(inst, database, owner, registration_id, &names)) return rc;
  const std::u16string& table = names.table;
  int rc = db_execute_immediate(inst,
                                u"DELETE FROM " + table + u" WITH (TABLOCKX, HOLDLOCK) WHERE id_type = " +
                                    vyr::common::db_decimal(id_type) + u"     AND num_ids != -1",
                                true, 0);
  if (rc == 0)
    rc = db_execute_immediate(inst,
                              u"UPDATE " + table + u" SET base_id = " + vyr::common::db_decimal(base_id) +
                                  u" WHERE id_type = " + vyr::common::db_decimal(id_type),
                              true, 0);
  if (rc != 0) return rc;
  return db_trans_commit_or_restart(inst);
}

int db_generator_reset(DB_INSTANCE* inst, int32_t id_type, const VYRWCHAR* database, const VYRWCHAR* owner,
                       int64_t registration_id, int64_t base_id) {
  IdGeneratorNames names;
  if (int rc = db_generator_names(inst, database, owner, registration_id, &names)) return rc;
  const std::u16string& table = names.table;
  int rc = db_execute_immediate(
      inst, u"DELETE FROM " + table + u" WHERE id_type = " + vyr::common::db_decimal(id_type) + u" AND num_ids <> -1",
      true, 1);
  // No generator yet (a registration makes it at its first id request, after the table's
  // highest id): nothing to reset.
  if (rc == QO_TABLE_NOEXIST) return 0;
  if (rc != 0) return rc;
  return db_execute_immediate(inst,
                              u"UPDATE " + table + u" SET base_id = " + vyr::common::db_decimal(base_id) +
                                  u", last_id = " + vyr::common::db_decimal(base_id) + u" WHERE id_type = " +
                                  vyr::common::db_decimal(id_type),
                              true, 1);
}

namespace {

constexpr int32_t kProcedureMissingNative = 2812;
constexpr int32_t kOldCursorFormNatives[] = {16930, 16931};
constexpr int kGetIdsAttempts = 3;
constexpr int32_t kArithmeticOverflowNative = 8115;

bool object_id_type(int32_t id_type) { return (id_type >= 5 && id_type <= 12) || id_type == -1; }

}  // namespace

int db_generator_get_ids(DB_INSTANCE* inst, int32_t id_type, std::u16string_view procedure, int32_t count,
                         int64_t* base_id, int32_t* obtained) {
  *base_id = 0;
  if (obtained) *obtained = 0;
  const bool with_count = registration_type(id_type);
  if (!with_count && !object_id_type(id_type)) return QO_FAILURE;
  inst->reconnect_location = "Getting i-table ids.";
  const std::u16string sql = u"{call " + std::u16string(procedure) + (with_count ? u" (?,?,?,?)}" : u" (?,?,?) }");
  const int32_t triples[] = {DB_CT_INTEGER, 4, kParamInput, DB_CT_INTEGER, 4, kParamInput,
                             DB_CT_INT64,   8, kParamOutput, DB_CT_INTEGER, 4, kParamOutput};
  int rc = 0;
  for (int attempt = 1;; ++attempt) {
    vyr_xerr_clear(&inst->common.xerr);
    vyr::odbc::CliCursor cursor;
    rc = cursor.prepareCallWithDirections(inst, nullptr, sql, int16_t(with_count ? 4 : 3), triples, kCursorAutonomous);
    if (rc == 0) rc = cursor.setInt(1, 0, id_type);
    if (rc == 0) rc = cursor.setInt(2, 0, count);
    if (rc == 0) rc = cursor.execute();
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    if (rc == 0) {
      bool null = false;
      if ((rc = cursor.getParamInt64(3, base_id, &null)) != 0) return rc;
      // Without a base row the procedure leaves the base NULL: the type has no generator.
      if (null && count >= 0) return QO_TABLE_NOEXIST;
      if (with_count && obtained) rc = cursor.getParamInt(4, obtained);
      return rc;
    }
    if (inst->common.xerr.dbms_code == kProcedureMissingNative) return QO_TABLE_NOEXIST;
    if (rc != QO_DB_CONNECTION_LOST || attempt == kGetIdsAttempts) return rc;
    if (int again = db_reconnect(inst)) return again;
  }
}

bool db_generator_probe(DB_INSTANCE* inst, int32_t id_type, std::u16string_view procedure) {
  int64_t base = 0;
  int rc = db_generator_get_ids(inst, id_type, procedure, 0, &base, nullptr);
  // The 32-bit procedure meeting a 64-bit base: the procedure is brought up to date.
  if (rc != 0 && object_id_type(id_type) && inst->common.xerr.dbms_code == kArithmeticOverflowNative &&
      db_generator_create_object_ids_procedure(inst, false) == 0)
    rc = db_generator_get_ids(inst, id_type, procedure, 0, &base, nullptr);
  return rc == 0;
}

int db_generator_get_ids_int(DB_INSTANCE* inst, int32_t id_type, std::u16string_view procedure, int32_t count,
                             int32_t* base_id, int32_t* obtained) {
  *base_id = 0;
  int64_t wide = 0;
  int rc = db_generator_get_ids(inst, id_type, procedure, count, &wide, obtained);
  for (int32_t native : kOldCursorFormNatives)
    if (rc != 0 && inst->common.xerr.dbms_code == native) return QO_TABLE_NOEXIST;
  if (rc != 0) return rc;
  // A base past 32 bits is refused, never cut.
  if (wide < INT32_MIN || wide > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  *base_id = static_cast<int32_t>(wide);
  return 0;
}

int db_generator_return_range(DB_INSTANCE* inst, int32_t id_type, std::u16string_view procedure, int32_t count,
                              int64_t base_id) {
  vyr_xerr_clear(&inst->common.xerr);
  const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_INT64, 8, DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(inst, nullptr, u"{call " + std::u16string(procedure) + u" (?, ?, ? )}", 3, pairs,
                                    false, kCursorAutonomous);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_generator_return_range error.\n");
    return rc;
  }
  if ((rc = cursor.setInt(1, 0, id_type)) == 0 && (rc = cursor.setInt64(2, 0, base_id)) == 0)
    rc = cursor.setInt(3, 0, count);
  if (rc == 0) rc = cursor.execute();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int db_generator_check_release(DB_INSTANCE* inst, bool check_only, int32_t* upgrade) {
  *upgrade = 0;
  constexpr int32_t kCurrentForm = 3;
  int32_t release = 0;
  if (db_fetch_int(inst, u"{ call " + db_make_systab_name(inst, u"VYR_generator_release") + u" }", &release) != 0 ||
      release < kCurrentForm)
    *upgrade = 1;
  int64_t answer = 0;
  int rc = db_generator_get_ids(inst, -1, db_make_systab_name(inst, u"VYR_get_primary_oid"), 1, &answer, nullptr);
  if (rc == QO_TABLE_NOEXIST && inst->common.xerr.dbms_code != kOldCursorFormNatives[0] &&
      inst->common.xerr.dbms_code != kOldCursorFormNatives[1]) {
    if (check_only) *upgrade = 1;
    return 0;
  }
  if (rc == 0 && answer == kCurrentForm) return 0;
  bool old_form = rc == 0;
  for (int32_t native : kOldCursorFormNatives)
    if (rc != 0 && inst->common.xerr.dbms_code == native) old_form = true;
  if (!old_form) return rc;
  if (check_only) {
    *upgrade = 1;
    return rc;
  }
  return db_generator_create_object_ids_procedure(inst, false);
}

int db_generator_create_release_procedure(DB_INSTANCE* inst, bool alter) {
  int32_t release = 0;
  const bool exists =
      db_fetch_int(inst, u"{ call " + db_make_systab_name(inst, u"VYR_generator_release") + u" }", &release) == 0 &&
      release > 0;
  if (!exists || alter) {
    const std::u16string text =
        db_sql_object_text(inst, "VYR_generator_release", {{"verb", exists ? u"ALTER" : u"CREATE"}});
    if (int rc = db_execute_immediate(inst, text, true, 1)) return rc;
  }
  return db_grant_execute_to_public(inst, db_admin_owner(inst), u"VYR_generator_release");
}

}  // namespace vyr::sqlserver
