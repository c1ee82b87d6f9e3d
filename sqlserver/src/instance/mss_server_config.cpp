// SERVER_CONFIG on SQL Server: the settings read into DB_SERVER_CONFIG at a server's
// start and written at installation and upgrade through VYR_server_config_insert. The
// rules of the rows are the engine's (common); this file has the SQL.
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalog/mss_names.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_cursor_values.h"
#include "connection/mss_exec.h"
#include "connection/mss_instance.h"
#include "instance/mss_services.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/common/backend.h"
#include "vyr/common/server_config_defaults.h"
#include "vyr/common/server_config_rows.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

const vyr::common::BackendFacts& facts() { return services()->facts(); }

int read_rows(DB_INSTANCE* inst, bool validate_temp, DB_SERVER_CONFIG* cfg) {
  vyr::odbc::CliCursor st;
  int rc = db_cursor_prepare(
      st, inst,
      u"SELECT prop_name, char_prop_value, num_prop_value FROM " + db_make_systab_name(inst, u"VYR_server_config"));
  if (rc == 0) rc = st.execute();
  for (; rc == 0; rc = st.fetch()) {
    std::u16string name, text;
    bool name_null = false, text_null = false, number_null = false;
    int64_t number = 0;
    db_cursor_text(st, 1, &name_null, &name);
    db_cursor_text(st, 2, &text_null, &text);
    db_cursor_int64(st, 3, &number_null, &number);
    const std::string narrow_name = vyr::core::ascii_of(name);
    bool known = true;
    for (const char* const* u = facts().server_config_unknown; u && *u; ++u)
      if (narrow_name.rfind(*u, 0) == 0) known = false;
    if (!known) continue;
    db_server_config_apply_row(cfg, narrow_name.c_str(), text_null ? nullptr : text.c_str(),
                               number_null ? 0 : static_cast<int32_t>(number), validate_temp);
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// The temporary directory defaults to the server's own; the rows are read once the
// engine's tables were found at connect.
const vyr::common::ServerConfigReadPolicy kConfigRead{
    "c:\\temp", [](DB_INSTANCE* inst) { return inst->installed != 0; }, read_rows, nullptr};

int insert_row(DB_INSTANCE* inst, vyr::odbc::CliCursor* st, const SERVER_CONFIG_ROW& row,
               SERVER_CONFIG_PROPERTY* failed) {
  const std::u16string name = vyr::core::widen(row.name);
  db_cursor_set_text(*st, 1, name);
  if (row.text)
    db_cursor_set_text(*st, 2, vyr::core::wstr(row.text));
  else
    db_cursor_set_null(*st, 2);
  st->setInt(3, 0, row.number);
  int rc = st->execute();
  if (rc == 0 || rc == QO_NO_MORE_ROWS) return 0;
  if (failed) {
    std::memset(failed, 0, sizeof *failed);
    vyr::core::wcopy(failed->name, 32, name);
    if (row.text) vyr::core::wcopy(failed->char_value, 512, row.text);
    failed->numeric_value = row.number;
  }
  VyrErrlog* log = inst->common.log;
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error inserting following data into Server Config table:\n");
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "\tProperty name: %U\n", name.c_str());
  if (row.text) MUB_print_vyrerr(log, VYR_LOG_ERROR, "\tCharactor property value : %U\n", row.text);
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "\tNumeric property value : %d\n", static_cast<int>(row.number));
  return rc;
}

}  // namespace

int db_insert_server_config_table(DB_INSTANCE* inst, const DB_SERVER_CONFIG* cfg, SERVER_CONFIG_PROPERTY* failed) {
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 512}, {DB_CT_INTEGER, 4}};
  // On a connection of its own, committed as the cursor goes: the rows are not left open
  // in the primary's transaction after the answer.
  int rc = inst->primary ? st.prepareWithParams(inst, nullptr,
                                                u"{ call " + db_make_systab_name(inst, u"VYR_server_config_insert") +
                                                    u" (?, ?, ?) }",
                                                params, vyr::common::CursorRole::kOwnTransaction)
                         : QO_DB_CONNECTION_LOST;
  if (rc != 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_insert_server_config_table parse error.\n");
    return rc;
  }
  SERVER_CONFIG_ROW row;
  for (int32_t i = 0; db_server_config_write_row(cfg, i, &row); ++i) {
    if (!db_server_config_known(facts(), row.name)) continue;
    if ((rc = insert_row(inst, &st, row, failed)) != 0) return rc;
  }
  return 0;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_server_config_read(DB_INSTANCE* inst, int32_t validate_temp, DB_SERVER_CONFIG* cfg) {
  return vyr::common::db_server_config_read_with(inst, kConfigRead, validate_temp != 0, cfg);
}

int DB_instance_load_svr_config_table(DB_INSTANCE* inst, const DB_SERVER_CONFIG* cfg,
                                      SERVER_CONFIG_PROPERTY* failed) {
  if (!inst || !cfg) return QO_INVALID_POINTER;
  return db_insert_server_config_table(inst, cfg, failed);
}

int DB_svr_config_table_migrate(DB_INSTANCE* inst, SERVER_CONFIG_PROPERTY* failed) {
  if (!inst) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  int32_t count = 0;
  int rc = db_fetch_int(
      inst, u"SELECT count(*) FROM " + db_make_systab_name(inst, u"VYR_server_config") + u" WHERE prop_name = N'MAXGRIDSPERFEAT'",
      &count);
  // A failed count is the upgrade's failure, not a reason to skip it.
  if (rc != 0) return rc;
  if (count >= 1) return 0;
  DB_SERVER_CONFIG cfg;
  if ((rc = DB_server_config_read(inst, 1, &cfg)) != 0) return rc;
  return DB_instance_load_svr_config_table(inst, &cfg, failed);
}

}  // extern "C"
