// Answers given without the DBMS: the multiversioned-view test and the spatial-index
// operations, which HANA keeps by itself.
#include "vyr/backend_api.h"
#include "connection/hn_instance.h"
#include "vyr/errors.h"

#define HN_FAMILY "dbtable_io"

extern "C" {

int DB_is_mv_view(DB_INSTANCE* inst, const VYRWCHAR*, VYRWCHAR* table) {
  if (table) table[0] = 0;  // no view here is a multiversioned view
  return inst ? HN_EXIT(inst, 0) : 0;
}

}  // extern "C"

#undef HN_FAMILY  // the trace family of this file only
