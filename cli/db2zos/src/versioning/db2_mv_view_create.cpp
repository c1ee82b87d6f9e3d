// DB2 for z/OS makes no multiversioned view: the registration is left as it is.
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

extern "C" {

int DB_registered_table_create_imv_view(DB_INSTANCE*, DB_REGINFO*) { return QO_OPERATION_NOT_AVAILABLE; }

}  // extern "C"
