// The request to gather a table's statistics: Oracle gathers its statistics itself.
#include "connection/ora_instance.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

extern "C" int DB_instance_update_table_stats(DB_INSTANCE*, const VYRWCHAR*) { return QO_FUNCTION_NOT_SUPPORTED; }
