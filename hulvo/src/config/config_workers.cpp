// DBTUNE and server-configuration workers.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <vyr/backend_api.h>
#include <vyr/core/errlog.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>

#include "config/svr_config.h"

namespace {

bool user_is_admin(SVR_HANDLE* h) { return DB_instance_user_is_vyr_admin(h->instance, h->user_name) != 0; }

// The dbtune file a client names must be a plain file name inside the installation's
// etc folder, also after symbolic links are followed: the server must not read (and
// echo rows of) any other file for the client.
int32_t dbtune_file_check(const VYRWCHAR* file) {
  std::string name = vyr::core::narrow(file);
  if (name.empty() || name == "." || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name.find("..") != std::string::npos)
    return QO_INVALID_PARAM_VALUE;
  const char* home = std::getenv("DIZUVEV");
  if (!home || !*home) return QO_NO_HOME;
  std::string folder = std::string(home) + "/etc";
  char* real_folder = realpath(folder.c_str(), nullptr);
  if (!real_folder) return QO_NO_HOME;
  std::string root = std::string(real_folder) + "/";
  std::free(real_folder);
  char* real_file = realpath((folder + "/" + name).c_str(), nullptr);
  if (!real_file) return QO_FILE_OPEN_FAILED;
  std::string resolved = real_file;
  std::free(real_file);
  return resolved.compare(0, root.size(), root) == 0 ? 0 : QO_FILE_OPEN_FAILED;
}

}  // namespace

int32_t svr_dbtune_import(SVR_HANDLE* h, const VYRWCHAR* file, DBTUNE_ERROR_INFO* err) {
  if (h->read_only) return h->read_only_code;
  std::memset(err, 0, sizeof *err);
  if (!user_is_admin(h)) return QO_NO_PERMISSIONS;
  // Storage texts that would reach DDL unsafely are refused by the back-end's insert.
  int32_t rc = dbtune_file_check(file);
  if (rc == 0) {
    rc = DB_instance_import_dbtune(h->instance, file, 0);
    if (rc != 0) last_xerr_from_instance(h);
  }
  if (rc != 0)
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Error: Importing data from \"%U\" file to DBTUNE Table (%d)\n", file,
                     rc);
  return rc;
}

int32_t svr_server_config_get(SVR_HANDLE* h, DB_SERVER_CONFIG* out) {
  int32_t rc = DB_server_config_read(h->instance, h->direct_connect, out);
  if (rc != 0) {
    last_xerr_from_instance(h);
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Error: Reading data from \"SERVER_CONFIG\" table (%d).\n", rc);
  }
  return rc;
}

// Documented exception to the read-only rule: the server parameters are written by the
// administrator also over a read-only connection.
int32_t svr_server_config_load(SVR_HANDLE* h, const DB_SERVER_CONFIG* config, SERVER_CONFIG_PROPERTY* failed) {
  std::memset(failed, 0, sizeof *failed);
  if (!user_is_admin(h)) return QO_NO_PERMISSIONS;
  int32_t rc = DB_instance_load_svr_config_table(h->instance, config, failed);
  if (rc != 0) {
    last_xerr_from_instance(h);
    MUB_print_vyrerr(h->errlog, VYR_LOG_ERROR, "Error: Inserting data to SERVER_CONFIG Table (%d).\n", rc);
  }
  return rc;
}

int32_t svr_dbtune_get_list(SVR_HANDLE* h, const VYRWCHAR* keyword, const VYRWCHAR* parameter,
                            DBTUNE_KEYWORD_INFO*** list, int32_t* count) {
  *list = nullptr;
  *count = 0;
  int32_t rc = DB_dbtune_get_list(h->instance, keyword, parameter, list, count);
  if (rc != 0) last_xerr_from_instance(h);
  return rc;
}

int32_t svr_dbtune_insert(SVR_HANDLE* h, DBTUNE_KEYWORD_INFO** list, int32_t count, DBTUNE_ERROR_INFO* err) {
  std::memset(err, 0, sizeof *err);
  if (h->read_only) return h->read_only_code;
  if (!current_user_is_admin(h)) return QO_NO_PERMISSIONS;
  int32_t rc = DB_dbtune_insert(h->instance, list, count, 1, err);
  if (rc != 0) last_xerr_from_instance(h);
  return rc;
}

int32_t svr_dbtune_get_keywords(SVR_HANDLE* h, VYRWCHAR*** names, int32_t* count) {
  *names = nullptr;
  *count = 0;
  int32_t rc = DB_dbtune_get_keywords(h->instance, names, count);
  if (rc != 0) last_xerr_from_instance(h);
  return rc;
}

int32_t svr_dbtune_get_parameters(SVR_HANDLE* h, VYRWCHAR*** names, int32_t* count) {
  *names = nullptr;
  *count = 0;
  int32_t rc = DB_dbtune_get_parameters(h->instance, names, count);
  if (rc != 0) last_xerr_from_instance(h);
  return rc;
}

int32_t svr_dbtune_delete_data(SVR_HANDLE* h, const VYRWCHAR* keyword, const VYRWCHAR* parameter) {
  if (h->read_only) return h->read_only_code;
  if (!current_user_is_admin(h)) return QO_NO_PERMISSIONS;
  int32_t rc = DB_dbtune_delete_data(h->instance, keyword, parameter && parameter[0] ? parameter : nullptr);
  if (rc != 0) last_xerr_from_instance(h);
  return rc;
}

// The back-end rebuilds without committing: outside a user transaction the rebuild is
// committed here, or it would be rolled back with the connection and reported as done.
int32_t svr_table_rebuild_index(SVR_HANDLE* h, const VYRWCHAR* table, int32_t mask, const DB_REGINFO* registration) {
  DB_REGINFO copy = *registration;
  int32_t rc = DB_trans_def_start(h->instance);
  if (rc == 0) rc = DB_table_rebuild_index(h->instance, table, mask, &copy);
  if (rc == 0) rc = DB_trans_def_commit(h->instance);
  if (rc != 0) {
    last_xerr_from_instance(h);
    DB_trans_updt_rollback(h->instance);
  }
  return rc;
}
