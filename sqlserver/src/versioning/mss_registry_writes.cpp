// The table registry's rows, written through the installed registry procedures: checks
// of database and owner first, empty texts bound as NULL, a duplicate row (2627) the
// product's -218.
#include <string>

#include "catalog/mss_dbms.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "shared_state/mss_sm_store.h"
#include "versioning/mss_registry.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

constexpr int32_t kRegistryDuplicateNative = 2627;
constexpr size_t kLongestTableName = 128;


bool is_current_database(DB_INSTANCE* inst, const VYRWCHAR* database) {
  VYRWCHAR current[MSS_NAME_LEN] = {};
  DB_database_get_current(inst, current);
  return db_compare_names(inst, database, current) == 0;
}

// A registration that can be read by id must live in the current database; one that
// cannot be read is let through.
int check_database_by_id(DB_INSTANCE* inst, int32_t registration_id) {
  DB_REGINFO known{};
  if (db_shared_state_store().registration_get_by_id(inst, registration_id, &known) != 0) return 0;
  return is_current_database(inst, known.database_name) ? 0 : QO_INVALID_DATABASE;
}

int set_text_or_null(vyr::odbc::CliCursor& c, int16_t index, const VYRWCHAR* text) {
  return c.setWString(index, text[0] ? 0 : 1, text);
}

int duplicate_is_exists(DB_INSTANCE* inst, int rc) {
  return rc == QO_DB_IO_ERROR && inst->common.xerr.dbms_code == kRegistryDuplicateNative ? QO_REGISTRATION_EXISTS
                                                                                          : rc;
}

int done(int rc) { return rc == QO_NO_MORE_ROWS ? 0 : rc; }

}  // namespace

std::u16string db_registry_call_text(const DB_INSTANCE* inst, const char16_t* name, int params) {
  std::u16string s = u"{ call " + db_make_vyr_object_name(inst, name, 1);
  for (int i = 0; i < params; ++i) s += i ? u", ?" : u" (?";
  return s + u") }";
}

int S_registered_table_clear_modified_flags(DB_INSTANCE* inst, int32_t registration_id) {
  const std::u16string sql = u"{ call " + db_make_vyr_object_name(inst, u"VYR_registry_clear_modified", 1) + u" (" +
                             vyr::core::widen(std::to_string(registration_id)) + u") }";
  int rc = db_execute_direct(inst, sql, false, 1);
  if (rc != 0)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_registered_table_clear_modified_flags Execute error (%d).\n",
                     rc);
  return rc;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_sp_registry_def_insert(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  VYRWCHAR current[MSS_NAME_LEN] = {};
  DB_database_get_current(inst, current);
  if (reg->database_name[0] && db_compare_names(inst, reg->database_name, current) != 0) return QO_INVALID_DATABASE;
  const std::u16string user = db_current_user_name(inst);
  if (db_compare_names(inst, reg->owner, user.c_str()) != 0 && db_compare_names(inst, reg->owner, inst->login_name) != 0)
    return QO_NOT_OWNER;
  if (vyr::core::wstr(reg->table_name).size() > kLongestTableName) return QO_INVALID_NAME;
  int64_t now = 0;
  if (int rc = DB_dbms_current_time(inst, &now)) return rc;
  const int32_t pairs[] = {DB_CT_INTEGER, 4,  DB_CT_NSTRING, 32, DB_CT_NSTRING, 226, DB_CT_NSTRING, 32,
                           DB_CT_NSTRING, 32, DB_CT_NSTRING, 64, DB_CT_INTEGER, 4,   DB_CT_INTEGER, 4,
                           DB_CT_NSTRING, 32, DB_CT_INT64,   8,  DB_CT_NSTRING, 160};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, db_registry_call_text(inst, u"VYR_registry_def_insert", 11), 11, pairs, false,
                               kCursorPrimary);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_sref_parse_bind_and_exec parse error.\n");
    return rc;
  }
  rc = c.setInt(1, 0, reg->registration_id);
  if (rc == 0) rc = c.setWString(2, 0, reg->database_name[0] ? reg->database_name : current);
  if (rc == 0) rc = c.setWString(3, 0, reg->table_name);
  if (rc == 0) rc = c.setWString(4, 0, user.c_str());
  if (rc == 0) rc = set_text_or_null(c, 5, reg->rowid_column);
  if (rc == 0) rc = set_text_or_null(c, 6, reg->description);
  if (rc == 0) rc = c.setInt(7, 0, reg->object_flags);
  if (rc == 0) rc = c.setInt(8, 0, int32_t(uint32_t(now)));
  if (rc == 0) rc = set_text_or_null(c, 9, reg->config_keyword);
  if (rc == 0) rc = c.setUInt64(10, 0, uint64_t(reg->minimum_id));
  if (rc == 0) rc = set_text_or_null(c, 11, reg->imv_view_name);
  if (rc == 0) rc = done(c.execute());
  if (rc != 0) return duplicate_is_exists(inst, rc);
  return db_trans_commit_or_restart(inst);
}

int DB_sp_registry_def_update(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  if (reg->database_name[0] && !is_current_database(inst, reg->database_name)) return QO_INVALID_DATABASE;
  const int32_t pairs[] = {DB_CT_NSTRING, 32, DB_CT_NSTRING, 64, DB_CT_INTEGER, 4,  DB_CT_NSTRING,
                           32,            DB_CT_INT64, 8,   DB_CT_INTEGER, 4,   DB_CT_NSTRING, 160};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, db_registry_call_text(inst, u"VYR_registry_def_update", 7), 7, pairs, false,
                               kCursorPrimary);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_sref_parse_bind_and_exec parse error.\n");
    db_trans_rollback_work(inst);
    return rc;
  }
  rc = set_text_or_null(c, 1, reg->rowid_column);
  if (rc == 0) rc = set_text_or_null(c, 2, reg->description);
  if (rc == 0) rc = c.setInt(3, 0, reg->object_flags);
  if (rc == 0) rc = set_text_or_null(c, 4, reg->config_keyword);
  if (rc == 0) rc = c.setUInt64(5, 0, uint64_t(reg->minimum_id));
  if (rc == 0) rc = c.setInt(6, 0, reg->registration_id);
  if (rc == 0) rc = set_text_or_null(c, 7, reg->imv_view_name);
  if (rc == 0) rc = done(c.execute());
  if (rc != 0) {
    db_trans_rollback_work(inst);
    return duplicate_is_exists(inst, rc);
  }
  return db_trans_commit_or_restart(inst);
}

int DB_sp_registry_def_change_table_name(DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* new_table) {
  if (!inst || !new_table) return QO_INVALID_POINTER;
  if (int rc = check_database_by_id(inst, registration_id)) return rc;
  const int32_t pairs[] = {DB_CT_NSTRING, 226, DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, db_registry_call_text(inst, u"VYR_registry_def_change_table_name", 2), 2, pairs,
                               false, kCursorPrimary);
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_sp_registry_def_insert parse error.\n");
    db_trans_rollback_work(inst);
    return rc;
  }
  rc = c.setWString(1, 0, new_table);
  if (rc == 0) rc = c.setInt(2, 0, registration_id);
  if (rc == 0) rc = done(c.execute());
  if (rc != 0) {
    db_trans_rollback_work(inst);
    return duplicate_is_exists(inst, rc);
  }
  return db_trans_commit_or_restart(inst);
}

int DB_sp_registry_def_delete(DB_INSTANCE* inst, int32_t registration_id) {
  if (!inst) return QO_INVALID_POINTER;
  if (int rc = check_database_by_id(inst, registration_id)) return rc;
  const std::u16string sql = u"{ call " + db_make_vyr_object_name(inst, u"VYR_registry_def_delete", 1) + u" (" +
                             vyr::core::widen(std::to_string(registration_id)) + u") }";
  if (int rc = db_execute_direct(inst, sql, true, 0)) return rc;
  return db_trans_commit_or_restart(inst);
}

}  // extern "C"
