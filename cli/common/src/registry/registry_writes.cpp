// The table registry's rows, written through the installed registry procedures: checks
// of database and owner first, empty texts bound as NULL, a duplicate row the product's
// -218.
#include "vyr/cli/registry/registry_writes.h"

#include <string>

#include "vyr/backend/registration.h"
#include "vyr/backend/registry.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/common/backend.h"
#include "vyr/common/cursor.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

namespace {

// The interface's database names: 32 wide characters and the terminator.
constexpr size_t kRegistryDatabaseLen = 33;
constexpr size_t kLongestTableName = 128;


bool registry_current_database(const RegistryWritePolicy& p, DB_INSTANCE* inst, const VYRWCHAR* database) {
  VYRWCHAR current[kRegistryDatabaseLen] = {};
  DB_database_get_current(inst, current);
  return p.compare_names(inst, database, current) == 0;
}

int registry_text_or_null(vyr::odbc::CliCursor& c, int16_t index, const VYRWCHAR* text) {
  return c.setWString(index, text[0] ? 0 : 1, text);
}

int duplicate_is_exists(const RegistryWritePolicy& p, DB_INSTANCE* inst, int rc) {
  return rc == QO_DB_IO_ERROR && common_state(inst)->xerr.dbms_code == p.duplicate_key_code ? QO_REGISTRATION_EXISTS
                                                                                             : rc;
}

int registry_done(int rc) { return rc == QO_NO_MORE_ROWS ? 0 : rc; }

}  // namespace

int db_registry_check_database_by_id(const RegistryWritePolicy& p, DB_INSTANCE* inst, int32_t registration_id) {
  DB_REGINFO known{};
  if (vyr::common::backend().shared_state_store().registration_get_by_id(inst, registration_id, &known) != 0) return 0;
  return registry_current_database(p, inst, known.database_name) ? 0 : QO_INVALID_DATABASE;
}


int db_sp_registry_def_insert(const RegistryWritePolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  VYRWCHAR current[kRegistryDatabaseLen] = {};
  DB_database_get_current(inst, current);
  if (reg->database_name[0] && p.compare_names(inst, reg->database_name, current) != 0) return QO_INVALID_DATABASE;
  const std::u16string user = p.current_user(inst);
  if (p.compare_names(inst, reg->owner, user.c_str()) != 0 && p.compare_names(inst, reg->owner, p.login_name(inst)) != 0)
    return QO_NOT_OWNER;
  if (vyr::core::wstr(reg->table_name).size() > kLongestTableName) return QO_INVALID_NAME;
  int64_t now = 0;
  if (int rc = DB_dbms_current_time(inst, &now)) return rc;
  const int32_t pairs[] = {DB_CT_INTEGER, 4,  DB_CT_NSTRING, 32, DB_CT_NSTRING, 226, DB_CT_NSTRING, 32,
                           DB_CT_NSTRING, 32, DB_CT_NSTRING, 64, DB_CT_INTEGER, 4,   DB_CT_INTEGER, 4,
                           DB_CT_NSTRING, 32, DB_CT_INT64,   8,  DB_CT_NSTRING, 160};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, p.call_text(inst, p.insert_procedure, 11), 11, pairs, false,
                               vyr::odbc::kCursorPrimary);
  if (rc != 0) {
    MUB_print_vyrerr(common_state(inst)->log, VYR_LOG_ERROR, "S_sref_parse_bind_and_exec parse error.\n");
    return rc;
  }
  rc = c.setInt(1, 0, reg->registration_id);
  if (rc == 0) rc = c.setWString(2, 0, reg->database_name[0] ? reg->database_name : current);
  if (rc == 0) rc = c.setWString(3, 0, reg->table_name);
  if (rc == 0) rc = c.setWString(4, 0, user.c_str());
  if (rc == 0) rc = registry_text_or_null(c, 5, reg->rowid_column);
  if (rc == 0) rc = registry_text_or_null(c, 6, reg->description);
  if (rc == 0) rc = c.setInt(7, 0, reg->object_flags);
  if (rc == 0) rc = c.setInt(8, 0, int32_t(uint32_t(now)));
  if (rc == 0) rc = registry_text_or_null(c, 9, reg->config_keyword);
  if (rc == 0) rc = c.setUInt64(10, 0, uint64_t(reg->minimum_id));
  if (rc == 0) rc = registry_text_or_null(c, 11, reg->imv_view_name);
  if (rc == 0) rc = registry_done(c.execute());
  if (rc != 0) return duplicate_is_exists(p, inst, rc);
  return p.commit(inst);
}

int db_sp_registry_def_update(const RegistryWritePolicy& p, DB_INSTANCE* inst, const DB_REGINFO* reg) {
  if (!inst || !reg) return QO_INVALID_POINTER;
  if (reg->database_name[0] && !registry_current_database(p, inst, reg->database_name)) return QO_INVALID_DATABASE;
  const int32_t pairs[] = {DB_CT_NSTRING, 32, DB_CT_NSTRING, 64, DB_CT_INTEGER, 4,  DB_CT_NSTRING,
                           32,            DB_CT_INT64, 8,   DB_CT_INTEGER, 4,   DB_CT_NSTRING, 160};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, p.call_text(inst, p.update_procedure, 7), 7, pairs, false,
                               vyr::odbc::kCursorPrimary);
  if (rc != 0) {
    MUB_print_vyrerr(common_state(inst)->log, VYR_LOG_ERROR, "S_sref_parse_bind_and_exec parse error.\n");
    p.rollback(inst);
    return rc;
  }
  rc = registry_text_or_null(c, 1, reg->rowid_column);
  if (rc == 0) rc = registry_text_or_null(c, 2, reg->description);
  if (rc == 0) rc = c.setInt(3, 0, reg->object_flags);
  if (rc == 0) rc = registry_text_or_null(c, 4, reg->config_keyword);
  if (rc == 0) rc = c.setUInt64(5, 0, uint64_t(reg->minimum_id));
  if (rc == 0) rc = c.setInt(6, 0, reg->registration_id);
  if (rc == 0) rc = registry_text_or_null(c, 7, reg->imv_view_name);
  if (rc == 0) rc = registry_done(c.execute());
  if (rc != 0) {
    p.rollback(inst);
    return duplicate_is_exists(p, inst, rc);
  }
  return p.commit(inst);
}

int db_sp_registry_def_change_table_name(const RegistryWritePolicy& p, DB_INSTANCE* inst, int32_t registration_id, const VYRWCHAR* new_table) {
  if (!inst || !new_table) return QO_INVALID_POINTER;
  if (int rc = db_registry_check_database_by_id(p, inst, registration_id)) return rc;
  const int32_t pairs[] = {DB_CT_NSTRING, 226, DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, p.call_text(inst, p.rename_procedure, 2), 2, pairs,
                               false, vyr::odbc::kCursorPrimary);
  if (rc != 0) {
    MUB_print_vyrerr(common_state(inst)->log, VYR_LOG_ERROR, "DB_sp_registry_def_insert parse error.\n");
    p.rollback(inst);
    return rc;
  }
  rc = c.setWString(1, 0, new_table);
  if (rc == 0) rc = c.setInt(2, 0, registration_id);
  if (rc == 0) rc = registry_done(c.execute());
  if (rc != 0) {
    p.rollback(inst);
    return duplicate_is_exists(p, inst, rc);
  }
  return p.commit(inst);
}

}  // namespace vyr::cli
