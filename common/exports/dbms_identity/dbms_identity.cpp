// The DBMS's id and name written once, as the back-end's root gives them in its facts.
#include <cstring>

#include "vyr/backend_api.h"
#include "vyr/common/backend.h"

extern "C" {

VYR_EXPORT int DB_dbms_get_id(void) { return vyr::common::backend().dbms_id(); }

// The name with its terminator.
VYR_EXPORT int DB_dbms_get_name(char* name) {
  const char* dbms = vyr::common::backend_facts().dbms_name;
  if (name) std::memcpy(name, dbms, std::strlen(dbms) + 1);
  return 0;
}

}  // extern "C"
