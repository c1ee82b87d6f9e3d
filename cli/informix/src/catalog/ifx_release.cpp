// Single facts of the engine's catalogue: the release row and the highest ids.
#include <cstring>
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_release.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_errors.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "vyr/backend/instance_admin.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/odbc/cli_profile.h"

namespace vyr::informix {

namespace {

constexpr int32_t kBigIdRelease = 103001;
constexpr SQLLEN kDescBytes = RELEASE_DESC_LEN * sizeof(VYRWCHAR);

// A failure of the raw statement's prepare or binding as the extended error.
int record_failure(DB_INSTANCE* inst, vyr::odbc::CliCursor& statement, SQLHDBC connection) {
  vyr::common::CursorError record;
  if (statement.statement())
    vyr::odbc::cli_read_error(SQL_HANDLE_STMT, statement.statement(), connection, &raw_statement_rules(), &record);
  db_cli_set_instance_xerr(inst, record);
  return QO_DB_IO_ERROR;
}

// "SELECT MAX(<column>) FROM  <table>" into *id (0 first and for no row or NULL).
int max_id(DB_INSTANCE* inst, std::u16string_view column, std::u16string_view table, int32_t* id) {
  *id = 0;
  vyr::odbc::CliCursor statement;
  SQLRETURN r = statement.allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r))
    r = statement.prepareStatementText(u"SELECT MAX(" + std::u16string(column) + u") FROM  " +
                                       db_make_system_table_name(inst, table));
  if (!SQL_SUCCEEDED(r)) {
    vyr::common::CursorError record;
    if (statement.statement())
      vyr::odbc::cli_read_error(SQL_HANDLE_STMT, statement.statement(), inst->primary, &raw_statement_rules(),
                                &record);
    if (record.code == QO_TABLE_NOEXIST) return QO_TABLE_NOEXIST;
    db_cli_set_instance_xerr(inst, record);
    return QO_DB_IO_ERROR;
  }
  SQLINTEGER value = 0;
  SQLLEN ind = 0;
  r = statement.bindColumnTo(1, SQL_C_SLONG, &value, sizeof value, &ind);
  if (!SQL_SUCCEEDED(r)) return record_failure(inst, statement, inst->primary);
  SQLULEN fetched = 0;
  const int rc = db_odbc_execute_stmt(inst, &statement, true, 1, &fetched, kFetchAfter);
  if (rc == kNoRowFetched) return rc;
  if (rc) return rc;
  if (ind != SQL_NULL_DATA) *id = value;
  return 0;
}

}  // namespace

int db_release_row_write(DB_INSTANCE* inst, std::u16string_view sql, const RELEASE_RECORD* release,
                         const char* prepare_failed) {
  vyr::odbc::CliCursor cursor;
  int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_INTEGER, 4, DB_CT_INTEGER, 4, DB_CT_STRING, RELEASE_DESC_LEN,
                     DB_CT_INTEGER, 4, DB_CT_INTEGER, 4};
  int rc = cursor.prepareParamsKind(inst, nullptr, sql, 6, pairs, false, vyr::odbc::kCursorPrimary);
  if (rc == QO_TABLE_NOEXIST) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                     "db_update_release() ODBC Parse Error (%d)\nRELEASE table does not exist.\n", rc);
    return QO_RELEASE_TABLE_INVALID;
  }
  if (rc) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, prepare_failed, rc);
    return QO_DB_IO_ERROR;
  }
  VYRWCHAR desc[RELEASE_DESC_LEN] = {};
  std::memcpy(desc, release->desc, sizeof desc);
  desc[RELEASE_DESC_LEN - 1] = 0;
  rc = cursor.setInt(1, 0, release->major);
  if (rc == 0) rc = cursor.setInt(2, 0, release->minor);
  if (rc == 0) rc = cursor.setInt(3, 0, release->bugfix);
  if (rc == 0) rc = cursor.setWString(4, 0, desc);
  if (rc == 0) rc = cursor.setInt(5, 0, release->release);
  if (rc == 0) rc = cursor.setInt(6, 0, release->release_low);
  if (rc == 0) rc = cursor.executeCount(nullptr);
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc == 0) rc = cursor.commit();
  if (rc == 0) return 0;
  db_cli_set_instance_xerr(inst, cursor.lastError());
  return QO_DB_IO_ERROR;
}

}  // namespace vyr::informix

using namespace vyr::informix;

extern "C" {

int DB_instance_get_release(DB_INSTANCE* inst, RELEASE_RECORD* release) {
  if (!inst || !release) return QO_INVALID_POINTER;
  std::memset(release, 0, sizeof *release);
  if (!inst->system_tables) {
    release->release = -1;
    return 0;
  }
  DB_instance_clear_xerr(inst);
  vyr::odbc::CliCursor statement;
  SQLRETURN r = statement.allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r))
    r = statement.prepareStatementText(u"SELECT major, minor, bugfix, description, release, vyrsvr_rel_low FROM " +
                                       db_make_system_table_name(inst, u"version"));
  if (!SQL_SUCCEEDED(r)) {
    vyr::common::CursorError record;
    if (statement.statement())
      vyr::odbc::cli_read_error(SQL_HANDLE_STMT, statement.statement(), inst->primary, &raw_statement_rules(),
                                &record);
    return QO_RELEASE_TABLE_INVALID;
  }
  SQLLEN ind[6] = {};
  SQLINTEGER* const numbers[] = {&release->major, &release->minor, &release->bugfix};
  for (SQLUSMALLINT i = 0; i < 3 && SQL_SUCCEEDED(r); ++i)
    r = statement.bindColumnTo(i + 1, SQL_C_SLONG, numbers[i], sizeof(SQLINTEGER), &ind[i]);
  if (SQL_SUCCEEDED(r)) r = statement.bindColumnTo(4, SQL_C_WCHAR, release->desc, kDescBytes, &ind[3]);
  if (SQL_SUCCEEDED(r)) r = statement.bindColumnTo(5, SQL_C_SLONG, &release->release, sizeof(SQLINTEGER), &ind[4]);
  if (SQL_SUCCEEDED(r))
    r = statement.bindColumnTo(6, SQL_C_SLONG, &release->release_low, sizeof(SQLINTEGER), &ind[5]);
  if (!SQL_SUCCEEDED(r)) return record_failure(inst, statement, inst->primary);
  SQLULEN fetched = 0;
  const int rc = db_odbc_execute_stmt(inst, &statement, true, 1, &fetched, kFetchAfter);
  if (rc == 0) {
    inst->release_above_103001 = release->release > kBigIdRelease ? 1 : 0;
    return 0;
  }
  if (rc == kNoRowFetched) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_instance_get_release() Error fetching Release record. (%d)\n",
                     rc);
    return rc;
  }
  if (rc == QO_TABLE_NOEXIST) return QO_RELEASE_TABLE_INVALID;
  return QO_DB_IO_ERROR;
}

int DB_instance_update_release(DB_INSTANCE* inst, int32_t old_release, const RELEASE_RECORD* release) {
  if (!inst || !release) return QO_INVALID_POINTER;
  const std::u16string sql = u"UPDATE " + db_make_system_table_name(inst, u"version") +
                             u" SET major = ?, minor = ?, bugfix = ?, description = ?, release = ?, vyrsvr_rel_low = "
                             u"? WHERE release = " +
                             vyr::core::widen(std::to_string(old_release));
  return db_release_row_write(inst, sql, release, "db_update_release() ODBC Parse Error(%d).\n");
}

int DB_instance_get_max_version_id(DB_INSTANCE* inst, int32_t* id) {
  if (!inst || !id) return QO_INVALID_POINTER;
  return max_id(inst, u"version_id", u"versions", id);
}

int DB_instance_get_max_metadata_id(DB_INSTANCE* inst, int64_t* id) {
  if (!inst || !id) return QO_INVALID_POINTER;
  int32_t value = 0;
  const int rc = max_id(inst, u"record_id", u"metadata", &value);
  *id = value;
  return rc;
}

int DB_instance_get_max_locator_id(DB_INSTANCE* inst, int64_t* id) {
  if (!inst || !id) return QO_INVALID_POINTER;
  int32_t value = 0;
  const int rc = max_id(inst, u"locator_id", u"locators", &value);
  *id = value;
  return rc;
}

}  // extern "C"
