// Fixed answers of the Altibase build: no multiversioned views.
#include <cstdio>
#include <iterator>
#include <string>

#include "connection/ab_instance.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

extern "C" {

// No multiversioned views.
int DB_is_mv_view(DB_INSTANCE*, const VYRWCHAR*, VYRWCHAR* table) {
  if (table) table[0] = 0;
  return 0;
}

}  // extern "C"
