// SERVER_CONFIG on DB2: read into DB_SERVER_CONFIG at a server's start, written at
// installation and upgrade through the update and insert procedures of the engine's
// schema, and migrated from an older release. The rows' rules are the engine's (common),
// the read the CLI builds' (cli/common); this file has DB2's names and its write.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "logfile/db2_log.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend_api.h"
#include "vyr/cli/instance/server_config_migrate.h"
#include "vyr/cli/instance/server_config_rows.h"
#include "vyr/common/backend.h"
#include "vyr/common/server_config_defaults.h"
#include "vyr/common/server_config_rows.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

std::u16string config_table_name(DB_INSTANCE* inst) {
  return db_make_system_table_name(inst, SystemTable::kServerConfig);
}

const vyr::cli::ServerConfigTable& config_table() {
  // DB2 writes through its own update-then-insert calls (below): no insert text here.
  static const vyr::cli::ServerConfigTable table{
      &db2_primary_calls(), config_table_name, nullptr,
      [](DB_INSTANCE* inst) { return inst->primary != nullptr; },
  };
  return table;
}

const vyr::common::ServerConfigReadPolicy kConfigRead{
    "/tmp", [](DB_INSTANCE* inst) { return inst->has_system_tables != 0; },
    [](DB_INSTANCE* inst, bool validate_temp, DB_SERVER_CONFIG* cfg) {
      return vyr::cli::db_server_config_read_rows(config_table(), inst, validate_temp, cfg);
    },
    nullptr};

// A directory the server may keep its temporary files in: absolute, a directory itself
// (no link), the service user's and writable by nobody else.
bool private_directory(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The system's temporary directory's private subdirectory of the service user, made
// when missing; empty when none can be had.
std::string private_system_temp() {
  const char* base = std::getenv("TMPDIR");
  std::string dir = std::string(base && base[0] == '/' ? base : "/tmp") + "/vyr-" + std::to_string(geteuid());
  (void)mkdir(dir.c_str(), 0700);
  return private_directory(dir) ? dir : std::string();
}

// TEMP, whoever set it (the table or the environment), is used only when private.
void keep_private_temp(DB_SERVER_CONFIG* cfg) {
  if (private_directory(vyr::core::narrow(cfg->temp))) return;
  vyr::core::wcopy_utf8(cfg->temp, DB_SERVER_CONFIG_TEMP_LEN, private_system_temp().c_str());
}

// The procedures answer 0, or a code: -20998..-20001 are the engine's codes plus 20000.
int call_svrcfg(DB_INSTANCE* inst, const std::u16string& sql, const SERVER_CONFIG_ROW& row,
                SERVER_CONFIG_PROPERTY* failed) {
  using vyr::common::CursorParam;
  using vyr::common::ParamDirection;
  const CursorParam params[] = {{DB_CT_STRING, 32, ParamDirection::kInput},
                                {DB_CT_NSTRING, 1024, ParamDirection::kInput},
                                {DB_CT_INTEGER, 4, ParamDirection::kInput},
                                {DB_CT_INTEGER, 4, ParamDirection::kOutput},
                                {DB_CT_NSTRING, 512, ParamDirection::kOutput}};
  const bool no_text = !row.text || !row.text[0];
  auto fill_failed = [&] {
    if (!failed) return;
    std::memset(failed, 0, sizeof *failed);
    vyr::core::wcopy(failed->name, 32, vyr::core::widen(row.name));
    if (!no_text) vyr::core::wcopy(failed->char_value, 512, row.text);
    failed->numeric_value = row.number;
  };
  vyr::odbc::CliCursor st;
  int rc = st.prepareCall(inst, nullptr, sql, params, false, vyr::common::CursorRole::kPrimary);
  if (rc == 0) rc = st.setString(1, row.name[0] == 0, row.name);
  if (rc == 0) rc = st.setWString(2, no_text, no_text ? u"" : row.text);
  if (rc == 0) rc = st.setInt(3, 0, row.number);
  if (rc == 0) rc = st.execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    fill_failed();
    return rc;
  }
  int64_t code = 0;
  int null = 0;
  (void)st.getParamInt64(4, &null, &code);
  if (null || code == 0) return 0;
  VYRWCHAR message[513] = {};
  (void)st.getParamWString(5, &null, message, sizeof message / sizeof *message);
  DB_CLI_ERROR record{};
  fill_failed();
  return db_cli_set_proc_error(inst, &record, static_cast<int32_t>(code), message, u"insert_server_config");
}

// The row of every parameter the build knows, updated, else inserted; MAXGRIDSPERFEAT
// is read but never written.
int write_rows(DB_INSTANCE* inst, const DB_SERVER_CONFIG* cfg, SERVER_CONFIG_PROPERTY* failed) {
  const std::u16string update = u"call " + db_make_vyr_object_name(u"vyr_update_svrcfg") + u" (?,?,?,?,?)";
  const std::u16string insert = u"call " + db_make_vyr_object_name(u"vyr_insert_svrcfg") + u" (?,?,?,?,?)";
  const vyr::common::BackendFacts& facts = vyr::common::backend_facts();
  SERVER_CONFIG_ROW row;
  for (int32_t i = 0; db_server_config_write_row(cfg, i, &row); ++i) {
    if (!db_server_config_known(facts, row.name) || std::strcmp(row.name, "MAXGRIDSPERFEAT") == 0) continue;
    if (call_svrcfg(inst, update, row, failed) == 0) continue;
    if (call_svrcfg(inst, insert, row, failed) == 0) continue;
    VyrErrlog* log = inst->common.log;
    MUB_print_vyrerr(log, VYR_LOG_ERROR,
                     "S_insert_update_server_config_table():\n\t Error insert data to server_config table.\n");
    if (row.text && row.text[0])
      MUB_print_vyrerr(log, VYR_LOG_ERROR,
                       "Error inserting following data into Server Config table:\n\tProperty name: %s\n\tCharactor "
                       "property value : %U\n",
                       row.name, row.text);
    else
      MUB_print_vyrerr(log, VYR_LOG_ERROR,
                       "Error inserting following data into Server Config table:\n\tProperty name: %s\n\tNumeric "
                       "property value : %d\n",
                       row.name, static_cast<int>(row.number));
    return QO_DB_IO_ERROR;
  }
  return 0;
}

// Whether the property has a row; with remove it is deleted (and committed).
int property_remove(DB_INSTANCE* inst, const char16_t* name, bool remove, bool* exists) {
  *exists = false;
  db_instance_xerr_clear(inst);
  const vyr::cli::PrimaryCalls& calls = db2_primary_calls();
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 32}};
  vyr::odbc::CliCursor st;
  int rc = calls.prepare(st, inst, u"SELECT count(*) FROM " + config_table_name(inst) + u" WHERE PROP_NAME = ?",
                         params, false);
  if (rc != 0) return rc;
  if ((rc = calls.set_text(st, 1, name)) == 0) rc = st.execute();
  int64_t count = 0;
  bool null = false;
  if (rc == 0) rc = calls.int64(st, 1, &null, &count);
  if (rc != 0 && rc != QO_NO_MORE_ROWS) {
    db_instance_set_cursor_xerr(inst, st.lastError());
    return QO_DB_IO_ERROR;
  }
  st.close();
  (void)calls.commit(inst);
  *exists = count > 0;
  if (!remove || !*exists) return 0;
  vyr::odbc::CliCursor del;
  if ((rc = calls.prepare(del, inst, u"DELETE FROM " + config_table_name(inst) + u" WHERE PROP_NAME = ?", params,
                          false)) != 0)
    return rc;
  if ((rc = calls.set_text(del, 1, name)) == 0) rc = del.execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) {
    db_instance_set_cursor_xerr(inst, del.lastError());
    return rc;
  }
  return calls.commit(inst);
}

}  // namespace

}  // namespace vyr::db2

using namespace vyr::db2;

extern "C" {

int DB_server_config_read(DB_INSTANCE* inst, int32_t validate_temp, DB_SERVER_CONFIG* cfg) {
  const int rc = vyr::common::db_server_config_read_with(inst, kConfigRead, validate_temp != 0, cfg);
  if (cfg && inst) keep_private_temp(cfg);
  return rc;
}

// One unit of work: the rows are committed together, or none is kept.
int DB_instance_load_svr_config_table(DB_INSTANCE* inst, const DB_SERVER_CONFIG* cfg,
                                      SERVER_CONFIG_PROPERTY* failed) {
  if (!inst || !cfg) return QO_INVALID_POINTER;
  // Without the settings the connection read, a size is taken as changed.
  const bool pool_size_changes = !inst->server_config || inst->server_config->logfilepoolsize != cfg->logfilepoolsize;
  const int rc = db_ddl_unit_end(inst, write_rows(inst, cfg, failed));
  // The pool follows its size once the settings are stored.
  return rc == 0 && pool_size_changes ? db_update_logfile_pool(inst, cfg->logfilepoolsize) : rc;
}

int DB_svr_config_table_migrate(DB_INSTANCE* inst, SERVER_CONFIG_PROPERTY* failed) {
  if (!inst) return QO_INVALID_POINTER;
  static const vyr::cli::ServerConfigMigration kMigration{
      [](DB_INSTANCE* i, const char16_t* name, bool* existed) { return property_remove(i, name, true, existed); },
      // The stored settings written back: the pool keeps its size.
      [](DB_INSTANCE* i, const DB_SERVER_CONFIG* cfg, SERVER_CONFIG_PROPERTY* f) {
        return db_ddl_unit_end(i, write_rows(i, cfg, f));
      }};
  return vyr::cli::db_server_config_migrate(inst, failed, kMigration);
}

}  // extern "C"
