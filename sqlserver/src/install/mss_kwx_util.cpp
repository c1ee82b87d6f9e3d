// Whether the kwx_util routines (the SQL users' questions about the kwexstore) must be
// installed or upgraded: their release procedure answers the set's release.
#include <string>

#include "catalog/mss_names.h"
#include "connection/mss_exec.h"
#include "vyr/backend/instance_admin.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

constexpr int32_t kKwxUtilRelease = 3;

}  // namespace

extern "C" {

// 1: (re)install; 0: current. A call that fails (the procedure is missing) means 1.
int DB_kwx_util_functions_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  int32_t release = 0;
  const std::u16string call = u"{ call " + vyr::sqlserver::db_make_systab_name(inst, u"kwx_util_release") + u" }";
  if (vyr::sqlserver::db_fetch_int(inst, call, &release) != 0) return 1;
  return release < kKwxUtilRelease ? 1 : 0;
}

int DB_connection_is_kwx_util_upgradeable(DB_INSTANCE* inst, int32_t* answer) {
  if (!inst || !answer) return QO_INVALID_POINTER;
  const int rc = DB_kwx_util_functions_exists(inst);
  if (rc != 0 && rc != 1) return rc;
  *answer = rc;
  return 0;
}

}  // extern "C"
