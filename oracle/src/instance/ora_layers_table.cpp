// The layers table of every release has the columns the back-end reads: no upgrade.
#include "connection/ora_instance.h"
#include "vyr/backend/admin_entries.h"

extern "C" {

int DB_layers_table_migrate(DB_INSTANCE*) { return 0; }

}  // extern "C"
