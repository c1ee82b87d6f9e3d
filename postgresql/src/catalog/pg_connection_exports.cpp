// Connection settings PostgreSQL has no use for: accepted and answered at once.

#include "connection/pg_instance.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

extern "C" {

// Every PostgreSQL release this back-end connects to is supported.
int DB_connection_is_dbms_ver_supported(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }

int DB_connection_set_inline_cad(DB_INSTANCE* inst, int32_t) { return inst ? 0 : QO_INVALID_POINTER; }

// Only SQL Server keeps configuration properties; the value is left as it is.
int DB_get_kwxconfig_property(DB_INSTANCE* inst, const VYRWCHAR*, int32_t*) { return inst ? 0 : QO_INVALID_POINTER; }

}  // extern "C"
