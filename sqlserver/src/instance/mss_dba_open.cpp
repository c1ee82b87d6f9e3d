// The administrator's open: the administrative database and the administrator's login
// from the installation's settings, "sa^<password>" for the sa login, Windows
// authentication for an empty password, and a database that is not usable yet told
// apart through master.
#include <cstdlib>
#include <string>

#include "connection/mss_exec.h"
#include "connection/mss_instance.h"
#include "vyr/backend_api.h"
#include "vyr/cli/connection/admin_open.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

// Administration settings of the installation (etc/pemvar.defs, SQL Server section).
std::u16string admin_setting(const char* name, const char* fallback) {
  return vyr::cli::admin_setting(VYR_DBMS_SQLSERVER, name, fallback);
}

constexpr int32_t kFirstUnusableStatus = 128;
constexpr int32_t kFirstMissingStatus = 256;

}  // namespace

extern "C" int DB_instance_open_as_dba(const char* instance_name, const VYRWCHAR*, const VYRWCHAR*,
                                       const VYRWCHAR* password, DB_INSTANCE_HOOKS* hooks, DB_INSTANCE** out,
                                       VYR_ERRLOG* log) {
  if (!out) return QO_INVALID_POINTER;
  *out = nullptr;
  try {
    const VYRWCHAR* hook_db = hooks ? hooks->default_database : nullptr;
    const std::u16string database = hook_db && *hook_db ? std::u16string(hook_db) : admin_setting("ADMIN_DATABASE", "");
    std::u16string given = password ? vyr::core::wstr(password) : std::u16string();
    std::u16string user, secret;
    if (given.rfind(u"sa^", 0) == 0) {
      user = u"sa";
      secret = given.substr(3);
    } else if (!given.empty()) {
      user = admin_setting("VYR_DBA_USER", "vyr");
      secret = given;
    } else {
      user = u"\\";  // Windows authentication
    }
    auto open = [&](const std::u16string& db) {
      return DB_instance_open(instance_name, u"vyr", db.c_str(), user.c_str(), secret.c_str(), hooks, 0, out, log);
    };
    int rc = open(database);
    if (rc == QO_INVALID_DATABASE) {
      // Is the administrative database there and usable? master knows.
      if (*out) DB_instance_close(*out);
      *out = nullptr;
      DB_INSTANCE* master = nullptr;
      rc = DB_instance_open(instance_name, u"vyr", u"master", user.c_str(), secret.c_str(), hooks, 0, &master, log);
      if (rc != 0 && rc != QO_PASSWORD_EXPIRES) {
        if (master) DB_instance_close(master);
        rc = QO_DATABASE_UNAVAILABLE;
      } else {
        std::u16string status;
        bool null = false;
        rc = vyr::sqlserver::db_query_text(
            master, master->primary,
            u"select status from sys.sysdatabases where name = '" + vyr::sqlserver::db_sql_literal(database) + u"'",
            &status, &null);
        const int32_t value = rc == 0 && !null ? static_cast<int32_t>(std::strtol(vyr::core::narrow(status).c_str(), nullptr, 10)) : -1;
        DB_instance_close(master);
        if (rc != 0 || value < 0 || value >= kFirstMissingStatus) {
          rc = QO_INVALID_DATABASE;
        } else if (value >= kFirstUnusableStatus) {
          rc = QO_DATABASE_UNAVAILABLE;
        } else {
          rc = open(database);
        }
      }
    }
    const bool opened = (rc == 0 || rc == QO_PASSWORD_EXPIRES) && *out;
    if (opened) {
      // The one copy a later check compares with, wiped with the instance.
      (*out)->dba = 1;
      (*out)->dba_password.assign(secret);
    }
    vyr::cli::wipe_text(&secret);
    vyr::cli::wipe_text(&given);
    if (rc == QO_INVALID_USER) return QO_LOGIN_REFUSED;
    return rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// The password of an administrator's open, given again: exactly that text or refused.
extern "C" int DB_instance_check_dba_password(DB_INSTANCE* inst, const VYRWCHAR* password) {
  if (!inst || !password) return QO_INVALID_POINTER;
  if (!inst->dba) return QO_FAILURE;
  return inst->dba_password.matches(password) ? 0 : QO_LOGIN_REFUSED;
}
