// The server settings written back into the server_config table through the installed
// routines: each setting inserted, or updated where its row is there already, and the
// whole committed once.
#include <cstring>
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_primary_calls.h"
#include "catalog/ifx_routine_result.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "logfile/ifx_log.h"
#include "vyr/backend_api.h"
#include "vyr/cli/instance/server_config_rows.h"
#include "vyr/common/backend.h"
#include "vyr/common/server_config_defaults.h"
#include "vyr/common/server_config_rows.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

void fill_failed(SERVER_CONFIG_PROPERTY* failed, const SERVER_CONFIG_ROW& row) {
  if (!failed) return;
  std::memset(failed, 0, sizeof *failed);
  vyr::core::wcopy(failed->name, 32, vyr::core::widen(row.name));
  if (row.text) vyr::core::wcopy(failed->char_value, 512, vyr::core::wstr(row.text));
  failed->numeric_value = row.number;
}

// One call of the routine: 0, its mapped answer, or the driver's code.
int put_setting(DB_INSTANCE* inst, std::u16string_view call, const SERVER_CONFIG_ROW& row,
                SERVER_CONFIG_PROPERTY* failed) {
  vyr::odbc::CliCursor cursor;
  const int32_t pairs[] = {DB_CT_STRING, 32, DB_CT_NSTRING, 1024, DB_CT_INTEGER, 4};
  int rc = cursor.prepareParamsKind(inst, nullptr, call, 3, pairs, true, vyr::odbc::kCursorPrimary);
  const bool no_text = !row.text || !row.text[0];
  if (rc == 0) rc = cursor.setString(1, row.name[0] ? 0 : 1, row.name);
  if (rc == 0) rc = cursor.setWString(2, no_text ? 1 : 0, no_text ? u"" : row.text);
  if (rc == 0) rc = cursor.setInt(3, 0, row.number);
  if (rc == 0) rc = cursor.executeQuery();
  int32_t answer = 0;
  int ind = 0;
  if (rc == 0) rc = cursor.getInt(1, &ind, &answer);
  if (rc != 0) {
    db_cli_set_instance_xerr(inst, cursor.lastError());
    fill_failed(failed, row);
    return rc == QO_NO_MORE_ROWS ? QO_DB_IO_ERROR : rc;
  }
  // Either routine's failure is told under the insert's name.
  if ((rc = db_routine_result(inst, answer, u"insert_server_config")) != 0) fill_failed(failed, row);
  return rc;
}

const vyr::cli::ServerConfigTable& config_table() {
  // The writes go through the routines below: no insert text here.
  static const vyr::cli::ServerConfigTable table{
      &ifx_primary_calls(), [](DB_INSTANCE* inst) { return db_make_system_table_name(inst, u"server_config"); },
      nullptr, [](DB_INSTANCE* inst) { return (inst->connected & 1) != 0; }};
  return table;
}

const vyr::common::ServerConfigReadPolicy kConfigRead{
    "/tmp", [](DB_INSTANCE* inst) { return inst->system_tables != 0; },
    [](DB_INSTANCE* inst, bool validate_temp, DB_SERVER_CONFIG* cfg) {
      return vyr::cli::db_server_config_read_rows(config_table(), inst, validate_temp, cfg);
    },
    nullptr};

}  // namespace

}  // namespace vyr::informix

using namespace vyr::informix;

extern "C" {

int DB_server_config_read(DB_INSTANCE* inst, int32_t validate_temp, DB_SERVER_CONFIG* cfg) {
  return vyr::common::db_server_config_read_with(inst, kConfigRead, validate_temp != 0, cfg);
}

int DB_instance_load_svr_config_table(DB_INSTANCE* inst, const DB_SERVER_CONFIG* cfg, SERVER_CONFIG_PROPERTY* failed) {
  if (!inst || !cfg) return QO_INVALID_POINTER;
  const std::u16string insert =
      u"{ call " + db_make_vyr_object_name(inst, u"insert_server_config", true) + u" (?,?,?) }";
  const std::u16string update =
      u"{ call " + db_make_vyr_object_name(inst, u"update_server_config", true) + u" (?,?,?) }";
  const vyr::common::BackendFacts& facts = vyr::common::backend_facts();
  SERVER_CONFIG_ROW row;
  for (int32_t i = 0; db_server_config_write_row(cfg, i, &row); ++i) {
    if (!db_server_config_known(facts, row.name)) continue;
    // A row that is there already refuses the insert: the update follows.
    if (put_setting(inst, insert, row, failed) == 0) continue;
    // The written settings stay open for the caller to end.
    if (int rc = put_setting(inst, update, row, failed)) return rc;
  }
  if (!SQL_SUCCEEDED(vyr::odbc::cli_end_transaction(inst->primary, true))) return QO_DB_IO_ERROR;
  // The pool follows the stored size once the settings are kept: a failure of its
  // upkeep cannot take the settings back with it.
  return db_update_logfile_pool(inst, cfg->logfilepoolsize);
}

}  // extern "C"
