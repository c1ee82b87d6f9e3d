// The administrator's open: the admin database and the administrator's user from the
// installation's settings, and the password kept only for its later check.
#include <string>

#include "connection/ifx_instance.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend_api.h"
#include "vyr/cli/connection/admin_open.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

extern "C" {

int DB_instance_open_as_dba(const char* instance_name, const VYRWCHAR*, const VYRWCHAR*, const VYRWCHAR* password,
                            DB_INSTANCE_HOOKS* hooks, DB_INSTANCE** out, VYR_ERRLOG* log) {
  if (!out) return QO_INVALID_POINTER;
  *out = nullptr;
  try {
    std::u16string database = vyr::cli::admin_setting(VYR_DBMS_INFORMIX, "ADMIN_DATABASE", "INFORMIX");
    const std::u16string user = vyr::cli::admin_setting(VYR_DBMS_INFORMIX, "VYR_DBA_USER", "vyr");
    std::u16string secret = password ? vyr::core::wstr(password) : std::u16string();
    DB_INSTANCE_HOOKS own{};
    if (hooks) own = *hooks;
    own.default_database = database.c_str();
    int rc = DB_instance_open(instance_name, nullptr, database.c_str(), user.c_str(), secret.c_str(), &own, 0, out,
                              log);
    if (rc == 0 && *out) (*out)->dba_password.assign(secret);
    // The hooks the instance copied named this function's text: the copy goes with it.
    if (*out) (*out)->common.hooks.default_database = hooks ? hooks->default_database : nullptr;
    vyr::cli::wipe_text(&secret);
    return rc == QO_INVALID_USER ? QO_LOGIN_REFUSED : rc;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

// The password of an administrator's open, given again: exactly that text or refused.
int DB_instance_check_dba_password(DB_INSTANCE* inst, const VYRWCHAR* password) {
  if (!inst || !password) return QO_INVALID_POINTER;
  // Only an administrator's open keeps one.
  return inst->dba_password.check(password);
}

}  // extern "C"
