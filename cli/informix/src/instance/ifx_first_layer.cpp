// Every layer of an Informix database is made as the first is: nothing about layers
// that exist changes how the next is made.
#include "vyr/backend/admin_entries.h"

extern "C" int DB_is_first_layer(DB_INSTANCE*) { return 1; }
