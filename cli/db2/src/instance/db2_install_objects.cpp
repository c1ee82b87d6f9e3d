/*
 * Sends DB2 the statements that create and open up a fixed table of session variables, and
 * locates, checks and registers the Java archive. The two entry points share only the instance
 * they are given, and neither calls the other. The variable half drops each statement's result and
 * carries on, while the archive half stops at the first failed check, logs it and returns a code.
 */
#include "instance/db2_install_objects.h"

#include <cstdlib>
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "vyr/cli/instance/java_archive.h"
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
  // Pasted unchanged after the name, so it must be valid SQL with its own quotes around text
  // defaults: G_PROTECTED ends as "SMALLINT DEFAULT 0".
  const char16_t* type_and_default;
};
constexpr GlobalVariable kVariables[] = {
    {u"G_CONNECTION_ID", u"INTEGER DEFAULT NULL"},     {u"G_CURRENT_STATE_ID", u"BIGINT DEFAULT NULL"},
    {u"G_DEFAULT_VERSION_SET", u"SMALLINT DEFAULT 0"}, {u"G_PROTECTED", u"SMALLINT DEFAULT 0"},
    {u"G_EDIT_MODE_DEFAULT", u"SMALLINT DEFAULT 1"},   {u"G_VERSION_OWNER", u"VARCHAR(32) DEFAULT 'VYR'"},
    {u"G_VERSION_NAME", u"VARCHAR(64) DEFAULT 'DEFAULT'"}, {u"G_EDIT_STATE", u"INTEGER DEFAULT 1"},
};

}  // namespace

int db_create_global_variables(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  // The grant follows its create because it needs the variable to exist; it also runs when the
  // create fails, so a repeated installation grants again on variables already there.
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
  // Unset and empty count alike, and the test must come before the string is built, which a null
  // pointer would break.
  if (!home || !home[0]) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "WARNING: Attempt to get value of environment variable %s failed.\n",
                     "DIZUVEV");
    return QO_NO_HOME;
  }
  std::string path;
  const std::string base(home);
  // The second folder is tried only when the first has no usable archive; the path found here is
  // the one checked and registered below.
  if (!vyr::cli::db_java_archive_at(base + "/lib/" + kJarFile, &path) &&
      !vyr::cli::db_java_archive_at(base + "/Resources/DatabaseSupport/DB2/" + kJarFile, &path)) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "WARNING: Could not access JAR file %s.\n", kJarFile);
    return QO_FAILURE;
  }
  // DB2 loads the classes with the instance's rights: a file others could replace is
  // never installed.
  if (vyr::cli::db_java_archive_others_may_write(path)) {
    MUB_print_vyrerr(log, VYR_LOG_ERROR, "WARNING: JAR file %s is in a folder others may write.\n", path.c_str());
    return QO_FAILURE;
  }
  static const vyr::cli::JavaArchivePolicy kArchive{kJarFile, kJarId, u"CALL sqlj.replace_jar(?, ?)",
                                                    u"CALL sqlj.install_jar(?, ?, 0)", u"CALL sqlj.refresh_classes()"};
  // The archive procedures take a URL, not a bare path: /opt/v/lib/vyr103db2.jar goes as
  // file:/opt/v/lib/vyr103db2.jar.
  return vyr::cli::db_java_archive_register(inst, kArchive, "file:" + path);
}

}  // namespace vyr::db2
