// Isolation levels, the read-only flag and the autocommit interval of a connection.
#include <cstring>

#include "statement/pg_connection.h"
#include "statement/pg_cursor.h"
#include "connection/pg_db_stream.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

using namespace vyr::pg;

extern "C" {

int DB_trans_set_autocommit(DB_INSTANCE* inst, int32_t interval) {
  if (!inst) return QO_INVALID_POINTER;
  inst->autocommit_interval = interval;
  return 0;
}

int DB_trans_get_autocommit(DB_INSTANCE* inst, int32_t* interval) {
  if (!inst || !interval) return QO_INVALID_POINTER;
  *interval = inst->autocommit_interval;
  return 0;
}

}  // extern "C"
