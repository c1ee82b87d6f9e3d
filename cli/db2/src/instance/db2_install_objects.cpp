#include "instance/db2_install_objects.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

constexpr const char* kJarFile = "vyr103db2.jar";
constexpr const char* kJarId = "VYR_JAR";

struct GlobalVariable {
  const char16_t* name;
  const char16_t* type_and_default;
};
constexpr GlobalVariable kVariables[] = {
    {u"G_CONNECTION_ID", u"INTEGER DEFAULT NULL"},     {u"G_CURRENT_STATE_ID", u"BIGINT DEFAULT NULL"},
    {u"G_DEFAULT_VERSION_SET", u"SMALLINT DEFAULT 0"}, {u"G_PROTECTED", u"SMALLINT DEFAULT 0"},
    {u"G_EDIT_MODE_DEFAULT", u"SMALLINT DEFAULT 1"},   {u"G_VERSION_OWNER", u"VARCHAR(32) DEFAULT 'VYR'"},
    {u"G_VERSION_NAME", u"VARCHAR(64) DEFAULT 'DEFAULT'"}, {u"G_EDIT_STATE", u"INTEGER DEFAULT 1"},
};

// The archive's canonical path when it is a regular file.
bool archive_at(const std::string& candidate, std::string* path) {
  char resolved[PATH_MAX];
  if (!realpath(candidate.c_str(), resolved)) return false;
  struct stat file {};
  if (stat(resolved, &file) != 0 || !S_ISREG(file.st_mode)) return false;
  *path = resolved;
  return true;
}

bool others_may_write(const std::string& path) {
  const std::string folder = path.substr(0, path.find_last_of('/'));
  struct stat st {};
  if (stat(folder.empty() ? "/" : folder.c_str(), &st) != 0) return true;
  struct stat file {};
  if (stat(path.c_str(), &file) != 0) return true;
  return ((st.st_mode | file.st_mode) & (S_IWGRP | S_IWOTH)) != 0;
}

int archive_call(DB_INSTANCE* inst, const std::u16string& sql, const std::string& url, bool with_id) {
  const vyr::common::CursorParam params[] = {{DB_CT_STRING, int32_t(url.size() + 1)}, {DB_CT_STRING, 8}};
  vyr::odbc::CliCursor st;
  int rc = st.prepareWithParams(inst, nullptr, sql,
                                std::span<const vyr::common::CursorParam>(params, with_id ? 2 : 0));
  if (rc == 0 && with_id) rc = st.setString(1, 0, url.c_str());
  if (rc == 0 && with_id) rc = st.setString(2, 0, kJarId);
  if (rc == 0) rc = st.execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  return rc;
}

}  // namespace

int db_create_global_variables(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  for (const GlobalVariable& v : kVariables) {
    const std::u16string name = db_make_vyr_object_name(v.name);
    (void)db_execute_ddlsql(inst, u"CREATE VARIABLE " + name + u" " + v.type_and_default, false, kDb2KeepOpen);
    // Readable by every session; only the engine's procedures (the schema's own) set it.
    (void)db_execute_ddlsql(inst, u"GRANT READ ON VARIABLE " + name + u" TO PUBLIC", false, kDb2KeepOpen);
  }
  return 0;
}

int db_install_java_archive(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  VyrErrlog* log = inst->common.log;
  const char* home = std::getenv("DIZUVEV");
  if (!home || !home[0]) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "WARNING: Attempt to get value of environment variable %s failed.\n",
                     "DIZUVEV");
    return QO_NO_HOME;
  }
  std::string path;
  const std::string base(home);
  if (!archive_at(base + "/lib/" + kJarFile, &path) &&
      !archive_at(base + "/Resources/DatabaseSupport/DB2/" + kJarFile, &path)) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "WARNING: Could not access JAR file %s.\n", kJarFile);
    return QO_FAILURE;
  }
  // DB2 loads the classes with the instance's rights: a file others could replace is
  // never installed.
  if (others_may_write(path)) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "WARNING: JAR file %s is in a folder others may write.\n", path.c_str());
    return QO_FAILURE;
  }
  const std::string url = "file:" + path;
  if (archive_call(inst, u"CALL sqlj.replace_jar(?, ?)", url, true) != 0) {
    const int rc = archive_call(inst, u"CALL sqlj.install_jar(?, ?, 0)", url, true);
    if (rc != 0)
      MUB_print_vyrerr(log, VYR_LOG_ERROR, "WARNING: Attempt to install JAR file %s failed with error code (%d).\n",
                       kJarFile, rc);
    return rc;
  }
  const int rc = archive_call(inst, u"CALL sqlj.refresh_classes()", url, false);
  if (rc != 0)
    MUB_print_vyrerr(log, VYR_LOG_ERROR,
                     "WARNING: Attempt to refresh classes in JAR file %s failed with error code (%d).\n", kJarFile,
                     rc);
  return rc;
}

}  // namespace vyr::db2
