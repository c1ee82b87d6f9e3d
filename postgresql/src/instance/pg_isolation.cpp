// Isolation levels and the read-only flag of a connection.
#include <cstring>

#include "statement/pg_connection.h"
#include "statement/pg_cursor.h"
#include "connection/pg_text.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

using namespace vyr::pg;

extern "C" {

// The level in force in the primary connection's current transaction, as the server
// reports it (SERIALIZABLE is a snapshot too).
int DB_instance_get_current_isolation_level(DB_INSTANCE* inst, int32_t* level) {
  if (!inst || !level) return QO_INVALID_POINTER;
  *level = 0;
  DBCursor cur;
  int rc = cur.executeImmediate(inst, nullptr, u"SHOW transaction_isolation");
  if (rc != 0) return rc;
  char text[32] = {};
  int ind = 0;
  if ((rc = cur.getString(1, &ind, text, sizeof text)) != 0) return rc;
  if (std::strcmp(text, "read committed") == 0) *level = PG_ISOLATION_READ_COMMITTED;
  else if (std::strcmp(text, "read uncommitted") == 0) *level = PG_ISOLATION_READ_UNCOMMITTED;
  else if (std::strcmp(text, "repeatable read") == 0 || std::strcmp(text, "serializable") == 0)
    *level = PG_ISOLATION_SNAPSHOT;
  return 0;
}

// READ UNCOMMITTED runs as READ COMMITTED on PostgreSQL, which is allowed as stricter;
// SNAPSHOT is REPEATABLE READ.
int DB_instance_is_isolation_allowed(DB_INSTANCE* inst, int32_t level, int32_t* answer) {
  if (!inst || !answer) return QO_INVALID_POINTER;
  *answer = level >= PG_ISOLATION_READ_COMMITTED && level <= PG_ISOLATION_SNAPSHOT ? 1 : 0;
  return 0;
}

// The level applies from the next transaction of the primary connection on: the one
// open now may already have read rows and keeps its level.
int DB_instance_set_isolation_level(DB_INSTANCE* inst, int32_t level) {
  if (!inst) return QO_INVALID_POINTER;
  int32_t allowed = 0;
  DB_instance_is_isolation_allowed(inst, level, &allowed);
  if (!allowed) {
    db_xerr_set_a(&inst->common.xerr, QO_REDUCED_BUILD, 0, "DB_instance_set_isolation_level: level not allowed.");
    return QO_REDUCED_BUILD;
  }
  inst->isolation_level = level;
  return 0;
}

int DB_instance_is_read_only(DB_INSTANCE* inst) { return inst && inst->open.read_only ? 1 : 0; }

}  // extern "C"
