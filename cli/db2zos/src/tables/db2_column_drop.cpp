// DB2 for z/OS drops no column: -1008 with nothing done.
#include "connection/db2_instance.h"
#include "vyr/backend/tables.h"
#include "vyr/errors.h"

extern "C" {

int DB_table_drop_column(DB_INSTANCE*, const VYRWCHAR*, const VYRWCHAR*) { return QO_OPERATION_NOT_AVAILABLE; }

}  // extern "C"
