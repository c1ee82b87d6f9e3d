// What the DBMS is called.
#include <cstring>

#include "connection/ifx_instance.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

extern "C" {

int DB_dbms_get_id() { return VYR_DBMS_INFORMIX; }

int DB_dbms_get_name(char* name) {
  if (!name) return QO_INVALID_POINTER;
  std::strcpy(name, "Informix");
  return 0;
}

}  // extern "C"
