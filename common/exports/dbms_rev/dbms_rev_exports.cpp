// The revision texts written once: the release's own after the suffix the back-end's
// root gives (dbms_rev_suffix).
#include "vyr/backend_api.h"
#include "vyr/common/backend.h"
#include "vyr/common/dbms_rev.h"
#include "vyr/errors.h"

extern "C" {

VYR_EXPORT int DB_dbms_get_rev(char* suffix, char* date, char* build, char* release) {
  const char* dbms = vyr::common::backend().dbms_rev_suffix();
  if (!dbms) return QO_FUNCTION_NOT_SUPPORTED;
  return vyr::common::db_dbms_rev_answer(dbms, suffix, date, build, release);
}

}  // extern "C"
