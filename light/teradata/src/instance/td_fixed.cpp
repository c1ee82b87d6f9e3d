// Answers given without the DBMS: the multiversioned-view test (the connection's own are
// in connection/td_fixed_names.cpp).
#include <algorithm>
#include <string>

#include "vyr/backend_api.h"
#include "connection/td_instance.h"
#include "vyr/common/codepage.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/light_row_edit.h"
#include "vyr/light/odbc/names.h"

#define TD_FAMILY "dbtable_io"

extern "C" {

int DB_is_mv_view(DB_INSTANCE* inst, const VYRWCHAR*, VYRWCHAR* table) {
  if (table) table[0] = 0;  // no view here is a multiversioned view
  return inst ? TD_EXIT(inst, 0) : 0;
}

}  // extern "C"

#undef TD_FAMILY  // the trace family of this file only
