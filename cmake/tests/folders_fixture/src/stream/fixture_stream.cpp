// Exports in the folder the list names.
#include "catalog/fixture_catalog.h"

extern "C" {

int DB_fixture_home(DB_INSTANCE* inst) { return inst ? 0 : -1; }

int DB_fixture_moved(DB_INSTANCE* inst, int (*each)(DB_INSTANCE*, int), int n) { return each(inst, n); }

}  // extern "C"
