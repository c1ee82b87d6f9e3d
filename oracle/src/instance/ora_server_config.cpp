// SERVER_CONFIG on Oracle: the settings read into DB_SERVER_CONFIG at a server's start
// and written through the admin schema's svr_config_util package (insert, else update).
// The rules of the rows are the engine's (common); this file has the SQL.
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalog/ora_names.h"
#include "statement/ora_block_outcome.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/common/backend.h"
#include "vyr/common/server_config_defaults.h"
#include "vyr/common/server_config_rows.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

vyr::common::BackendServices* services();

namespace {

using vyr::common::CursorParam;
using vyr::common::kCursorNull;
using vyr::common::ParamDirection;

constexpr int32_t kConfigErrorUnits = 512;

const vyr::common::BackendFacts& facts() { return services()->facts(); }

int read_config_rows(DB_INSTANCE* inst, bool check_temp, DB_SERVER_CONFIG* cfg) {
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT prop_name, char_prop_value, num_prop_value FROM " + inst->admin_schema +
                         u".SERVER_CONFIG ");
  if (rc == 0) rc = c.execute();
  for (; rc == 0; rc = c.fetch()) {
    VYRWCHAR name[33] = {}, text[513] = {};
    int name_ind = 0, text_ind = 0, number_ind = 0;
    int32_t number = 0;
    c.getWString(1, &name_ind, name, 33);
    c.getWString(2, &text_ind, text, 513);
    c.getInt(3, &number_ind, &number);
    if (name_ind == kCursorNull) continue;
    const std::string narrow_name = vyr::core::narrow(std::u16string(name));
    db_server_config_apply_row(cfg, narrow_name.c_str(), text_ind == kCursorNull ? nullptr : text,
                               number_ind == kCursorNull ? 0 : number, check_temp);
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// "ALL", "NONE" or "COMPRESS" in VYRTRIMLOCKING overrides the table; unset is COMPRESS.
void trim_locking_from_environment(DB_SERVER_CONFIG* cfg) {
  if (const char* v = std::getenv("VYRTRIMLOCKING")) {
    const std::u16string w = vyr::core::widen(v);
    if (MUB_wstrcasecmp(w.c_str(), u"ALL") == 0) cfg->trimlockingtype = 2;
    else if (MUB_wstrcasecmp(w.c_str(), u"NONE") == 0) cfg->trimlockingtype = 1;
    else if (MUB_wstrcasecmp(w.c_str(), u"COMPRESS") == 0) cfg->trimlockingtype = 3;
  }
  if (cfg->trimlockingtype == 0) cfg->trimlockingtype = 3;
}

// The temporary directory defaults to the system's own; the rows are read only where
// the engine's tables are, and the environment's trim locking applies after them.
const vyr::common::ServerConfigReadPolicy kConfigRead{
    "/tmp", [](DB_INSTANCE* inst) { return inst->system_tables != 0; }, read_config_rows,
    trim_locking_from_environment};

std::u16string block(DB_INSTANCE* inst, const char* procedure) {
  return u"BEGIN /* Wendal plsql */ " + inst->admin_schema + u".svr_config_util." + vyr::core::widen(procedure) +
         u" (:prop_name,:char_prop_value,:num_prop_value); :sql_code := " + inst->admin_schema +
         u".vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
}

void copy_failed(SERVER_CONFIG_PROPERTY* failed, const SERVER_CONFIG_ROW& row) {
  if (!failed) return;
  std::memset(failed, 0, sizeof *failed);
  vyr::core::wcopy(failed->name, 32, vyr::core::widen(row.name));
  if (row.text) vyr::core::wcopy(failed->char_value, 512, std::u16string(row.text));
  failed->numeric_value = row.number;
}

// One parameter through a prepared block: 0, or the product code the block's
// :sql_code makes (-51 for a failed execution).
int S_write_server_config_param(DB_INSTANCE* inst, OraCursor& c, const char* procedure, const SERVER_CONFIG_ROW& row) {
  const std::u16string name = vyr::core::widen(row.name);
  int rc = c.setWString(1, 0, name.c_str());
  if (rc == 0) rc = c.setWString(2, row.text ? 0 : 1, row.text);
  if (rc == 0) rc = c.setInt(3, 0, row.number);
  if (rc == 0) rc = c.execute();
  if (rc != 0) return QO_DB_IO_ERROR;
  int64_t code = 0;
  VYRWCHAR text[kConfigErrorUnits + 1] = {};
  if (!db_block_failed(c, 4, &code, text, kConfigErrorUnits + 1)) return 0;
  const std::string message = std::string("Error executing stored procedure svr_config_util.") + procedure;
  return db_stored_procedure_result(inst, int32_t(code), message.c_str(), text,
                                    int32_t(std::u16string_view(text).size() * 2));
}

int prepare_config_block(DB_INSTANCE* inst, OraCursor& c, const char* procedure) {
  const CursorParam params[] = {{DB_CT_NSTRING, 32},
                                {DB_CT_NSTRING, 512},
                                {DB_CT_INTEGER, 0},
                                {DB_CT_INTEGER, 0, ParamDirection::kOutput},
                                {DB_CT_NSTRING, kConfigErrorUnits, ParamDirection::kOutput}};
  const int rc = c.prepareCall(inst, nullptr, block(inst, procedure), params, false);
  if (rc == 0) return 0;
  const int32_t native = c.lastError().native;
  if (native == 3114 || native == 1092) {
    inst->common.xerr.code = QO_DB_CONNECTION_GONE;
    return QO_DB_CONNECTION_GONE;
  }
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_insert_server_config_table OCI oparse error.\n");
  return rc;
}

}  // namespace

int S_insert_update_server_config_table(DB_INSTANCE* inst, const DB_SERVER_CONFIG* cfg, OraCursor& insert,
                                        OraCursor& update, SERVER_CONFIG_PROPERTY* failed);

// Whether SERVER_CONFIG holds a row of that parameter: 0 with the answer, or the failure.
int S_server_config_param_exists(DB_INSTANCE* inst, const VYRWCHAR* name, int32_t* exists) {
  *exists = 0;
  OraCursor c;
  int rc = c.prepare(inst, nullptr,
                     u"SELECT count(*) FROM   " + inst->admin_schema + u".server_config WHERE  PROP_NAME = :prop_name");
  if (rc == 0) rc = c.setWString(1, 0, name);
  if (rc == 0) rc = c.execute();
  int32_t count = 0;
  int ind = 0;
  if (rc == 0) rc = c.getInt(1, &ind, &count);
  if (rc == 0) *exists = count > 0 ? 1 : 0;
  return rc;
}

int db_insert_server_config_table(DB_INSTANCE* inst, const DB_SERVER_CONFIG* cfg, SERVER_CONFIG_PROPERTY* failed) {
  if (!inst || !cfg) return QO_INVALID_POINTER;
  // Administration programs call the export directly: the server's check is not enough.
  if (!DB_instance_user_is_vyr_admin(inst, db_connected_user(inst).c_str())) return QO_NO_PERMISSIONS;
  OraCursor insert, update;
  int rc = prepare_config_block(inst, insert, "insert_server_config");
  if (rc == 0) rc = prepare_config_block(inst, update, "update_server_config");
  if (rc == 0) rc = S_insert_update_server_config_table(inst, cfg, insert, update, failed);
  if (rc != 0) return rc;
  if (failed) std::memset(failed, 0, sizeof *failed);
  inst->trim_locking_type = cfg->trimlockingtype;
  return 0;
}

// Every parameter through the insert block, else the update block; the first that
// neither writes ends the loop, the ones before it staying written.
int S_insert_update_server_config_table(DB_INSTANCE* inst, const DB_SERVER_CONFIG* cfg, OraCursor& insert,
                                        OraCursor& update, SERVER_CONFIG_PROPERTY* failed) {
  int rc = 0;
  SERVER_CONFIG_ROW row;
  for (int32_t i = 0; db_server_config_write_row(cfg, i, &row); ++i) {
    if (!db_server_config_known(facts(), row.name)) continue;
    if (S_write_server_config_param(inst, insert, "insert_server_config", row) == 0) continue;
    vyr_xerr_clear(&inst->common.xerr);
    if ((rc = S_write_server_config_param(inst, update, "update_server_config", row)) == 0) continue;
    copy_failed(failed, row);
    VYR_ERRLOG* log = inst->common.log;
    MUB_print_vyrerr(log, VYR_LOG_ERROR,
                     "S_insert_update_server_config_table():\n\t Error insert data to server_config table.\n");
    if (row.text)
      MUB_print_vyrerr(log, VYR_LOG_ERROR,
                       "Error inserting following data into Server Config table:\n\tProperty name: %U\n\tCharactor "
                       "property value : %U\n",
                       vyr::core::widen(row.name).c_str(), row.text);
    else
      MUB_print_vyrerr(log, VYR_LOG_ERROR,
                       "Error inserting following data into Server Config table:\n\tProperty name: %U\n\tNumeric "
                       "property value : %d\n",
                       vyr::core::widen(row.name).c_str(), int(row.number));
    return QO_DB_IO_ERROR;
  }
  return 0;
}

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_server_config_read(DB_INSTANCE* inst, int32_t direct_connect, DB_SERVER_CONFIG* cfg) {
  return vyr::common::db_server_config_read_with(inst, kConfigRead, direct_connect != 0, cfg);
}

int DB_instance_load_svr_config_table(DB_INSTANCE* inst, const DB_SERVER_CONFIG* cfg,
                                      SERVER_CONFIG_PROPERTY* failed) {
  return db_insert_server_config_table(inst, cfg, failed);
}

int DB_svr_config_table_migrate(DB_INSTANCE* inst, SERVER_CONFIG_PROPERTY* failed) {
  return vyr::common::db_server_config_migrate_with(
      inst,
      [](DB_INSTANCE* i, bool* found) {
        int32_t exists = 0;
        const int rc = S_server_config_param_exists(i, u"MAXGRIDSPERFEAT", &exists);
        *found = exists != 0;
        return rc;
      },
      failed);
}

}  // extern "C"
